// What the hooks find before any page: the earlier installation, the step table with the
// product pages, and the check of the directory chosen on the directory step.
#include <gtest/gtest.h>

#include <map>

#include "hooks_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/install.h"
#include "setup/setupglobals.h"

using namespace hookstest;

namespace {

// Checks the hooks' work around the product pages, one event at a time. The configuration event
// fills the hook state from the registry, the step-table event inserts two pages into a table in
// place, and the directory-step events show a notice before the page and look for existing data
// after it. The tests send these events directly, without a running wizard, and read the results
// from the global hook states, the table or the disk. The version-6 and version-5 hooks are mostly
// run over the same cases, with the differences written into the rows.
class VexLookup : public HOOKTEST {
protected:
    void Set(const char* key, const char* value, const char* text)
    {
        // A null text leaves the value out altogether, so rows can tell a value that does not
        // exist from an empty one.
        if (text) SetText(HKEY_CURRENT_USER, std::string(key), value, text);
    }
};

TEST_F(VexLookup, Version6FindsTheEarlierInstallationInItsOrder)
{
    // Version 5 counts when both its values are there; one alone falls through to version 4.
    // Version 4 without WorkPath uses its home as the files folder and leaves the version empty,
    // which later keeps the migration question away. Version 3 gives a home and no files folder. A
    // lone WorkPath still fills PrevFiles, but home and version stay empty.
    const struct {
        const char* name;
        const char* vex5home;      // HKCU Software\Quendal\VEX5
        const char* vex5files;
        const char* vex4home;      // HKCU Software\Quendal\VEX4
        const char* vex4work;
        const char* vex3home;      // HKCU Software\Vexterm
        const char* home;
        const char* files;
        const char* version;
    } cases[] = {
        {"V5 complete", "C:\\Vex5", "C:\\Vex5 Files", "C:\\Vex4", "C:\\Vex4\\Work", "C:\\Vex3", "C:\\Vex5",
         "C:\\Vex5 Files", "V5"},
        {"V5 without its files falls back to V4", "C:\\Vex5", nullptr, "C:\\Vex4", "C:\\Vex4\\Work", "C:\\Vex3",
         "C:\\Vex4", "C:\\Vex4\\Work", "V4"},
        {"V5 files without the program folder", nullptr, "C:\\Vex5 Files", "C:\\Vex4", "C:\\Vex4\\Work", nullptr,
         "C:\\Vex4", "C:\\Vex4\\Work", "V4"},
        {"V4 without WorkPath", nullptr, nullptr, "C:\\Vex4", nullptr, "C:\\Vex3", "C:\\Vex4", "C:\\Vex4", ""},
        {"V3", nullptr, nullptr, nullptr, nullptr, "C:\\Vex3", "C:\\Vex3", "", "V3"},
        {"V4 work folder alone is nothing", nullptr, nullptr, nullptr, "C:\\Vex4\\Work", nullptr, "", "C:\\Vex4\\Work",
         ""},
        {"none", nullptr, nullptr, nullptr, nullptr, nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Set("Software\\Quendal\\VEX5", "%VEX%", c.vex5home);
        Set("Software\\Quendal\\VEX5", "%VEXFILES%", c.vex5files);
        Set("Software\\Quendal\\VEX4", "HomePath", c.vex4home);
        Set("Software\\Quendal\\VEX4", "WorkPath", c.vex4work);
        Set("Software\\Vexterm", "HomePath", c.vex3home);
        // The second argument is the locale, which the hook keeps in its state for the folder
        // names.
        SETUP::NewSetupHookVEX6(NEWSETUPHOOK_CONFIG, 7, NULL, NULL, NULL, &gSetupConfig);
        EXPECT_EQ(Str(gVexHook6.PrevHome), c.home);
        EXPECT_EQ(Str(gVexHook6.PrevFiles), c.files);
        EXPECT_EQ(Str(gVexHook6.PrevVersion), c.version);
        EXPECT_EQ(gVexHook6.HookLocale, 7);
    }
}

TEST_F(VexLookup, Version5PrefersTheVersion4Folder)
{
    // The order is the reverse of version 6: the version-4 folder goes first. An empty HomePath
    // counts as none, so the second row falls through to version 5.
    const struct {
        const char* vex4home;
        const char* vex5home;
        const char* home;
    } cases[] = {
        {"C:\\Vex4", "C:\\Vex5", "C:\\Vex4"},
        {"", "C:\\Vex5", "C:\\Vex5"},
        {nullptr, "C:\\Vex5", "C:\\Vex5"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        TearDown();
        SetUp();
        Set("Software\\Quendal\\VEX4", "HomePath", c.vex4home);
        Set("Software\\Quendal\\VEX5", "%VEX%", c.vex5home);
        SETUP::NewSetupHookVEX5(NEWSETUPHOOK_CONFIG, 9, NULL, NULL, NULL, &gSetupConfig);
        EXPECT_EQ(Str(gVexHook5.PrevHome), c.home);
    }
}

TEST_F(VexLookup, ProductHookFunctions)
{
    // No hook is a null pointer, not a function that does nothing, so a caller has to test the
    // result before calling it.
    EXPECT_EQ(SETUP::ProductHookFunction(PRODUCTHOOK_NONE), nullptr);
    EXPECT_EQ(SETUP::ProductHookFunction(PRODUCTHOOK_LEGACY), (PFNNEWSETUPHOOK)SETUP::NewSetupHookVEX);
    EXPECT_EQ(SETUP::ProductHookFunction(PRODUCTHOOK_VERSION5), (PFNNEWSETUPHOOK)SETUP::NewSetupHookVEX5);
    EXPECT_EQ(SETUP::ProductHookFunction(PRODUCTHOOK_VERSION6), (PFNNEWSETUPHOOK)SETUP::NewSetupHookVEX6);
}

TEST_F(VexLookup, PagesGoBeforeTheAdvertisementAndFinishStaysLast)
{
    const struct {
        HOOKFUNCTION hook;
        PFNSETUPPAGE usage;
        PFNSETUPPAGE datafolder;
    } hooks[] = {
        {SETUP::NewSetupHookVEX6, SETUP::VexUsagePage6, SETUP::VexDataFolderPage6},
        {SETUP::NewSetupHookVEX5, SETUP::VexUsagePage5, SETUP::VexDataFolderPage5},
    };
    for (const auto& h : hooks) {
        SETUPSTEP table[STEPMAX];
        // Starts from the real install steps, so this test also fails when the standard table
        // changes its order.
        SETUP::BuildInstallSteps(table, STEPMAX);
        SETUPSTEP before[STEPMAX];
        // The copy from before the hook lets the old entries be compared byte for byte, whatever
        // fields they have.
        memcpy(before, table, sizeof table);
        h.hook(NEWSETUPHOOK_STEPTABLE, 0, NULL, NULL, NULL, table);

        // The zeros stand for the unused entries at the end. The loop reads this array up to
        // STEPMAX, so a larger STEPMAX needs more zeros here.
        const int order[] = {STEPTYPE, STEPLICENSE, STEPDIR, STEPCOPY, STEPGROUP, STEPUSAGE, STEPDATAFOLDER,
                             STEPADV, STEPFINISH, 0, 0, 0, 0, 0};
        for (int i = 0; i < STEPMAX; i++) EXPECT_EQ(table[i].idstep, order[i]) << "entry " << i;
        for (int i = 0; i < 5; i++) EXPECT_EQ(memcmp(&table[i], &before[i], sizeof(SETUPSTEP)), 0) << "entry " << i;
        // The advertisement and finish steps move as a pair from entries 5 and 6 to 7 and 8, with
        // their contents unchanged.
        EXPECT_EQ(memcmp(&table[7], &before[5], 2 * sizeof(SETUPSTEP)), 0);

        const SETUPSTEP& usage = table[5];
        EXPECT_EQ(usage.idtitle, IDS_USAGE_TITLE);
        EXPECT_EQ(usage.idsubtitle, IDS_USAGE_SUBTITLE);
        EXPECT_EQ(usage.iddialog, IDD_PAGE_USAGE_TYPE);
        EXPECT_EQ(usage.pfnPage, h.usage);
        // The inserted entries must have these fields cleared, because they overwrite places that
        // held other steps before.
        EXPECT_EQ(usage.hmodule, (HMODULE)NULL);
        EXPECT_EQ(usage.hookparam, 0);
        const SETUPSTEP& data = table[6];
        EXPECT_EQ(data.idtitle, IDS_DATA_FOLDER_TITLE);
        EXPECT_EQ(data.idsubtitle, IDS_DATA_FOLDER_SUBTITLE);
        EXPECT_EQ(data.iddialog, IDD_PAGE_DATA_FOLDER);
        EXPECT_EQ(data.pfnPage, h.datafolder);
        EXPECT_EQ(data.hmodule, (HMODULE)NULL);
        EXPECT_EQ(data.hookparam, 0);
    }
    // The standard table meets the conditions that the hooks assert, so no log may appear.
    EXPECT_FALSE(Exists(Path("assert.log")));
}

TEST_F(VexLookup, InsertionAssertsWhatFollowsThePages)
{
    const struct {
        HOOKFUNCTION hook;
        const char* file;
    } hooks[] = {{SETUP::NewSetupHookVEX6, "vexsetuphook6.cpp"}, {SETUP::NewSetupHookVEX5, "vexsetuphook5.cpp"}};
    for (const auto& h : hooks) {
        SCOPED_TRACE(h.file);
        // Without this the second hook could pass on the text that the first one logged.
        DeleteFileA("assert.log");
        SETUPSTEP table[STEPMAX] = {};
        // A table in which the advertisement is followed by something other than the finish step.
        // The pages are still inserted before the advertisement; the wrong successor is just
        // reported.
        table[0].idstep = STEPGROUP;
        table[1].idstep = STEPADV;
        table[2].idstep = STEPTYPE;
        h.hook(NEWSETUPHOOK_STEPTABLE, 0, NULL, NULL, NULL, table);
        const int order[] = {STEPGROUP, STEPUSAGE, STEPDATAFOLDER, STEPADV, STEPTYPE, 0};
        for (int i = 0; i < 6; i++) EXPECT_EQ(table[i].idstep, order[i]) << "entry " << i;
        std::string log = ReadFile("assert.log");
        // The log is searched for the literal text of the condition and the source file name, so
        // renaming a variable in the assertion or moving the code to another file breaks this
        // test.
        EXPECT_NE(log.find("Condition: steps[idend+1].idstep==STEPFINISH"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("Location : ") + h.file), std::string::npos) << log;
        // The condition on the advertisement step holds for this table and must not be reported.
        EXPECT_EQ(log.find("steps[idadv].idstep==STEPADV"), std::string::npos) << log;
    }
}

TEST_F(VexLookup, TablesWithoutAdvertisementOrRoomStayAsTheyAre)
{
    // With no advertisement step there is no place to insert at, and the table must stay the same
    // to the last byte.
    SETUPSTEP table[STEPMAX] = {};
    table[0].idstep = STEPGROUP;
    table[1].idstep = STEPFINISH;
    SETUPSTEP before[STEPMAX];
    memcpy(before, table, sizeof table);
    SETUP::NewSetupHookVEX6(NEWSETUPHOOK_STEPTABLE, 0, NULL, NULL, NULL, table);
    EXPECT_EQ(memcmp(table, before, sizeof table), 0);

    SETUPSTEP full[STEPMAX] = {};
    // Fills all but two entries. The two pages would just fit, but then no zero entry would be
    // left at the end, so the hook has to leave such a table alone.
    for (int i = 0; i < STEPMAX - 2; i++) full[i].idstep = 20 + i;
    // These overwrite the last two filled entries, so the table has a proper advertisement and
    // finish step and lack of room is the only reason to refuse.
    full[STEPMAX - 4].idstep = STEPADV;
    full[STEPMAX - 3].idstep = STEPFINISH;
    memcpy(before, full, sizeof full);
    SETUP::NewSetupHookVEX6(NEWSETUPHOOK_STEPTABLE, 0, NULL, NULL, NULL, full);
    EXPECT_EQ(memcmp(full, before, sizeof full), 0);
}

// Sends the directory step's events to the hook for a directory page showing dir.
void LeaveDirectoryStep(HOOKFUNCTION hook, const std::string& dir)
{
    PAGEHOST host(IDD_PAGE_DIRECTORY);
    SetWindowTextA(GetDlgItem(host.Page(), IDC_DIR_EDIT), dir.c_str());
    // The last argument carries the page's result as a pointer; the cast through INT_PTR gives the
    // integer pointer width first.
    hook(NEWSETUPHOOK_PAGEAFTER, STEPDIR, host.Frame(), host.Page(), NULL, (void*)(INT_PTR)WIZARD_NEXT);
}

TEST_F(VexLookup, ExistingDataCheckOfTheDirectoryStep)
{
    // A phonebk or a standard settings file counts as existing data. An admin.ini counts for an
    // update, where it stays; in a new installation it is renamed to admin.ini.bak and does not
    // count. The last column matters just for the admin.ini rows.
    const struct {
        const char* name;
        std::vector<const char*> files;
        const char* type;
        bool version6;
        bool version5;
        bool adminstays;
    } cases[] = {
        {"empty folder", {}, "0", false, false, false},
        {"phonebk", {"phonebk"}, "0", true, true, false},
        {"admin.ini of a new installation is moved", {"admin.ini"}, "0", false, false, false},
        {"admin.ini of an update stays", {"admin.ini"}, "1", true, true, true},
        {"standard.cfg", {"options\\standard.cfg"}, "0", true, true, false},
        {"standard.vex", {"options\\standard.vex"}, "0", true, true, false},
        {"standard.vfg counts for version 6 only", {"options\\standard.vfg"}, "0", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const struct {
            HOOKFUNCTION hook;
            // A reference, so the check below sees the flag after the hook has run.
            VEXHOOK& state;
            bool expected;
        } hooks[] = {{SETUP::NewSetupHookVEX6, gVexHook6, c.version6}, {SETUP::NewSetupHookVEX5, gVexHook5, c.version5}};
        for (const auto& h : hooks) {
            std::string dir = Path("Target");
            // The folder is built anew for each hook, since the one before may have renamed
            // admin.ini.
            DeleteTree(dir);
            MakeDir(dir);
            for (const char* file : c.files) WriteFile(dir + "\\" + file, std::string("data of ") + file);
            gInstallType = c.type;
            LeaveDirectoryStep(h.hook, dir);
            EXPECT_EQ(h.state.ExistingData, (BOOL)h.expected);
            // The empty list is tested before its first element is read. Rows without admin.ini
            // have nothing more to check.
            if (std::string(c.files.empty() ? "" : c.files[0]) != "admin.ini") continue;
            EXPECT_EQ(Exists(dir + "\\admin.ini"), c.adminstays);
            EXPECT_EQ(ReadFile(dir + "\\admin.ini.bak"), c.adminstays ? "<missing>" : "data of admin.ini");
        }
    }
}

TEST_F(VexLookup, ExistingBackupIsKeptAndAnEmptyDirectoryCounts)
{
    std::string dir = Path("Target");
    WriteFile(dir + "\\admin.ini", "new");
    // With a backup already there, admin.ini still has to go, but the older backup keeps its
    // content.
    WriteFile(dir + "\\admin.ini.bak", "old backup");
    LeaveDirectoryStep(SETUP::NewSetupHookVEX6, dir);
    EXPECT_FALSE(gVexHook6.ExistingData);
    EXPECT_FALSE(Exists(dir + "\\admin.ini"));
    EXPECT_EQ(ReadFile(dir + "\\admin.ini.bak"), "old backup");

    // The flag was FALSE after the step before, so the TRUE below comes from this call: an empty
    // directory counts as existing data and thereby makes the product pages be skipped.
    LeaveDirectoryStep(SETUP::NewSetupHookVEX6, "");
    EXPECT_TRUE(gVexHook6.ExistingData);
}

TEST_F(VexLookup, DirectoryPageNoticeForAnEarlierInstallation)
{
    const struct {
        HOOKFUNCTION hook;
        VEXHOOK& state;
        int notice;
    } hooks[] = {{SETUP::NewSetupHookVEX6, gVexHook6, IDS_DIR_NOTICE_V6}, {SETUP::NewSetupHookVEX5, gVexHook5, IDS_DIR_NOTICE_V5}};
    for (const auto& h : hooks) {
        for (const char* type : {"0", "1"}) {
            for (const char* home : {"", "C:\\Vex4"}) {
                PAGEHOST host(IDD_PAGE_DIRECTORY);
                HWND notice = GetDlgItem(host.Page(), IDC_DIR_NOTICE);
                // A marker text, so that a notice left alone can be told from one that was set.
                SetWindowTextA(notice, "template");
                gInstallType = type;
                h.state.PrevHome = home;
                h.hook(NEWSETUPHOOK_PAGEBEFORE, STEPDIR, host.Frame(), host.Page(), NULL, NULL);
                // The same event for another step must not touch the notice, even though the page
                // and its control are there.
                h.hook(NEWSETUPHOOK_PAGEBEFORE, STEPLICENSE, host.Frame(), host.Page(), NULL, NULL);
                // The notice needs both a new installation, type "0", and a known earlier folder;
                // the other three combinations keep the marker.
                bool shown = *home && std::string(type) == "0";
                char text[1024] = {};
                GetWindowTextA(notice, text, sizeof text);
                EXPECT_EQ(text, shown ? Text(h.notice) : std::string("template")) << type << " " << home;
            }
        }
    }
}

}  // namespace
