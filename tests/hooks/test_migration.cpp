// The migration of an earlier installation's settings into the new data folder, end to end on
// prepared earlier folders, and the question that leads to it.
#include <gtest/gtest.h>

#include "hooks_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/setupglobals.h"

using namespace hookstest;

namespace {

// Migrates prepared earlier installations and compares the new data folder, the backup and the
// earlier folder file by file. VexMigration builds the old layout and mostly calls MigrateVex6 or
// MigrateVex5 directly, with the hook state filled by hand. Vex6Question goes through the
// data-folder page instead, so the registry, the question box and the migration work together; the
// last test does the same for version 5 in the wizard. The GlobalSCBs value is seeded in SetUp and
// expected to be 0 afterwards, whether or not anything was copied.
const std::string kVex6Settings = std::string(kSettings) + "\\VEX6";
const std::string kVex5Settings = std::string(kSettings) + "\\VEX5";

// The name of a file as the folder spells it; empty when there is none.
std::string NameOnDisk(const std::string& path)
{
    // The Windows search ignores case when matching but returns the name as stored, which is how a
    // test can check the spelling of a renamed file.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return "";
    FindClose(h);
    return found.cFileName;
}

class VexMigration : public HOOKTEST {
protected:
    void SetUp() override
    {
        HOOKTEST::SetUp();
        // A value other than 0, so that ExpectRexxOption proves a write by the hook.
        SetNumber(HKEY_CURRENT_USER, kRexx, "GlobalSCBs", 7);
    }

    // An earlier installation's settings folder S of the single-folder layout.
    void PrepareVersion4(const std::string& s, bool hostsfile)
    {
        // The three paths test the rewriting: one as spelled, one in lower case to show that case
        // is ignored, and one naming the folder itself with nothing after it, which must stay as
        // it is.
        WriteFile(s + "\\Options\\standard.cfg", "[Paths]\r\nPath=\"" + s + "\\Script\"\r\nLogPath=\"" + Lower(s) +
                                                     "\\Logs\"\r\nOther=\"" + s + "\"\r\n");
        WriteFile(s + "\\Options\\Colortable.cfg", "colours");
        // Without this file the migration has to make the hosts file from PHONEBK; the differing
        // section names, [Host] and [Book], show which source was used.
        if (hostsfile) WriteFile(s + "\\Options\\VEXHOSTS.INI", "[Host]\r\nscript=\"" + s + "\\Script\\login.vxs\"\r\n");
        WriteFile(s + "\\PHONEBK", "[Book]\r\nscript=\"" + s + "\\Script\\book.vxs\"\r\n");
        WriteFile(s + "\\Script\\login.vxs", "login");
        WriteFile(s + "\\SSH\\known_hosts", "hosts");
    }

    static std::string Lower(std::string text)
    {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold for letters outside ASCII.
        for (char& ch : text) ch = (char)tolower((unsigned char)ch);
        return text;
    }

    void ExpectRexxOption() { EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, kRexx, "GlobalSCBs"), 0); }
};

