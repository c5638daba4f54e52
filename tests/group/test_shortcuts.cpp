// The shortcuts the program-group step makes, read back through the shell; the uninstall
// record values that list them; the earlier group moved to the new name; hook events 9 and
// 10; the firewall exceptions on the stand-in firewall.
#include <gtest/gtest.h>

#include <vector>

#include "group_fixture.h"
#include "resources/textids.h"
#include "setup/setupglobals.h"
#include "setup/shortcuts.h"

using namespace grouptest;

namespace {

// Runs the program-group step with the page skipped and reads back what it made: links, Internet
// shortcuts, record values, hook events and firewall entries. RunSkipped turns its two arguments
// into presets and starts the step, so a test must set its other configuration, earlier record
// values and hook changes before calling it. Group gives the folder expected for the user's own
// group, against which most results are compared. The last test needs no page and calls the
// functions that build shortcut entries directly.
class Shortcuts : public GroupTest {
protected:
    // Runs the step without showing the page, with the group and desktop choice given.
    int RunSkipped(int group, bool desktop)
    {
        // With no user to choose, the presets carry the whole decision: RunSkipped(3, true) sets
        // the group to "3", meaning none, and the desktop icon to "1".
        Config("InstallSkipStartMenu", "1");
        Config("InstallProgramGroup", std::to_string(group));
        Config("InstallDesktopIcon", desktop ? "1" : "0");
        int result = RunPage();
        EXPECT_EQ(gShown, 0);
        return result;
    }
    // Built from the fixture's fields, so it follows neither a StartmenuName set to something else
    // nor a folder changed by the hook.
    std::string Group() const { return Programs + "\\" + GroupName; }
};

// Blanks around an entry are dropped, so " Manual;manual.pdf " makes Manual.LNK. The record lists
// names without extensions in configuration order, whereas FolderFiles sorts them, which is why
// the two lists differ.
TEST_F(Shortcuts, MainProgramDocumentAndWebAddressWithDesktopIcon)
{
    Config("StartmenuOpts", "Vex;*vex.exe| Manual;manual.pdf |Web site;https://www.quendal.example/");
    std::string desktopVex = DesktopFile("Vex.LNK");
    ASSERT_EQ(RunSkipped(1, true), WIZARD_NEXT);

    EXPECT_EQ(FolderFiles(Group()), (std::vector<std::string>{"Manual.LNK", "Vex.LNK", "Web site.URL"}));
    LINK vex = ReadLink(Group() + "\\Vex.LNK");
    ASSERT_TRUE(vex.Loaded);
    EXPECT_EQ(vex.Path, Target + "\\vex.exe");
    EXPECT_EQ(vex.WorkingDirectory, Target);
    EXPECT_EQ(vex.Arguments, "");
    EXPECT_EQ(ReadLink(Group() + "\\Manual.LNK").Path, Target + "\\manual.pdf");
    EXPECT_EQ(ReadUrl(Group() + "\\Web site.URL"), "https://www.quendal.example/");
    LINK desktop = ReadLink(desktopVex);
    ASSERT_TRUE(desktop.Loaded);
    EXPECT_EQ(desktop.Path, Target + "\\vex.exe");
    EXPECT_EQ(desktop.WorkingDirectory, Target);

    EXPECT_EQ(RecordValue("UninstallStartmenu"), Group());
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "Vex|Manual|Web site");
    EXPECT_EQ(RecordValue("UninstallDesktopFiles"), "Vex");
    // Two events must exist before they are indexed: 9 with the group folder comes first, then 10
    // with the record key.
    ASSERT_EQ(gHooks.size(), 2u);
    EXPECT_EQ(gHooks[0].Event, 9);
    EXPECT_EQ(gHooks[0].Data, Group());
    EXPECT_EQ(gHooks[1].Event, 10);
    EXPECT_EQ(gHooks[1].Data, IniKey);
}

