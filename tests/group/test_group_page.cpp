// The program-group page as the user sees it: the preselected group and desktop choice, the
// presets of setup.cfg, the user's clicks, Back, and the mobile-device installation that
// shows no page at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "group_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/setupglobals.h"
#include "uidriver.h"

using namespace grouptest;

namespace {

// Runs the program-group page in-process and compares what the user sees, and what the step leaves
// behind, with the settings given. A test fills the configuration through Config, then calls
// RunPage with a callback that reads or clicks the live page and returns the frame button to
// press. Afterwards it checks the result, the show count, the hook events, the shortcut files and
// the uninstall record. Settings, events and counts carry over between runs inside one test, so
// the loops over cases must clear what the next row depends on.
const char kThreeEntries[] = "Vex;*vex.exe|Manual;manual.pdf|Web site;https://www.quendal.example/";

// Install type "1" selects no group and leaves the desktop box clear even with offer 2. A missing
// DesktopIcon still shows the box, but unchecked, while "0" hides it. The last row hides it
// despite "2", because no entry carries the star that marks a main program.
TEST_F(GroupTest, PageSetUpFollowsInstallTypeAndDesktopOffer)
{
    struct CASE {
        const char* what;
        const char* type;
        const char* opts;
        const char* desktopicon;    // null: the key is missing
        int checked;
        bool desktopVisible;
        bool desktopChecked;
    };
    const CASE cases[] = {
        {"new installation, offer 2", "0", kThreeEntries, "2", IDC_GROUP_USER, true, true},
        {"same version, offer 2", "1", kThreeEntries, "2", IDC_GROUP_NONE, true, false},
        {"offer by default", "0", kThreeEntries, nullptr, IDC_GROUP_USER, true, false},
        {"offer 0", "2", kThreeEntries, "0", IDC_GROUP_USER, false, false},
        {"no main program, offer 2", "0", "Manual;manual.pdf|Web site;http://www.quendal.example/", "2",
         IDC_GROUP_USER, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the row with the missing key would inherit "2" from the row before and find
        // the box checked.
        gSetupConfig.Remove("DesktopIcon");
        Config("StartmenuOpts", c.opts);
        if (c.desktopicon) Config("DesktopIcon", c.desktopicon);
        gInstallType = c.type;
        // Start each row from zero, or the second row would count two showings and fail the check
        // for one.
        gHooks.clear();
        gShown = 0;
        PAGESTATE seen;
        int result = RunPage([&](HWND page) {
            // The controls can be read only while the page is up, so the state is copied out
            // before the returned button ends it.
            seen = ReadPageState(page);
            return kBack;
        });
        EXPECT_EQ(gShown, 1);
        EXPECT_EQ(result, kBack);
        EXPECT_EQ(seen.Checked, c.checked);
        // The focus is expected on the selected button, even when that is the one for no group.
        EXPECT_EQ(seen.Focus, c.checked);
        EXPECT_TRUE(seen.AllUsersEnabled);
        EXPECT_EQ(seen.DesktopVisible, c.desktopVisible);
        EXPECT_EQ(seen.DesktopChecked, c.desktopChecked);
        // Back does none of the work.
        EXPECT_TRUE(gHooks.empty());
        EXPECT_FALSE(Exists(Programs + "\\" + GroupName));
        EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "<missing>");
    }
}

// The presets 1, 2 and 3 stand for the user's group, the all-users group and no group. A desktop
// preset beats DesktopIcon: "0" clears the box although the offer is 2. In the last row that
// preset is missing, so the box is checked by the offer alone.
TEST_F(GroupTest, PresetsOverrideThePreselection)
{
    struct CASE {
        const char* group;      // "InstallProgramGroup", null: missing
        const char* desktop;    // "InstallDesktopIcon", null: missing
        int checked;
        bool desktopChecked;
    };
    const CASE cases[] = {
        {"3", "1", IDC_GROUP_NONE, true},
        {"2", "0", IDC_GROUP_ALL_USERS, false},
        {"1", nullptr, IDC_GROUP_USER, true},
    };
    Config("StartmenuOpts", kThreeEntries);
    Config("DesktopIcon", "2");
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("group ") + (c.group ? c.group : "-") + " desktop " + (c.desktop ? c.desktop : "-"));
        // Drop both presets first; otherwise the last row would keep the desktop "0" of the row
        // before and show a clear box.
        gSetupConfig.Remove("InstallProgramGroup");
        gSetupConfig.Remove("InstallDesktopIcon");
        if (c.group) Config("InstallProgramGroup", c.group);
        if (c.desktop) Config("InstallDesktopIcon", c.desktop);
        PAGESTATE seen;
        EXPECT_EQ(RunPage([&](HWND page) {
                      seen = ReadPageState(page);
                      return kCancel;
                  }),
                  WIZARD_CANCEL);
        EXPECT_EQ(seen.Checked, c.checked);
        EXPECT_EQ(seen.DesktopChecked, c.desktopChecked);
        EXPECT_TRUE(gHooks.empty());
    }
}