TEST_F(VexMigration, Version4SettingsWithBackupColourTableAndPathsRewritten)
{
    const std::string s = Path("Vex4 Work");
    const std::string d = Path("Data");
    PrepareVersion4(s, true);
    // This folder is never created. The settings lie in PrevFiles, so a version-4 migration that
    // read from PrevHome would find nothing.
    gVexHook6.PrevHome = STRING(Path("Vex4").c_str());
    // The trailing backslash is deliberate test input: the paths must still be matched and
    // rewritten correctly.
    gVexHook6.PrevFiles = STRING((s + "\\").c_str());
    gVexHook6.PrevVersion = "V4";
    SETUP::MigrateVex6(gVexHook6, STRING(d.c_str()), TRUE);

    // The earlier folder followed by a backslash becomes %VEXFILES% and a backslash, so the Script
    // and Logs paths change, while Other, which ends right after the folder name, keeps its old
    // value.
    EXPECT_EQ(ReadFile(d + "\\Options\\standard.cfg"),
              "[Paths]\r\nPath=\"%VEXFILES%\\Script\"\r\nLogPath=\"%VEXFILES%\\Logs\"\r\nOther=\"" + s + "\"\r\n");
    EXPECT_EQ(ReadFile(d + "\\Options\\VEXHOSTS.INI"), "[Host]\r\nscript=\"%VEXFILES%\\Script\\login.vxs\"\r\n");
    // The colour table arrives under its new extension, and the old one stays beside it with
    // ".old" added. No file with the plain old name may be left.
    EXPECT_EQ(ReadFile(d + "\\Options\\Colortable.vexini"), "colours");
    EXPECT_EQ(ReadFile(d + "\\Options\\Colortable.cfg.old"), "colours");
    EXPECT_FALSE(Exists(d + "\\Options\\Colortable.cfg"));
    EXPECT_EQ(ReadFile(d + "\\Script\\login.vxs"), "login");
    EXPECT_EQ(ReadFile(d + "\\SSH\\known_hosts"), "hosts");

    const std::string b = d + "\\Previous Version Files (Backup)";
    // The backup is compared with the source and not with the new file, since it has to hold the
    // paths as they were before the rewriting.
    EXPECT_EQ(ReadFile(b + "\\Options\\standard.cfg"), ReadFile(s + "\\Options\\standard.cfg"));
    EXPECT_EQ(ReadFile(b + "\\Options\\Colortable.cfg"), "colours");
    EXPECT_EQ(ReadFile(b + "\\Script\\login.vxs"), "login");
    EXPECT_EQ(ReadFile(b + "\\SSH\\known_hosts"), "hosts");
    EXPECT_NE(ReadFile(s + "\\Options\\standard.cfg").find(s), std::string::npos) << "the earlier folder is untouched";
    ExpectRexxOption();
}

TEST_F(VexMigration, HostDirectoryFallsBackToPhonebkAndVersion3UsesItsProgramFolder)
{
    const std::string s = Path("Vex3");
    const std::string d = Path("Data");
    PrepareVersion4(s, false);
    gVexHook6.PrevHome = STRING(s.c_str());
    // Version 3 has no separate files folder, so the settings have to come from PrevHome.
    gVexHook6.PrevFiles = "";
    gVexHook6.PrevVersion = "V3";
    SETUP::MigrateVex6(gVexHook6, STRING(d.c_str()), TRUE);
    EXPECT_EQ(ReadFile(d + "\\Options\\VEXHOSTS.INI"), "[Book]\r\nscript=\"%VEXFILES%\\Script\\book.vxs\"\r\n");
    EXPECT_EQ(ReadFile(d + "\\Options\\Colortable.vexini"), "colours");
    EXPECT_EQ(ReadFile(d + "\\Script\\login.vxs"), "login");
}

TEST_F(VexMigration, Version5FilesWithoutTheExcludedExtensions)
{
    const std::string p = Path("VEX5 Files");
    const std::string d = Path("Data");
    // The excluded extensions appear in mixed case and in a subfolder. "help.hlp.txt" must be
    // copied, because just the last extension counts.
    for (const char* name : {"a.ini", "b.LOG", "c.Fee", "d.vph", "e.GID", "f.hlp", "sub\\g.txt", "sub\\h.log",
                             "options\\colortable.ini", "options\\standard.cfg", "help.hlp.txt"})
        WriteFile(p + "\\" + name, name);
    gVexHook6.PrevHome = STRING(Path("Vex5").c_str());
    gVexHook6.PrevFiles = STRING(p.c_str());
    gVexHook6.PrevVersion = "V5";
    SETUP::MigrateVex6(gVexHook6, STRING(d.c_str()), TRUE);

    const std::string b = d + "\\VEX Files V5 Backup";
    // The exclusions hold for the backup as well as for the data folder.
    for (const std::string& root : {d, b}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(ReadFile(root + "\\a.ini"), "a.ini");
        EXPECT_EQ(ReadFile(root + "\\sub\\g.txt"), "sub\\g.txt");
        EXPECT_EQ(ReadFile(root + "\\options\\standard.cfg"), "options\\standard.cfg");
        EXPECT_EQ(ReadFile(root + "\\help.hlp.txt"), "help.hlp.txt");
        for (const char* name : {"b.LOG", "c.Fee", "d.vph", "e.GID", "f.hlp", "sub\\h.log"})
            EXPECT_FALSE(Exists(root + "\\" + name)) << name;
    }
    // The path is asked for in lower case and the answer has to be "ColorTable.vexini", so the
    // migration sets the spelling of the new name itself.
    EXPECT_EQ(NameOnDisk(d + "\\options\\colortable.vexini"), "ColorTable.vexini");
    EXPECT_EQ(ReadFile(d + "\\options\\ColorTable.vexini"), "options\\colortable.ini");
    EXPECT_FALSE(Exists(d + "\\options\\colortable.ini"));
    // The renaming applies to the data folder; the backup keeps the version-5 name.
    EXPECT_EQ(ReadFile(b + "\\options\\colortable.ini"), "options\\colortable.ini");
    ExpectRexxOption();
}