// An entry reads name;target;arguments;icon:index, and trailing fields may be left out.
// "vex.ico:3" gives index 3 and plain "vex.ico" gives 0. Names such as vex.ico are expected under
// the install folder, shell32.dll and the %PATH% target where the Windows search finds them, and a
// full path stays as written.
TEST_F(Shortcuts, ArgumentsWorkingDirectoryAndIconsAsConfigured)
{
    std::string notepad = SearchedPath("notepad.exe");
    std::string shell32 = SearchedPath("shell32.dll");
    // Stop here if the search fails, since the Editor row would otherwise be compared with the
    // text "<not found>".
    ASSERT_NE(notepad, "<not found>");
    Config("StartmenuOpts",
           "Tool;vex.exe;-open \"my file.txt\" /x;vex.ico:3|"
           "Plain icon;vex.exe;;vex.ico|"
           "System icon;manual.pdf;-p;shell32.dll:4|"
           "Editor;%PATH%\\notepad.exe;readme.txt|"
           "Absolute;C:\\windows\\system32\\winver.exe");
    ASSERT_EQ(RunSkipped(1, false), WIZARD_NEXT);

    struct CASE {
        const char* name;
        std::string path, arguments, icon;
        int index;
    };
    const CASE cases[] = {
        {"Tool", Target + "\\vex.exe", "-open \"my file.txt\" /x", Target + "\\vex.ico", 3},
        {"Plain icon", Target + "\\vex.exe", "", Target + "\\vex.ico", 0},
        {"System icon", Target + "\\manual.pdf", "-p", shell32, 4},
        {"Editor", notepad, "readme.txt", "", 0},
        {"Absolute", "C:\\windows\\system32\\winver.exe", "", "", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        LINK link = ReadLink(Group() + "\\" + c.name + ".LNK");
        ASSERT_TRUE(link.Loaded);
        EXPECT_EQ(link.Path, c.path);
        EXPECT_EQ(link.Arguments, c.arguments);
        // The working directory is the install folder even for targets outside it, such as
        // notepad.exe and winver.exe.
        EXPECT_EQ(link.WorkingDirectory, Target);
        EXPECT_EQ(link.IconPath, c.icon);
        EXPECT_EQ(link.IconIndex, c.index);
    }
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "Tool|Plain icon|System icon|Editor|Absolute");
}

// A shortcut named like a device would name the device, not a file in the group.
TEST_F(Shortcuts, DeviceAndFolderNamesMakeNoShortcut)
{
    // Windows ignores trailing blanks and dots, so "nul .txt" still means the device and ". ."
    // means a folder. Tool comes last to show that a refused entry does not stop the ones after
    // it.
    Config("StartmenuOpts", "CON;vex.exe|nul .txt;vex.exe|. .;vex.exe|COM1;vex.exe|Tool;vex.exe");
    ASSERT_EQ(RunSkipped(1, false), WIZARD_NEXT);
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "Tool");
    EXPECT_TRUE(ReadLink(Group() + "\\Tool.LNK").Loaded);
}

TEST_F(Shortcuts, RemovalShortcutCallsSetupWithTheRecordKey)
{
    // Change the field together with the setting, so that the record lookups below follow the key
    // the step writes to.
    IniKey = "Vex7";
    Config("IniKey", IniKey);
    Config("StartmenuOpts", "Vex;*vex.exe");
    Config("StartmenuUninstall", "1");
    ASSERT_EQ(RunSkipped(1, false), WIZARD_NEXT);

    std::string name = Text(IDS_UNINSTALL_SHORTCUT);
    size_t at = name.find("$PROGRAM");
    // The replacement below needs a valid position; 8 is the length of "$PROGRAM".
    ASSERT_NE(at, std::string::npos);
    name.replace(at, 8, "Vex");
    LINK removal = ReadLink(Group() + "\\" + name + ".LNK");
    ASSERT_TRUE(removal.Loaded) << name;
    EXPECT_EQ(removal.Path, Target + "\\setup.exe");
    EXPECT_EQ(removal.Arguments, "-remove Vex7");
    EXPECT_EQ(removal.WorkingDirectory, Target);
    EXPECT_EQ(removal.IconPath, Target + "\\setup.exe");
    EXPECT_EQ(removal.IconIndex, 1);
    // The removal shortcut is listed after the configured ones, under its finished name.
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "Vex|" + name);
    EXPECT_EQ(RecordValue("UninstallDesktopFiles"), "<missing>");
}

TEST_F(Shortcuts, EarlierGroupFolderIsMovedToTheNewName)
{
    // UserGroup registers the folder for removal, which matters if the move fails and leaves it
    // behind.
    std::string old = UserGroup("Quendal Old Group " + Suffix);
    ASSERT_TRUE(CreateDirectoryA(old.c_str(), NULL));
    ASSERT_TRUE(WriteFileBytes(old + "\\Old tool.LNK", "old"));
    HKEY key;
    // The earlier group is known only from the uninstall record, so the value has to be in place
    // before the step runs.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, ("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + IniKey).c_str(),
                            &key),
              ERROR_SUCCESS);
    RegSetValueExA(key, "UninstallStartmenu", 0, REG_SZ, (const BYTE*)old.c_str(), (DWORD)old.size() + 1);
    RegCloseKey(key);
    Config("StartmenuOpts", "Manual;manual.pdf");
    ASSERT_EQ(RunSkipped(1, false), WIZARD_NEXT);

    EXPECT_FALSE(Exists(old));
    EXPECT_EQ(FolderFiles(Group()), (std::vector<std::string>{"Manual.LNK", "Old tool.LNK"}));
    EXPECT_EQ(RecordValue("UninstallStartmenu"), Group());
    // The moved file stays in the group, but the new record lists just the shortcut made by this
    // run.
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "Manual");
}

