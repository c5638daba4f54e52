// The usage-type and data-folder pages: "admin.ini" byte for byte, the data folder recorded
// in the uninstall entry and created, "SetupForceWorkdir", and the short "admin.ini" of an
// installation whose pages are not shown.
#include <gtest/gtest.h>

#include <map>

#include "base/osysfile.h"
#include "hooks_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/setupglobals.h"

using namespace hookstest;

namespace {

// Drives the usage-type and data-folder pages of product versions 5 and 6 and compares what they
// leave behind: the text of admin.ini, registry values and the folder on disk. RunVersion6Pages
// calls the page functions directly with preset keys, while RunWizard clicks through the version-5
// pages and hands control to a callback while the data-folder page is up. Presets and globals have
// to be in place before the pages run. The tests that loop over cases reset the fixture by hand
// between them, and expected files are mostly put together by AdminIniOf.
const std::string kVex6Settings = std::string(kSettings) + "\\VEX6";
const std::string kVex6Uninstall = std::string(kUninstall) + "\\VEX6";
const std::string kVex5Settings = std::string(kSettings) + "\\VEX5";
const std::string kVex5Uninstall = std::string(kUninstall) + "\\VEX5";
// Expected where the pages are skipped for an update or for existing data. %VEX% stands in the
// file literally, unexpanded, and the last line ends with CRLF, unlike the text from AdminIniOf.
const char kShortAdminIni[] = "ConfigDataFolder=\"%VEX%\"\r\nInstallerConfig=yes\r\n";

// Builds the whole expected file, so a changed order, quote or line end fails the comparison. The
// extra text goes between ConfigDataFolder and SetupCreatedConfig and must bring its own CRLF; the
// last line has no line end.
std::string AdminIniOf(const std::string& folder, const std::string& usage, const std::string& subsystems,
                       const std::string& extra = "")
{
    return "ConfigDataFolder=\"" + folder + "\"\r\n" + extra + "SetupCreatedConfig=yes\r\nSetupDefaultConfig=\"" +
           usage + "\"\r\nSetupSubsystems=\"" + subsystems + "\"";
}

class VexDataFolder : public HOOKTEST {
protected:
    // Both version-6 pages as the wizard runs them, with their skip keys set: neither page
    // is shown. Returns the data-folder page's result.
    int RunVersion6Pages()
    {
        Key("IniKey", "VEX6");
        Key("InstallSkipVexUsageType", "1");
        Key("InstallSkipVexDataFolder", "1");
        // Declared outside the block so that the usage page's host is destroyed before the
        // data-folder host is created, while its result is still there for the comparison below.
        int usage = 0;
        {
            PAGEHOST host(IDD_PAGE_USAGE_TYPE);
            usage = SETUP::VexUsagePage6(&host.Wizard, host.Dialog());
        }
        PAGEHOST host(IDD_PAGE_DATA_FOLDER);
        int data = SETUP::VexDataFolderPage6(&host.Wizard, host.Dialog());
        // Callers see just the data-folder result. This check ties the usage page to it, so a
        // caller that expects WIZARD_NEXT has tested both pages.
        EXPECT_EQ(usage, data);
        return data;
    }
};

TEST_F(VexDataFolder, Version6AdminIniForEveryFolderType)
{
    const std::string custom = Path("My Vex Data");
    // A row holds three forms of one folder: the text in admin.ini, the %VEXFILES% value in the
    // uninstall entry and the real path on disk. They differ for type 2: admin.ini keeps
    // "%VEX%\Userfiles", while the registry value is already expanded to InstallDir. Type 4 writes
    // the custom path as it is and records no %VEXFILES%.
    const struct {
        int type;
        int locale;
        std::string written;
        std::string vexfiles;    // "<missing>": no value
        std::string created;
    } cases[] = {
        {1, 9, "%USERPROFILE%\\VEX6 Files", "%USERPROFILE%\\VEX6 Files", ShellFolder(6) + "\\VEX6 Files"},
        {1, 7, "%USERPROFILE%\\VEX6 Dateien", "%USERPROFILE%\\VEX6 Dateien", ShellFolder(6) + "\\VEX6 Dateien"},
        {2, 9, "%VEX%\\Userfiles", InstallDir + "\\Userfiles", InstallDir + "\\Userfiles"},
        {2, 7, "%VEX%\\Benutzerdateien", InstallDir + "\\Benutzerdateien", InstallDir + "\\Benutzerdateien"},
        {3, 9, "%ALLUSERPROFILE%\\VEX6", "%ALLUSERPROFILE%\\VEX6", ShellFolder(12) + "\\VEX6"},
        {4, 9, custom, "<missing>", custom},
        {5, 9, "%APPDATA%\\VEX6", "%APPDATA%\\VEX6", ShellFolder(5) + "\\VEX6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " locale " + std::to_string(c.locale));
        // The framework calls SetUp once before the test body and TearDown once after it. A loop
        // that wants a fresh fixture for a case therefore tears down the previous state first and
        // sets up again, which keeps the calls paired.
        TearDown();
        SetUp();
        // Seeded so that the "<missing>" check further down proves that the pages remove the
        // value, not just that nobody wrote it.
        SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX6", "UserConfigFolder", "C:\\Old");
        // The locale reaches the hook with this event, so it has to come before the pages. It
        // picks the folder name: 9 gives "VEX6 Files" and "Userfiles", 7 gives "VEX6 Dateien" and
        // "Benutzerdateien".
        SETUP::NewSetupHookVEX6(NEWSETUPHOOK_CONFIG, c.locale, NULL, NULL, NULL, &gSetupConfig);
        Key("InstallVexDataFolderType", std::to_string(c.type));
        // Set for the other types too, whose expected folders show that the custom path counts for
        // type 4 alone.
        Key("InstallVexCustomDirectory", custom);
        BOXWATCH boxes;

        EXPECT_EQ(RunVersion6Pages(), WIZARD_NEXT);
        // No usage preset is set here, so usage "5" with subsystems "11200000.11200000" is the
        // default result, the same as in the row without presets in the next test.
        EXPECT_EQ(AdminIni(), AdminIniOf(c.written, "5", "11200000.11200000"));
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kVex6Uninstall, "%VEXFILES%"), c.vexfiles);
        EXPECT_TRUE(IsDir(c.created)) << c.created;
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kVex6Settings, "UserConfigFolder"), "<missing>");
        // The value is 2 when no migration was agreed to; the migration tests expect 1 after a
        // Yes.
        EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, kVex6Settings, "SetupForceWorkdir"), 2);
        EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, kRexx, "GlobalSCBs"), 0);
        EXPECT_TRUE(boxes.Seen().empty());
        // A folder whose path does not begin with Root lies in one of the real shell folders of
        // the account running the test, so it is removed here by hand.
        if (c.created.find(Root) != 0) DeleteTree(c.created);
    }
}