TEST_F(VexMigration, NothingIsCopiedIntoAFolderInsideTheEarlierOneOrWithoutYes)
{
    // A target inside the source would make the copy run into its own output, so these rows expect
    // nothing to be copied. "vex4" against "Vex4" shows that the folder comparison ignores case.
    // The last two rows stop for other reasons: the answer and an empty version.
    const struct {
        const char* name;
        const char* version;
        std::string target;
        BOOL answer;
    } cases[] = {
        {"V4 data folder inside the earlier folder", "V4", Path("Vex4\\Data"), TRUE},
        {"V4 data folder is the earlier folder", "V4", Path("vex4"), TRUE},
        {"V5 data folder inside its files", "V5", Path("Vex5 Files\\New"), TRUE},
        {"no", "V4", Path("Data"), FALSE},
        {"no earlier version", "", Path("Data"), TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Both layouts are prepared for every row, so there is something that could be copied
        // whichever version the row names.
        PrepareVersion4(Path("Vex4"), true);
        WriteFile(Path("Vex5 Files\\a.ini"), "a");
        gVexHook6.PrevHome = STRING(Path("Vex4").c_str());
        gVexHook6.PrevFiles = STRING(std::string(c.version) == "V5" ? Path("Vex5 Files").c_str() : "");
        gVexHook6.PrevVersion = c.version;
        SETUP::MigrateVex6(gVexHook6, STRING(c.target.c_str()), c.answer);
        // This name is checked because PrepareVersion4 never writes it. In the row where the
        // target is the earlier folder, the other settings files exist anyway and would prove
        // nothing.
        EXPECT_FALSE(Exists(c.target + "\\Options\\Colortable.vexini"));
        EXPECT_FALSE(Exists(c.target + "\\Previous Version Files (Backup)"));
        EXPECT_FALSE(Exists(c.target + "\\a.ini"));
        EXPECT_FALSE(Exists(c.target + "\\VEX Files V5 Backup"));
        ExpectRexxOption();
    }
}

// The version-6 data-folder page with its skip keys: only the migration question shows.
class Vex6Question : public VexMigration {
protected:
    std::vector<BOXSEEN> RunDataFolderPage(const std::string& custom, int answer)
    {
        Key("IniKey", "VEX6");
        Key("InstallSkipVexDataFolder", "1");
        Key("InstallVexDataFolderType", "4");
        Key("InstallVexCustomDirectory", custom);
        // Reads the earlier installation from the registry, so a test has to write its VEX4 values
        // before calling this function.
        SETUP::NewSetupHookVEX6(NEWSETUPHOOK_CONFIG, 9, NULL, NULL, NULL, &gSetupConfig);
        BOXWATCH boxes({answer});
        PAGEHOST host(IDD_PAGE_DATA_FOLDER);
        EXPECT_EQ(SETUP::VexDataFolderPage6(&host.Wizard, host.Dialog()), WIZARD_NEXT);
        // The question must belong to the wizard's frame, not to the page inside it.
        for (const BOXSEEN& box : boxes.Seen()) EXPECT_EQ(box.Owner, host.Frame());
        return boxes.Seen();
    }
};

TEST_F(Vex6Question, YesCopiesTheVersion4Settings)
{
    PrepareVersion4(Path("Vex4"), true);
    SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX4", "HomePath", Path("Vex4"));
    // WorkPath is needed as well: without it the version stays empty and nothing is asked.
    SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX4", "WorkPath", Path("Vex4"));
    std::vector<BOXSEEN> boxes = RunDataFolderPage(Path("Data"), IDYES);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, Text(IDS_SETUP_TITLE));
    std::string question = Text(IDS_MIGRATE_QUESTION);
    question.replace(question.find("%s"), 2, Path("Vex4"));
    EXPECT_EQ(boxes[0].Text, BoxText(question));
    EXPECT_EQ(ReadFile(Path("Data\\Script\\login.vxs")), "login");
    // A Yes stores 1, in place of the 2 that is left when nothing is migrated.
    EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, kVex6Settings, "SetupForceWorkdir"), 1);
    ExpectRexxOption();
}