// Treating the recorded folder as an earlier group here would move the user's whole programs
// folder into one group. The new group must therefore hold Manual.LNK and nothing else.
TEST_F(Shortcuts, RecordNamingTheStartMenuItselfMovesNothing)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, ("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + IniKey).c_str(),
                            &key),
              ERROR_SUCCESS);
    RegSetValueExA(key, "UninstallStartmenu", 0, REG_SZ, (const BYTE*)Programs.c_str(), (DWORD)Programs.size() + 1);
    RegCloseKey(key);
    Config("StartmenuOpts", "Manual;manual.pdf");
    ASSERT_EQ(RunSkipped(1, false), WIZARD_NEXT);
    EXPECT_TRUE(Exists(Programs));
    EXPECT_TRUE(ReadLink(Group() + "\\Manual.LNK").Loaded);
    EXPECT_EQ(FolderFiles(Group()), (std::vector<std::string>{"Manual.LNK"}));
}

// The desktop icon is requested, but the single entry has no star, so there is nothing to put
// there. Both file extensions are checked in case the address were saved as an ordinary link. The
// two events still occur although no shortcut is made.
TEST_F(Shortcuts, WithoutGroupAnInternetShortcutProducesNothing)
{
    Config("StartmenuOpts", "Web site;http://www.quendal.example/");
    std::string desktopUrl = DesktopFile("Web site.URL");
    std::string desktopLink = DesktopFile("Web site.LNK");
    ASSERT_EQ(RunSkipped(3, true), WIZARD_NEXT);
    EXPECT_FALSE(Exists(Group()));
    EXPECT_FALSE(Exists(desktopUrl));
    EXPECT_FALSE(Exists(desktopLink));
    EXPECT_EQ(RecordValue("UninstallStartmenu"), "<missing>");
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "<missing>");
    EXPECT_EQ(RecordValue("UninstallDesktopFiles"), "<missing>");
    ASSERT_EQ(gHooks.size(), 2u);
    EXPECT_EQ(gHooks[1].Data, IniKey);
}

TEST_F(Shortcuts, HookMayChangeTheGroupFolder)
{
    std::string changed = UserGroup("Quendal Changed " + Suffix);
    // Has to be set before the run, because event 9 applies it while the step is working.
    gHookMoveTo = changed;
    Config("StartmenuOpts", "Manual;manual.pdf");
    ASSERT_EQ(RunSkipped(1, false), WIZARD_NEXT);
    // The event recorded the folder as it was before the change; the link and the record below use
    // the changed one.
    EXPECT_EQ(gHooks[0].Data, Group());
    EXPECT_TRUE(ReadLink(changed + "\\Manual.LNK").Loaded);
    EXPECT_EQ(RecordValue("UninstallStartmenu"), changed);
}

TEST_F(Shortcuts, WithoutRecordKeyShortcutsAreMadeAndNothingIsRecorded)
{
    gSetupConfig.Remove("IniKey");
    Config("StartmenuOpts", "Manual;manual.pdf");
    ASSERT_EQ(RunSkipped(1, false), WIZARD_NEXT);
    EXPECT_TRUE(ReadLink(Group() + "\\Manual.LNK").Loaded);
    ASSERT_EQ(gHooks.size(), 2u);
    EXPECT_EQ(gHooks[1].Event, 10);
    EXPECT_EQ(gHooks[1].Data, "<null>");
    // An empty key looks for values that were written without a product's own record to hold them.
    EXPECT_EQ(RecordValueOf("", "UninstallStartmenu"), "<missing>");
    EXPECT_EQ(RecordValueOf("", "UninstallStartmenuFiles"), "<missing>");
}