TEST_F(VexDataFolder, Version6UsageListsGiveTheSubsystems)
{
    // The expected subsystems follow a pattern. The first two digits come from the usage type: 12
    // for types 1 to 3, 21 for type 4, 11 for 5 and 9. The third digit, in both halves, comes from
    // the second list: 0, 1 or 2 for entries 1, 2 or 3. So type 4 with entry 3 gives
    // 21200000.11200000. Without a preset the third digit is 2, and the out-of-range entry 7 gives
    // 1.
    const struct {
        const char* type;    // nullptr: no preset
        const char* misc;
        const char* usage;
        const char* subsystems;
    } cases[] = {
        {"1", "1", "1", "12000000.11000000"}, {"2", "2", "2", "12100000.11100000"}, {"3", "3", "3", "12200000.11200000"},
        {"4", "1", "4", "21000000.11000000"}, {"4", "3", "4", "21200000.11200000"}, {"5", "2", "5", "11100000.11100000"},
        {"9", "1", "9", "11000000.11000000"}, {nullptr, nullptr, "5", "11200000.11200000"},
        {nullptr, "7", "5", "11100000.11100000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "-") + "/" + (c.misc ? c.misc : "-"));
        TearDown();
        SetUp();
        // A null pointer leaves the key unset, which tests the page's own default instead of an
        // empty preset.
        if (c.type) Key("InstallVexUsageType", c.type);
        if (c.misc) Key("InstallVexUsageTypeMisc", c.misc);
        // The custom folder keeps the ConfigDataFolder line the same in all rows, so a difference
        // in admin.ini can only come from the usage lists.
        Key("InstallVexDataFolderType", "4");
        Key("InstallVexCustomDirectory", Path("Data"));
        EXPECT_EQ(RunVersion6Pages(), WIZARD_NEXT);
        EXPECT_EQ(AdminIni(), AdminIniOf(Path("Data"), c.usage, c.subsystems));
    }
}

TEST_F(VexDataFolder, ScriptFolderOfAnInstallationThatKeepsItsDataInPlace)
{
    // The Script folder must exist before the pages run. Together with a data folder equal to the
    // program folder it is what adds the DefaultScriptFolder line to the expected file.
    MakeDir(InstallDir + "\\Script");
    Key("InstallVexDataFolderType", "4");
    Key("InstallVexCustomDirectory", InstallDir);
    EXPECT_EQ(RunVersion6Pages(), WIZARD_NEXT);
    // The program folder appears here as a full path, not as %VEX%, because it was given as a
    // custom folder.
    EXPECT_EQ(AdminIni(), AdminIniOf(InstallDir, "5", "11200000.11200000",
                                     "DefaultScriptFolder=\"" + InstallDir + "\\Script\"\r\n"));
}

TEST_F(VexDataFolder, PagesOfAnUpdateAreSkippedWithTheShortAdminIni)
{
    // The first three rows each give one reason for skipping the pages: an update, existing data,
    // or an admin.ini already in the program folder. The last row combines them with install type
    // "2".
    const struct {
        const char* name;
        const char* type;
        bool existingdata;
        const char* admin;     // nullptr: none before
    } cases[] = {
        {"update", "1", false, nullptr},
        {"existing data", "0", true, nullptr},
        {"admin.ini exists", "0", false, "mine"},
        {"update with admin.ini", "2", true, "mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        gInstallType = c.type;
        // Both hook states get the flag because the inner loop runs the pages of both versions on
        // the same fixture.
        gVexHook6.ExistingData = c.existingdata;
        gVexHook5.ExistingData = c.existingdata;
        if (c.admin) WriteFile(InstallDir + "\\admin.ini", c.admin);
        // A preset that must have no effect: the short file names %VEX% and not the %APPDATA%
        // folder that type 5 stands for in version 6.
        Key("InstallVexDataFolderType", "5");
        for (int version : {5, 6}) {
            SCOPED_TRACE(version);
            PAGEHOST usage(IDD_PAGE_USAGE_TYPE);
            PAGEHOST data(IDD_PAGE_DATA_FOLDER);
            if (version == 6) {
                // A page that does not apply answers WIZARD_REPEAT, whereas a page passed over by
                // its skip key still does its work and answers WIZARD_NEXT.
                EXPECT_EQ(SETUP::VexUsagePage6(&usage.Wizard, usage.Dialog()), WIZARD_REPEAT);
                EXPECT_EQ(SETUP::VexDataFolderPage6(&data.Wizard, data.Dialog()), WIZARD_REPEAT);
            } else {
                EXPECT_EQ(SETUP::VexUsagePage5(&usage.Wizard, usage.Dialog()), WIZARD_REPEAT);
                EXPECT_EQ(SETUP::VexDataFolderPage5(&data.Wizard, data.Dialog()), WIZARD_REPEAT);
            }
            const std::string& settings = version == 6 ? kVex6Settings : kVex5Settings;
            // An admin.ini that was there before has to keep its content to the byte; the short
            // one is written just where there was none.
            EXPECT_EQ(AdminIni(), c.admin ? c.admin : kShortAdminIni);
            EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, settings, "SetupForceWorkdir"), c.admin ? -1 : 1);
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, version == 6 ? kVex6Uninstall : kVex5Uninstall));
            // Version 5 ran first and may have written the short file, which would count as an
            // existing admin.ini for version 6. Deleting it and restoring the row's own file gives
            // the second pass the same start as the first.
            DeleteFileA((InstallDir + "\\admin.ini").c_str());
            if (c.admin) WriteFile(InstallDir + "\\admin.ini", c.admin);
        }
    }
}