TEST_F(Vex6Question, WhenTheQuestionIsAsked)
{
    // The last row shows that question and copy are decided separately. The data folder lies
    // inside the earlier one, so the question is asked and a Yes stores 1, yet no file is copied.
    // In the other rows the number stays 2, either after a No or because no question came up.
    const struct {
        const char* name;
        const char* home;       // VEX4 HomePath
        const char* work;       // VEX4 WorkPath; nullptr: none
        const char* custom;
        int answer;
        size_t questions;
        long long forceworkdir;
    } cases[] = {
        {"no", "Vex4", "Vex4", "Data", IDNO, 1, 2},
        {"version 4 without WorkPath asks nothing", "Vex4", nullptr, "Data", IDYES, 0, 2},
        {"earlier folder without Options", "Empty", "Empty", "Data", IDYES, 0, 2},
        {"earlier folder is the installation directory", "Vex6", "Vex6", "Data", IDYES, 0, 2},
        {"data folder inside the earlier folder", "Vex4", "Vex4", "Vex4\\New", IDYES, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PrepareVersion4(Path("Vex4"), true);
        MakeDir(Path("Empty"));
        // Gives the installation directory an Options folder, so the row that uses it as the
        // earlier folder is refused for being the same folder and not for lacking Options.
        MakeDir(InstallDir + "\\Options");
        SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX4", "HomePath", Path(c.home));
        if (c.work) SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX4", "WorkPath", Path(c.work));
        EXPECT_EQ(RunDataFolderPage(Path(c.custom), c.answer).size(), c.questions);
        EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, kVex6Settings, "SetupForceWorkdir"), c.forceworkdir);
        EXPECT_FALSE(Exists(Path(c.custom) + "\\Script\\login.vxs"));
        ExpectRexxOption();
    }
}

