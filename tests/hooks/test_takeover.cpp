// The earlier installation's uninstall entry and program group taken over (events 9 and 10),
// the data folder offered for deletion on removal (event 11), and the program started at the
// end (event 13).
#include <gtest/gtest.h>

#include <algorithm>

#include "hooks_fixture.h"
#include "resources/textids.h"
#include "setup/setupglobals.h"
#include "uidriver.h"

using namespace hookstest;

namespace {

// Every test starts with four groups that hold two files each, so a group left alone can be told
// from one that was emptied or deleted. The groups are real folders, most of them below the
// system's Programs folders, and TearDown has to clear them away itself.
class VexTakeover : public HOOKTEST {
protected:
    void SetUp() override
    {
        HOOKTEST::SetUp();
        Programs = ShellFolder(0);
        CommonPrograms = ShellFolder(10);
        // The position in this list is the number the test tables use: 0 and 1 lie in Programs, 2
        // in CommonPrograms, and 3 in neither of them.
        Groups = {Programs + "\\Quendal Hook Test 4", Programs + "\\Quendal Hook Test 5",
                  CommonPrograms + "\\Quendal Hook Test C", Path("Group")};
        for (const std::string& group : Groups) {
            WriteFile(group + "\\Vex.lnk", "link");
            WriteFile(group + "\\Web.url", "url");
        }
        // This shortcut lies directly in Programs, outside the groups. It shows whether a removal
        // went too far and took the Programs folder along.
        WriteFile(Programs + "\\Quendal Hook Sentinel.lnk", "link");
    }
    void TearDown() override
    {
        for (const std::string& group : Groups) DeleteTree(group);
        DeleteFileA((Programs + "\\Quendal Hook Sentinel.lnk").c_str());
        HOOKTEST::TearDown();
    }

    // Writes an uninstall entry as an earlier installation would leave it: where it was installed
    // and which program group it used.
    void Entry(const char* key, const std::string& path, const std::string& group)
    {
        std::string name = std::string(kUninstall) + "\\" + key;
        SetText(HKEY_LOCAL_MACHINE, name, "UninstallPath", path);
        SetText(HKEY_LOCAL_MACHINE, name, "UninstallStartmenu", group);
        // The Windows call RegDeleteKey refuses a key that has subkeys, so with this one the entry
        // disappears only if the hook deletes the whole tree.
        SetText(HKEY_LOCAL_MACHINE, name + "\\Sub", "Value", "x");
    }
    bool EntryExists(const char* key) { return KeyExists(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "\\" + key); }

    // Sends the two events in the order of a real run. The first makes the hook remember the old
    // group in SavedStartmenu, and the second deletes what can go.
    void TakeOver(HOOKFUNCTION hook)
    {
        hook(NEWSETUPHOOK_GROUPFOLDER, 0, NULL, NULL, NULL, &gProgramGroupDir);
        hook(NEWSETUPHOOK_SHORTCUTSRECORDED, 0, NULL, NULL, NULL, (void*)"VEX6");
    }