TEST_F(GroupTest, NoProgramGroupChosenByTheUserMakesOnlyTheDesktopShortcut)
{
    Config("StartmenuOpts", kThreeEntries);
    // Asks for a removal shortcut too; with no group to hold it, none may appear in the record.
    Config("StartmenuUninstall", "1");
    std::string desktopVex = DesktopFile("Vex.LNK");
    std::string desktopUrl = DesktopFile("Web site.URL");
    int result = RunPage([&](HWND page) {
        uidriver::ClickAndWait(page, IDC_GROUP_NONE);
        uidriver::SetCheck(page, IDC_GROUP_DESKTOP_ICON, true);
        return kNext;
    });
    EXPECT_EQ(gShown, 1);
    EXPECT_EQ(result, WIZARD_NEXT);
    EXPECT_FALSE(Exists(Programs + "\\" + GroupName));
    // Only the starred entry goes to the desktop, so the web address must leave no file there.
    EXPECT_FALSE(Exists(desktopUrl));
    LINK link = ReadLink(desktopVex);
    ASSERT_TRUE(link.Loaded);
    EXPECT_EQ(link.Path, Target + "\\vex.exe");
    EXPECT_EQ(RecordValue("UninstallStartmenu"), "<missing>");
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "<missing>");
    EXPECT_EQ(RecordValue("UninstallDesktopFiles"), "Vex");
    EXPECT_TRUE(gCommonGroup.IsNull());
}

TEST_F(GroupTest, WithoutAllUsersFolderTheUsersFolderTakesItsPlace)
{
    const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    char saved[1024];
    DWORD size = sizeof(saved);
    // The value is machine-wide, so it is saved first; if reading it fails, the test stops before
    // changing anything.
    ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs", RRF_RT_REG_SZ, NULL, saved, &size),
              ERROR_SUCCESS);
    std::string missing = Root + "\\no such folder";
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs", REG_SZ, missing.c_str(),
                    (DWORD)missing.size() + 1);

    Config("StartmenuOpts", "Manual;manual.pdf");
    Config("InstallProgramGroup", "2");
    PAGESTATE seen;
    int result = RunPage([&](HWND page) {
        seen = ReadPageState(page);
        return kNext;
    });
    // Put the real folder back before the first check, so that no outcome below can leave the
    // machine pointing at the missing one.
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs", REG_SZ, saved, (DWORD)strlen(saved) + 1);

    EXPECT_EQ(result, WIZARD_NEXT);
    EXPECT_FALSE(seen.AllUsersEnabled);
    // The all-users button stays selected although it is disabled, and gCommonGroup is still "1";
    // only the folder changes to the user's own.
    EXPECT_EQ(seen.Checked, IDC_GROUP_ALL_USERS);
    std::string group = Programs + "\\" + GroupName;
    EXPECT_EQ(std::string(gProgramGroupDir.Printable()), group);
    EXPECT_STREQ(gCommonGroup.Printable(), "1");
    EXPECT_TRUE(ReadLink(group + "\\Manual.LNK").Loaded);
    EXPECT_EQ(RecordValue("UninstallStartmenu"), group);
}

TEST_F(GroupTest, AllUsersGroupGoesToTheCommonProgramsFolder)
{
    Config("StartmenuOpts", "Manual;manual.pdf");
    Config("InstallProgramGroup", "2");
    Config("InstallSkipStartMenu", "1");
    // No callback is passed because InstallSkipStartMenu makes the page decide from the presets
    // alone.
    EXPECT_EQ(RunPage(), WIZARD_NEXT);
    EXPECT_EQ(gShown, 0);
    std::string group = CommonPrograms + "\\" + GroupName;
    EXPECT_EQ(std::string(gProgramGroupDir.Printable()), group);
    EXPECT_STREQ(gCommonGroup.Printable(), "1");
    EXPECT_EQ(ReadLink(group + "\\Manual.LNK").Path, Target + "\\manual.pdf");
    EXPECT_EQ(RecordValue("UninstallStartmenu"), group);
}

TEST_F(GroupTest, MobileDeviceInstallationOnlyStartsTheApplicationManager)
{
    SetEnvironmentVariableA("QUENDAL_STANDIN_DIR", Root.c_str());
    gCeAppMgrPath = (uidriver::StandinsFolder() + "\\CEAppMgr.exe").c_str();
    Config("ActiveSyncInstall", "1");
    Config("StartmenuOpts", kThreeEntries);
    Config("InstallProgramGroup", "1");
    Config("InstallDesktopIcon", "1");
    // If the page did appear, this callback would cancel it, and the result would no longer be
    // WIZARD_NEXT.
    int result = RunPage([](HWND) { return kCancel; });
    SetEnvironmentVariableA("QUENDAL_STANDIN_DIR", NULL);

    EXPECT_EQ(result, WIZARD_NEXT);
    EXPECT_EQ(gShown, 0);
    std::ifstream record(Root + "\\ceappmgr-record.txt");
    std::stringstream lines;
    lines << record.rdbuf();
    std::string text = lines.str();
    // Compares the part before the first tab, which must be the quoted path of pcinstall.ini;
    // without a tab the whole text is compared. The single newline checked next means that one
    // line was recorded.
    EXPECT_EQ(text.substr(0, text.find('\t')), "args=\"" + Target + "\\pcinstall.ini\"") << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_TRUE(gHooks.empty());
    EXPECT_FALSE(Exists(Programs + "\\" + GroupName));
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "<missing>");
}

}  // namespace