TEST_F(VexMigration, Version5HookCopiesIntoTheUserFilesFolder)
{
    const std::string s = Path("Vex4");
    const std::string d = Path("Files");
    PrepareVersion4(s, true);
    // A second colour table with other contents, in the top folder. Version 5 has to take this
    // one, and the result must read "old colours" and not "colours".
    WriteFile(s + "\\Colortable.cfg", "old colours");
    gVexHook5.PrevHome = STRING(s.c_str());
    SETUP::MigrateVex5(gVexHook5, STRING(d.c_str()), TRUE);

    // Version 5 puts its backup into the earlier folder and not into the new one, and it saves
    // Options alone.
    EXPECT_EQ(ReadFile(s + "\\OptionsV4.bak\\standard.cfg"), ReadFile(s + "\\Options\\standard.cfg"));
    EXPECT_EQ(ReadFile(d + "\\Options\\standard.cfg"),
              "[Paths]\r\nPath=\"%VEXFILES%\\Script\"\r\nLogPath=\"%VEXFILES%\\Logs\"\r\nOther=\"" + s + "\"\r\n");
    EXPECT_EQ(ReadFile(d + "\\Options\\vexhosts.ini"), "[Host]\r\nscript=\"%VEXFILES%\\Script\\login.vxs\"\r\n");
    EXPECT_EQ(ReadFile(d + "\\Options\\Colortable.ini"), "old colours");
    EXPECT_EQ(ReadFile(d + "\\Script\\login.vxs"), "login");
    // Unlike the version-6 migration, this one leaves the SSH folder behind.
    EXPECT_FALSE(Exists(d + "\\SSH"));
    ExpectRexxOption();

    TearDown();
    SetUp();
    // The second pass has no hosts file, so the version-5 hook too must fall back to PHONEBK and
    // rewrite the paths in it.
    PrepareVersion4(s, false);
    gVexHook5.PrevHome = STRING(s.c_str());
    SETUP::MigrateVex5(gVexHook5, STRING(d.c_str()), TRUE);
    EXPECT_EQ(ReadFile(d + "\\Options\\VEXHOSTS.INI"), "[Book]\r\nscript=\"%VEXFILES%\\Script\\book.vxs\"\r\n");

    TearDown();
    SetUp();
    PrepareVersion4(s, true);
    gVexHook5.PrevHome = STRING(s.c_str());
    SETUP::MigrateVex5(gVexHook5, STRING(d.c_str()), FALSE);
    EXPECT_FALSE(Exists(d + "\\Options"));
    // After a No the earlier folder has to stay as it was, so not even the backup may be made.
    EXPECT_FALSE(Exists(s + "\\OptionsV4.bak"));
    ExpectRexxOption();
}

// The version-5 data-folder page in the wizard, with the migration question answered.
TEST_F(VexMigration, Version5QuestionNeedsScriptAndOptions)
{
    for (bool script : {true, false}) {
        SCOPED_TRACE(script ? "with Script" : "without Script");
        TearDown();
        SetUp();
        PrepareVersion4(Path("Vex4"), true);
        // Options is still there in this pass, so the Script folder is what decides whether the
        // question comes up.
        if (!script) DeleteTree(Path("Vex4\\Script"));
        SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX4", "HomePath", Path("Vex4"));
        Key("IniKey", "VEX5");
        SETUP::NewSetupHookVEX5(NEWSETUPHOOK_CONFIG, 9, NULL, NULL, NULL, &gSetupConfig);
        // In version 5 the custom folder is type 5, matching button 405; in version 6 it is type
        // 4.
        gVexHook5.DataFolderType = "5";
        gVexHook5.CustomFolder = STRING(Path("Files").c_str());

        SETUPSTEP table[STEPMAX];
        BuildHookTable(SETUP::NewSetupHookVEX5, table);
        PAGEHOST host;
        BOXWATCH boxes({IDYES});
        WIZARDSCRIPT run(host.Wizard, [](WIZARDSCRIPT& s) {
            if (!s.Page(IDS_DATA_FOLDER_TITLE)) return;
            s.Click(IDC_WIZARD_NEXT);
            if (!s.Page(IDS_ADV_TITLE)) return;
            s.Click(IDC_WIZARD_NEXT);
            if (!s.Page(IDS_FINISH_TITLE)) return;
            s.Click(IDC_WIZARD_CANCEL);
        });
        // Starts at entry 6, the data-folder page, and so passes over the usage page, which has no
        // part in the question.
        EXPECT_EQ(run.Run(&table[6], STEPFINISH), 1) << Describe(run.Failures);
        EXPECT_EQ(boxes.Seen().size(), script ? 1u : 0u);
        EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, kVex5Settings, "SetupForceWorkdir"), script ? 1 : 2);
        // The backup in the earlier folder and the copied settings must appear together or not at
        // all, depending on whether the question was asked.
        EXPECT_EQ(IsDir(Path("Vex4\\OptionsV4.bak")), script);
        EXPECT_EQ(Exists(Path("Files\\Options\\standard.cfg")), script);
        ExpectRexxOption();
    }
}

}  // namespace