    std::string Programs, CommonPrograms;
    std::vector<std::string> Groups;   // version 4, version 5, all users, outside
};

// An entry counts only if its UninstallPath is the installation directory. In the first case VEX
// points to "Other" and stays, while VEX4 matches, so its entry goes and group 0 is remembered and
// deleted. The last matching entry supplies the group, but the group is deleted only if VEX or
// VEX4 is among the matches: VEX5 alone keeps group 1, VEX4 with VEX5 loses it.
TEST_F(VexTakeover, MatchingEntriesGoAndTheVersion4GroupWithThem)
{
    const struct {
        const char* name;
        int vex, vex4, vex5;            // group of the entry: index into Groups; -1: no entry; 9: Programs itself
        const char* vexpath;            // UninstallPath of VEX; nullptr: the installation directory
        const char* vex4path;
        const char* vex5path;
        const char* newgroup;           // gProgramGroupDir: nullptr none, else index "0".."3"
        bool vexgone, vex4gone, vex5gone;
        int saved;                      // group remembered at event 9; -1: none
        std::vector<int> removed;       // groups deleted at event 10
    } cases[] = {
        {"version 4 entry with its group", 1, 0, -1, "Other", nullptr, nullptr, nullptr, false, true, false, 0, {0}},
        {"version 5 entry keeps its group", -1, -1, 1, nullptr, nullptr, nullptr, nullptr, false, false, true, 1, {}},
        {"the later of VEX and VEX4 counts", 2, 0, -1, nullptr, nullptr, nullptr, nullptr, true, true, false, 0, {0}},
        {"VEX5 last but VEX4 among them", -1, 0, 1, nullptr, nullptr, nullptr, nullptr, false, true, true, 1, {1}},
        {"all-users group, path in other letter case", 2, -1, -1, "lower", nullptr, nullptr, nullptr, true, false, false,
         2, {2}},
        {"group outside the Programs folders", -1, 3, -1, nullptr, nullptr, nullptr, nullptr, false, true, false, 3, {}},
        {"the Programs folder itself", -1, 9, -1, nullptr, nullptr, nullptr, nullptr, false, true, false, 9, {}},
        {"the group of the new shortcuts", -1, 0, -1, nullptr, nullptr, nullptr, "0", false, true, false, 0, {}},
        {"no entry matches", 2, 0, 1, "Other", "Other", "Other", nullptr, false, false, false, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh groups and entries. The framework has already called SetUp once
        // and calls TearDown after the last case, so this order keeps the calls paired.
        TearDown();
        SetUp();
        // Index 9 lies beyond the end of Groups and must be mapped before the list is read.
        auto group = [&](int index) { return index == 9 ? Programs : Groups[index]; };
        auto path = [&](const char* text) {
            // The null check has to come first, because a std::string must not be built from a
            // null pointer.
            if (!text) return InstallDir;
            std::string p = std::string(text) == "lower" ? InstallDir : Path(text);
            // The same directory in small letters must still match. The cast keeps characters
            // above 127 from reaching tolower as negative numbers.
            if (std::string(text) == "lower")
                for (char& ch : p) ch = (char)tolower((unsigned char)ch);
            return p;
        };
        if (c.vex >= 0) Entry("VEX", path(c.vexpath), group(c.vex));
        if (c.vex4 >= 0) Entry("VEX4", path(c.vex4path), group(c.vex4));
        if (c.vex5 >= 0) Entry("VEX5", path(c.vex5path), group(c.vex5));
        // With "0" the new shortcuts go into the very group that VEX4 used. The entry is then
        // removed, but the group must survive with its files.
        if (c.newgroup) gProgramGroupDir = STRING(Groups[atoi(c.newgroup)].c_str());
        // Cleared so that the empty text expected of the last case cannot be a leftover of the
        // case before it, which remembers group 0.
        gVexHook6.SavedStartmenu = "";

        TakeOver(SETUP::NewSetupHookVEX6);
        EXPECT_EQ(Str(gVexHook6.SavedStartmenu), c.saved < 0 ? "" : group(c.saved));
        // An entry that was not written and one that was taken over both have to be absent, so one
        // expression covers the two.
        EXPECT_EQ(EntryExists("VEX"), c.vex >= 0 && !c.vexgone);
        EXPECT_EQ(EntryExists("VEX4"), c.vex4 >= 0 && !c.vex4gone);
        EXPECT_EQ(EntryExists("VEX5"), c.vex5 >= 0 && !c.vex5gone);
        for (size_t i = 0; i < Groups.size(); i++) {
            bool removed = std::find(c.removed.begin(), c.removed.end(), (int)i) != c.removed.end();
            EXPECT_EQ(Exists(Groups[i]), !removed) << Groups[i];
            EXPECT_EQ(Exists(Groups[i] + "\\Vex.lnk"), !removed) << Groups[i];
        }
        // This matters most in the case with index 9, where the remembered group is Programs
        // itself and deleting it would remove everything in it.
        EXPECT_TRUE(Exists(Programs + "\\Quendal Hook Sentinel.lnk"));
    }
}

// Both entries match the installation directory, yet the version-5 hook passes over VEX5, its own
// key. So group 0 is remembered and not group 1, although VEX5 would come later for version 6.
TEST_F(VexTakeover, Version5TakesOverOnlyTheOlderEntries)
{
    Entry("VEX4", InstallDir, Groups[0]);
    Entry("VEX5", InstallDir, Groups[1]);
    TakeOver(SETUP::NewSetupHookVEX5);
    EXPECT_EQ(Str(gVexHook5.SavedStartmenu), Groups[0]);
    EXPECT_FALSE(EntryExists("VEX4"));
    EXPECT_TRUE(EntryExists("VEX5"));
    EXPECT_FALSE(Exists(Groups[0]));
    EXPECT_TRUE(Exists(Groups[1] + "\\Vex.lnk"));
}

class VexRemoval : public HOOKTEST {};

// The question appears only if the option is set, the folder exists and the last part of its path
// contains "VEX" in capitals. "VEX6 Files" passes; "vex6 files" and "VEX\Data" do not.
TEST_F(VexRemoval, DataFolderIsOfferedOnlyWhenItsNameHoldsVex)
{
    const struct {
        const char* name;
        HOOKFUNCTION hook;
        const char* key;        // settings key that holds the folder
        const char* folder;     // nullptr: no value
        bool create;
        void* option;
        // The cases without a question hold IDYES too, so a box that appears against expectation
        // would be agreed to and the deleted folder noticed as well.
        int answer;
        bool asked;
        bool deleted;
    } cases[] = {
        {"yes deletes it", SETUP::NewSetupHookVEX6, "VEX6", "VEX6 Files", true, (void*)1, IDYES, true, true},
        {"no keeps it", SETUP::NewSetupHookVEX6, "VEX6", "VEX6 Files", true, (void*)1, IDNO, true, false},
        {"keeping the user's data", SETUP::NewSetupHookVEX6, "VEX6", "VEX6 Files", true, NULL, IDYES, false, false},
        {"Userfiles", SETUP::NewSetupHookVEX6, "VEX6", "Userfiles", true, (void*)1, IDYES, false, false},
        {"letter case counts", SETUP::NewSetupHookVEX6, "VEX6", "vex6 files", true, (void*)1, IDYES, false, false},
        {"only the last component counts", SETUP::NewSetupHookVEX6, "VEX6", "VEX\\Data", true, (void*)1, IDYES, false,
         false},
        {"missing folder", SETUP::NewSetupHookVEX6, "VEX6", "VEX6 Gone", false, (void*)1, IDYES, false, false},
        {"no value", SETUP::NewSetupHookVEX6, "VEX6", nullptr, true, (void*)1, IDYES, false, false},
        {"version 5 reads its own key", SETUP::NewSetupHookVEX5, "VEX5", "VEX Files", true, (void*)1, IDYES, true, true},
        {"version 6 does not read the version-5 key", SETUP::NewSetupHookVEX6, "VEX5", "VEX Files", true, (void*)1,
         IDYES, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Without a value the folder is still created under the usual name, to show that it is
        // left alone when no setting points to it.
        std::string folder = Path(c.folder ? c.folder : "VEX6 Files");
        if (c.create) WriteFile(folder + "\\Options\\standard.cfg", "settings");
        if (c.folder) SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\" + c.key, "%VEXFILES%", folder);
        PAGEHOST host;
        {
            // The watcher must be in place before the call, because a message box holds up the
            // hook until somebody answers it.
            BOXWATCH boxes({c.answer});
            c.hook(NEWSETUPHOOK_REMOVESTART, 0, host.Frame(), NULL, NULL, c.option);
            std::vector<BOXSEEN> seen = boxes.Seen();
            // The test stops here on a wrong count, since the lines below read seen[0].
            ASSERT_EQ(seen.size(), c.asked ? 1u : 0u);
            if (c.asked) {
                // The box shows the two resource texts joined, with $PROGRAM (8 characters) and
                // $DIR (4) filled in. If a text loses its placeholder, find gives npos and replace
                // throws.
                std::string text = Text(IDS_DELETE_DATA_WARNING) + Text(IDS_DELETE_DATA_QUESTION);
                text.replace(text.find("$PROGRAM"), 8, "VEX");
                text.replace(text.find("$DIR"), 4, folder);
                EXPECT_EQ(seen[0].Text, BoxText(text));
                EXPECT_EQ(seen[0].Title, Text(IDS_UNINSTALL_TITLE));
                EXPECT_EQ(seen[0].Owner, host.Frame());
            }
        }
        if (c.create) {
            EXPECT_EQ(Exists(folder), !c.deleted);
        }
    }
}

TEST_F(VexRemoval, ProgramStartsInItsFolderAtTheEnd)
{
    ASSERT_TRUE(CopyFileA((uidriver::StandinsFolder() + "\\vex.exe").c_str(), (InstallDir + "\\vex.exe").c_str(), FALSE));
    SetEnvironmentVariableA("QUENDAL_STANDIN_DIR", Root.c_str());
    SETUP::NewSetupHookVEX6(NEWSETUPHOOK_INSTALLEND, 1, NULL, NULL, NULL, NULL);
    std::string record;
    // The program runs on its own, so the record may be missing or half written at first. The line
    // end comes last and marks it as complete.
    bool started = uidriver::WaitFor([&] {
        record = ReadFile(Path("vex-record.txt"));
        return record.find('\n') != std::string::npos;
    }, kWait);
    // Removed before the assertion, which can leave the test, so that later tests do not inherit
    // it.
    SetEnvironmentVariableA("QUENDAL_STANDIN_DIR", NULL);
    ASSERT_TRUE(started);
    EXPECT_EQ(record, "args=\tcwd=" + InstallDir + "\n");
}

}  // namespace