// The version-5 pages shown in the wizard: the script chooses the usage type and a folder.
class Vex5Pages : public HOOKTEST {
protected:
    // Runs the wizard from the usage page to the finish page. The callback runs while the
    // data-folder page is shown, so controls must be read or changed there; files and registry
    // values are checked after the return.
    void RunWizard(std::function<void(WIZARDSCRIPT&)> datapage)
    {
        Key("IniKey", "VEX5");
        SETUPSTEP table[STEPMAX];
        BuildHookTable(SETUP::NewSetupHookVEX5, table);
        PAGEHOST host;
        WIZARDSCRIPT script(host.Wizard, [&](WIZARDSCRIPT& s) {
            // Each page check ends the script when another page is up, so later clicks cannot land
            // on the wrong page. The test then fails through the results checked after Run.
            if (!s.Page(IDS_USAGE_TITLE)) return;
            // Usage type 4 with the first list entry is why the version-5 tests expect "4" and
            // "21000000.11000000".
            s.Radio(IDC_USAGE_TYPE4);
            s.Select(IDC_USAGE_LIST, 0);
            s.Click(IDC_WIZARD_NEXT);
            if (!s.Page(IDS_DATA_FOLDER_TITLE)) return;
            datapage(s);
            s.Click(IDC_WIZARD_NEXT);
            if (!s.Page(IDS_ADV_TITLE)) return;
            s.Click(IDC_WIZARD_NEXT);
            if (!s.Page(IDS_FINISH_TITLE)) return;
            s.Click(IDC_WIZARD_CANCEL);
        });
        // Entry 5 is the usage page, which the hook inserts after the five steps from type to
        // group; the steps before it are not run.
        EXPECT_EQ(script.Run(&table[5], STEPFINISH), 1) << Describe(script.Failures);
        EXPECT_TRUE(script.Failures.empty()) << Describe(script.Failures);
    }
};