// A group name that climbs up, names a drive, uses a variable or is empty gives no group at all,
// yet the step still ends with WIZARD_NEXT. Shortcut names containing a path separator or a colon,
// or consisting of "..", are skipped one by one.
TEST_F(Shortcuts, NamesCannotLeaveTheirFolders)
{
    struct CASE {
        const char* group;
        bool groupMade;
    };
    const CASE groups[] = {
        {"..\\Quendal Escape", false},
        {"C:\\Quendal Escape", false},
        {"%APPDATA%", false},
        {"", false},
        {"..", false},
    };
    for (const CASE& c : groups) {
        SCOPED_TRACE(c.group);
        gHooks.clear();
        Config("StartmenuName", c.group);
        Config("StartmenuOpts", "Vex;*vex.exe|Manual;manual.pdf");
        std::string desktopVex = DesktopFile("Vex.LNK");
        ASSERT_EQ(RunSkipped(1, true), WIZARD_NEXT);
        EXPECT_FALSE(Exists(Programs + "\\..\\Quendal Escape"));
        EXPECT_FALSE(Exists("C:\\Quendal Escape"));
        // An empty group name joined to the programs folder would put the link right here.
        EXPECT_FALSE(Exists(Programs + "\\Manual.LNK"));
        EXPECT_STREQ(gProgramGroupDir.Printable(), "");
        EXPECT_EQ(RecordValue("UninstallStartmenu"), "<missing>");
        // The desktop icon does not depend on the group.
        EXPECT_TRUE(ReadLink(desktopVex).Loaded);
        EXPECT_EQ(RecordValue("UninstallDesktopFiles"), "Vex");
        // Remove the link, so that the next pass cannot succeed with the file left by this one.
        DeleteFileA(desktopVex.c_str());
    }

    // The loop left ".." as the group name; a valid one is needed for the entry names to be what
    // is tested.
    Config("StartmenuName", GroupName);
    Config("StartmenuOpts", "..\\..\\Quendal Escape;vex.exe|sub/name;vex.exe|a:b;vex.exe|..;vex.exe|Kept;vex.exe");
    ASSERT_EQ(RunSkipped(1, false), WIZARD_NEXT);
    EXPECT_EQ(FolderFiles(Group()), (std::vector<std::string>{"Kept.LNK"}));
    // Seen from the group folder, "..\..\" leads to the parent of the programs folder, where the
    // link would land. The next check covers one level less.
    EXPECT_FALSE(Exists(Programs + "\\..\\Quendal Escape.LNK"));
    EXPECT_FALSE(Exists(Programs + "\\Quendal Escape.LNK"));
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), "Kept");
}

// Firewall entries are made even with no group and no desktop icon. VEX.EXE matches the target
// vex.exe regardless of case and takes the name Vex; helper.exe has no shortcut entry and falls
// back to AppName. The empty item between the two bars is skipped, and manual.pdf gets nothing
// because AddToFirewall does not list it.
TEST_F(Shortcuts, FirewallExceptionsNamedByTheirShortcutOrTheProduct)
{
    FIREWALLSTANDIN firewall;
    ASSERT_TRUE(firewall.Ready);
    Config("AppName", "Vex Suite");
    Config("StartmenuOpts", "Vex;*vex.exe|Manual;manual.pdf");
    Config("AddToFirewall", "VEX.EXE||tools\\helper.exe");
    ASSERT_EQ(RunSkipped(3, false), WIZARD_NEXT);
    EXPECT_EQ(FIREWALLSTANDIN::Entry(Target + "\\VEX.EXE"), "1;Vex");
    EXPECT_EQ(FIREWALLSTANDIN::Entry(Target + "\\tools\\helper.exe"), "1;Vex Suite");
    EXPECT_EQ(FIREWALLSTANDIN::Entry(Target + "\\manual.pdf"), "<none>");
}

TEST_F(Shortcuts, EntriesBuiltFromTheConfiguration)
{
    // Of two starred entries the last one wins, and its star becomes "#". The arguments field is
    // written even when empty, hence the closing semicolon.
    EXPECT_STREQ(SETUP::MakeDesktopEntry("A;*a.exe;-x|B;b.exe|C;*c.exe").Printable(), "C;#c.exe;");
    // Outer blanks and the icon field are dropped, while the arguments stay.
    EXPECT_STREQ(SETUP::MakeDesktopEntry(" Vex;*vex.exe;-big;vex.ico:2 ").Printable(), "Vex;#vex.exe;-big");
    // A "#" in the configuration does not count as the star, so no main program is found and the
    // result is null.
    EXPECT_TRUE(SETUP::MakeDesktopEntry("A;a.exe|B;#b.exe").IsNull());
    // Both placeholders are replaced, and the record key goes into the arguments after -remove.
    EXPECT_STREQ(SETUP::MakeRemovalEntry("Remove $PROGRAM ($PROGRAM)", "Vex", "Vex7").Printable(),
                 "Remove Vex (Vex);setup.exe;-remove Vex7;setup.exe:1");
}

}  // namespace