// The captions of dialog 2010 as the template has them.
std::string TemplateCaption(int id)
{
    // No page function runs on this dialog, so the captions are still those of the template,
    // before any path is filled in.
    PAGEHOST probe(IDD_PAGE_DATA_FOLDER);
    char text[512] = {};
    GetDlgItemTextA(probe.Page(), id, text, sizeof text);
    return text;
}

TEST_F(Vex5Pages, ButtonsCarryTheVersion5MeaningOfTheirIds)
{
    gCommonGroup = "1";
    std::map<int, std::string> captions;
    std::map<int, bool> enabled;
    // Both start with the opposite of the expected value, so the test also fails if the callback
    // is never reached.
    bool editbefore = true, editafter = false;
    RunWizard([&](WIZARDSCRIPT& s) {
        // Captions and states are copied while the page exists and compared after the wizard has
        // ended.
        for (int id = IDC_DATA_USER_PROFILE; id <= IDC_DATA_APPDATA; id++) {
            captions[id] = s.ItemText(id);
            enabled[id] = s.Enabled(id);
        }
        editbefore = s.Enabled(IDC_DATA_CUSTOM_EDIT);
        s.Radio(405);
        editafter = s.Enabled(IDC_DATA_CUSTOM_EDIT) && s.Enabled(IDC_DATA_BROWSE);
        s.Edit(IDC_DATA_CUSTOM_EDIT, Path("Mine"));
    });
    std::string user = TemplateCaption(IDC_DATA_USER_PROFILE);
    // The placeholder "$(PATH)" is 7 characters long, hence the count.
    user.replace(user.find("$(PATH)"), 7, "VEX Files");
    EXPECT_EQ(captions[401], user);
    // The ids run in a different order of meaning from version 6: 402 is the application data
    // folder, 403 the program folder, 404 all users and 405 the custom folder. A page function
    // that used the template's order would store the wrong folder type.
    EXPECT_EQ(captions[402], TemplateCaption(IDC_DATA_APPDATA));
    EXPECT_EQ(captions[403], TemplateCaption(IDC_DATA_PROGRAM_FOLDER) + " (" + InstallDir + "\\Userfiles)");
    EXPECT_EQ(captions[404], TemplateCaption(IDC_DATA_ALL_USERS));
    EXPECT_EQ(captions[405], TemplateCaption(IDC_DATA_CUSTOM));
    EXPECT_TRUE(enabled[402]);
    EXPECT_FALSE(enabled[403]) << "the program folder is closed from Vista on";
    EXPECT_TRUE(enabled[404]);
    EXPECT_FALSE(editbefore);
    EXPECT_TRUE(editafter);

    EXPECT_EQ(AdminIni(), AdminIniOf(Path("Mine"), "4", "21000000.11000000"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVex5Uninstall)) << "no %VEXFILES% for a custom folder";
    EXPECT_TRUE(IsDir(Path("Mine")));
    EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, kVex5Settings, "SetupForceWorkdir"), 2);
}

TEST_F(Vex5Pages, AdminIniForEveryFolderType)
{
    // The presets differ from the radio chosen afterwards, so the result shows that the choice
    // wins. The row with radio 0 keeps preset "3", since the program folder's button is expected
    // to be disabled and could not be chosen. Unlike version 6, version 5 writes that folder as a
    // full path.
    const struct {
        const char* preset;   // DataFolderType before the page; the script then chooses radio
        int radio;            // 0: none
        std::string folder;
        std::string created;
        const char* extra;
    } cases[] = {
        {"2", IDC_DATA_USER_PROFILE, "%USERPROFILE%\\VEX Files", ShellFolder(6) + "\\VEX Files", ""},
        {"1", 402, "%APPDATA%\\VEX", ShellFolder(5) + "\\VEX", ""},
        {"3", 0, InstallDir + "\\Userfiles", InstallDir + "\\Userfiles", ""},
        {"1", 404, "%ALLUSERPROFILE%", ShellFolder(12), "SharedInstall=yes\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        TearDown();
        SetUp();
        gCommonGroup = "1";
        gVexHook5.DataFolderType = c.preset;
        RunWizard([&](WIZARDSCRIPT& s) {
            if (c.radio) s.Radio(c.radio);
        });
        std::string admin = "ConfigDataFolder=\"" + c.folder + "\"\r\n" + c.extra +
                            "SetupCreatedConfig=yes\r\nSetupDefaultConfig=\"4\"\r\nSetupSubsystems=\"21000000.11000000\"";
        EXPECT_EQ(AdminIni(), admin);
        // In version 5 the uninstall entry gets the same text as admin.ini, variables included.
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kVex5Uninstall, "%VEXFILES%"), c.folder);
        EXPECT_TRUE(IsDir(c.created)) << c.created;
        // The all-users case uses the shell folder itself and not a subfolder of it, so it is
        // exempt: deleting it would remove data that does not belong to the test.
        if (c.created.find(Root) != 0 && c.created != ShellFolder(12)) DeleteTree(c.created);
    }
}

}  // namespace
