// The copy worker against stand-in wizard windows: archives, loose files, file types, the
// uninstall record, hooks, the service stand-in and the end of the step.
#include <windows.h>

#include "copy_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/install.h"
#include "setup/installreport.h"
#include "setup/outcome.h"
#include "setup/setupglobals.h"
#include "setup/uninstall.h"

using namespace copytest;

namespace {

typedef std::map<std::string, std::string> VALUES;
typedef std::vector<std::string> LINES;

std::string Bytes(size_t n, char c) { return std::string(n, c); }

// Converts UTF-8 to UTF-16 in two calls, the first of which only measures. The length is passed
// explicitly, so no terminating null is counted. Slashes become backslashes, which lets an archive
// name such as "dir/a.txt" be appended to a Windows path.
std::wstring Wide(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), NULL, 0);
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), &out[0], n);
    for (wchar_t& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

// True for files and folders alike. The wide call is needed for names that the ANSI code page
// cannot express.
bool ExistsW(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Adds the expected texts of the service calls and the failure question to the fixture, and a way
// to start over with unused windows inside a test.
class ActualCopy : public CopyTest {
protected:
    // Builds one expected line of ServiceCalls(). The working directory is the target and the
    // title is fixed, so the tests vary the argument and the exit code only.
    std::string Service(const char* args, int exitcode) const
    {
        return std::string("args=") + args + "\tcwd=" + Target + "\ttitle=Quendal Service-Control\texit=" +
               std::to_string(exitcode);
    }
    // Fills the question's text the way the worker's box should show it; 5 and 8 are the lengths
    // of "$FILE" and "$PROGRAM". A text without one of them makes replace throw, as find then
    // returns npos. Boxes must go through Squash too before they are compared.
    std::string Question(const std::string& file, const std::string& program) const
    {
        std::string text = Text(IDS_EXTRACT_FAILED_QUESTION);
        text.replace(text.find("$FILE"), 5, file);
        text.replace(text.find("$PROGRAM"), 8, program);
        return Squash(text);
    }
    // Replaces the windows together with their recorders, so positions, focus requests and presses
    // of an earlier run do not count in the next one.
    void NewWindows()
    {
        delete Windows;
        Windows = new COPYWINDOWS();
    }
};

// The local date as the record writes it, "yyyymmdd".
std::string Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16];
    wsprintfA(date, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    return date;
}

// The full path of a plain installation: files, progress, report, record, hooks and the final
// state of the buttons.
TEST_F(ActualCopy, InstallsTheProductArchiveAndWritesTheRecord)
{
    // The sizes 10, 30 and 60 add up to 100, so the bar's positions are the running sums: 10, 40
    // and 100. The second 100 is set at the end of the step.
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil",
                        {{"a.txt", Bytes(10, 'a')}, {"sub\\b.txt", Bytes(30, 'b')}, {"c.txt", Bytes(60, 'c')}}));
    Config("IniKey", IniKey);
    Config("StartmenuName", "Copy Product");
    Config("AppName", "CopyProd");
    Config("AppVersion", "1.2");
    Config("UninstallIcon", "prog.ico");
    Config("ProtectedFiles", "*.ini;settings|keep.dat");
    // This value comes back as the last field of hook event 7 below; event 8 has 0 there.
    gInstallType = "2";

    ASSERT_TRUE(RunCopy());

    EXPECT_EQ(Windows->Positions, (std::vector<int>{10, 40, 100, 100}));
    EXPECT_EQ(ReadFileBytes(Target + "\\a.txt"), Bytes(10, 'a'));
    EXPECT_EQ(ReadFileBytes(Target + "\\sub\\b.txt"), Bytes(30, 'b'));
    EXPECT_EQ(ReadFileBytes(Target + "\\c.txt"), Bytes(60, 'c'));
    // The installation's report in the product folder carries the record's id and what was
    // written; the id is new with every installation.
    VALUES record = Record();
    // The id cannot be predicted, so it is checked for its length and against the report, then
    // erased from the map before the complete comparison.
    std::string id = record["InstallationId"];
    EXPECT_EQ(id.size(), 32u);
    INSTALLREPORT report;
    ASSERT_TRUE(report.Read(Target.c_str()));
    EXPECT_EQ(std::string(report.Id.Printable()), id);
    ASSERT_EQ(report.Files.size(), 3u);
    EXPECT_EQ(std::string(report.Files[1].Name.Printable()), "sub\\b.txt");
    EXPECT_EQ(report.Files[1].Size, 30);
    // Entry 1 is sub\b.txt, so the size and the checksum belong to its thirty "b" characters.
    EXPECT_EQ(report.Files[1].Crc, 0x3CBABCAEu);
    for (const INSTALLEDFILE& file : report.Files)
        EXPECT_EQ(INSTALLREPORT::Check(Target.c_str(), file), INSTALLED_INTACT) << file.Name.Printable();
    record.erase("InstallationId");
    // The whole map is compared, so an additional value in the record fails the test as well.
    // "<type 4>" stands for a REG_DWORD, of which only presence and type are checked here. The
    // archive's "sub\b.txt" is recorded with a slash, and "|" separates the names.
    EXPECT_EQ(record, (VALUES{
                            {"DisplayName", "Copy Product"},
                            {"DisplayVersion", "1.2"},
                            {"DisplayIcon", Target + "\\prog.ico"},
                            {"Publisher", "Quendal"},
                            {"URLInfoAbout", "https://www.quendal.example/"},
                            {"AppName", "CopyProd"},
                            {"Version", "1.2"},
                            {"Language", "<type 4>"},
                            {"UninstallString", "\"" + Target + "\\Setup.exe\" -remove \"" + IniKey + "\""},
                            {"UninstallFiles", "a.txt|sub/b.txt|c.txt"},
                            {"UninstallPath", Target},
                            {"UninstallRootClasses", ""},
                            {"UninstallProtect", "*.ini;settings|keep.dat"},
                            {"QuietUninstallString", "\"" + Target + "\\Setup.exe\" -remove \"" + IniKey +
                                                         "\" /VERYSILENT /SUPPRESSMSGBOXES"},
                            {"InstallLocation", Target},
                            {"InstallDate", Today()},
                            {"EstimatedSize", "<type 4>"},
                            {"NoModify", "<type 4>"},
                            {"NoRepair", "<type 4>"},
                        }));
    // The size is read and written by RegGetValueA: it must hold the buffer's size before the
    // call.
    DWORD language = 0, size = sizeof language;
    std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + IniKey;
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), "Language", RRF_RT_REG_DWORD, NULL, &language, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(language, 0x0409u);
    // Event 7 goes to the new hook alone, before the copy. Event 8 goes first to the old hook,
    // with the target as its text, and then to the new one.
    EXPECT_EQ(gHookCalls, (LINES{"new 7 0 wizard progress null 2", "setup 8 " + Target,
                                 "new 8 0 wizard progress null 0"}));

    // The completion display: Next usable, default and focused; Back stays as the page left it.
    EXPECT_EQ(Windows->Status(), Text(IDS_COPY_DONE));
    EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_NEXT));
    EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_CANCEL));
    EXPECT_FALSE(Windows->Enabled(IDC_WIZARD_BACK));
    EXPECT_TRUE(Windows->IsDefault(IDC_WIZARD_NEXT));
    EXPECT_EQ(Windows->FocusRequests, (std::vector<int>{IDC_WIZARD_NEXT}));
    // The focus itself is there while the wizard is the active window of its thread; another
    // test's window in front takes it away from the whole window.
    if (GetActiveWindow() == GetParent(Windows->Button(IDC_WIZARD_NEXT))) {
        EXPECT_EQ(GetFocus(), Windows->Button(IDC_WIZARD_NEXT));
    }
    EXPECT_EQ(Windows->NextPressed, 0);
    EXPECT_TRUE(Boxes.empty());
}

// The leading "./" must vanish from every name, and the entry "./" itself, being the target
// folder, must not reach the record. The folder "sub" is recorded with its slash ahead of its
// file.
TEST_F(ActualCopy, ArchiveOfTheCurrentDirectoryInstallsCompletely)
{
    // As tar.exe and bsdtar write it when packing ".".
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"./", ""}, {"./a.txt", "a"}, {"./sub/", ""}, {"./sub/b.txt", "b"}}));
    Config("IniKey", IniKey);
    ASSERT_TRUE(RunCopy());
    EXPECT_EQ(ReadFileBytes(Target + "\\a.txt"), "a");
    EXPECT_EQ(ReadFileBytes(Target + "\\sub\\b.txt"), "b");
    EXPECT_EQ(Record()["UninstallFiles"], "a.txt|sub/|sub/b.txt");
    EXPECT_TRUE(Boxes.empty());
}

// Takes names that no single ANSI code page can hold through archive, disk, record and removal. A
// conversion that loses characters anywhere on the way would leave a file behind or delete the
// wrong one.
TEST_F(ActualCopy, NamesOutsideTheCodePageAreInstalledRecordedAndRemovedExactly)
{
    // The names are UTF-8 bytes. The emoji takes two UTF-16 units, so it also covers code that
    // treats one unit as one character.
    const std::vector<std::string> names = {
        "\xCE\xA9mega.txt",                                        // Greek capital omega
        "\xD0\x9A\xD0\xB8\xD1\x80/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt",  // Cyrillic folder and file
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",                     // Japanese
        "\xF0\x9F\x98\x80 smile.txt",                               // emoji, beyond the basic plane
        "plain.txt",
    };
    std::vector<ZIPITEM> items;
    for (const std::string& name : names) items.push_back({name, "content of " + name});
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", items));
    Config("IniKey", IniKey);
    ASSERT_TRUE(RunCopy());
    const std::wstring target = Wide(Target);
    for (const std::string& name : names) EXPECT_TRUE(ExistsW(target + L"\\" + Wide(name))) << name;
    // The user's own file, which a "?" in place of the omega would match as a pattern.
    const std::wstring mine = target + L"\\Xmega.txt";
    // CREATE_NEW fails if the file exists, which also shows that the installation did not create a
    // file of this name itself.
    HANDLE file = CreateFileW(mine.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "mine", 4, &written, NULL);
    CloseHandle(file);

    // The record holds the real names, read back wide.
    wchar_t recorded[1024] = L"";
    // RegGetValueW counts bytes, not characters, hence sizeof of the whole array.
    DWORD size = sizeof recorded;
    std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Wide(IniKey);
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"UninstallFiles", RRF_RT_REG_SZ, NULL, recorded, &size),
              ERROR_SUCCESS);
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : "|") + name;
    std::wstring expected = Wide(joined);
    // Wide has turned the slashes into backslashes, but the record keeps slashes, so they are
    // turned back before the comparison.
    for (wchar_t& c : expected)
        if (c == L'\\') c = L'/';
    EXPECT_EQ(std::wstring(recorded), expected);

    // The removal takes the record's key, the folder and the choice about the user's data from
    // these globals, so they must be set before RemoveWindows is called.
    gRemoveKey = IniKey.c_str();
    gUninstallPath = Target.c_str();
    gRemovalOption = "0";
    // Runs directly on this thread and without windows, unlike the copy, which RunCopy puts on a
    // thread of its own.
    SETUP::RemoveWindows(NULL, NULL, NULL);
    for (const std::string& name : names) EXPECT_FALSE(ExistsW(target + L"\\" + Wide(name))) << name;
    EXPECT_EQ(ReadFileBytes(Target + "\\Xmega.txt"), "mine");
    // Keeping the data keeps the folders; the Cyrillic one is left empty.
    EXPECT_TRUE(RemoveDirectoryW((target + L"\\" + Wide("\xD0\x9A\xD0\xB8\xD1\x80")).c_str()));
}

// A path of 300 characters is beyond the classic MAX_PATH of 260, so plain file calls would fail
// on it both when installing and when removing.
TEST_F(ActualCopy, TargetPathOfThreeHundredCharactersIsInstalledAndRemoved)
{
    std::string entry = std::string(60, 'p') + "/" + std::string(60, 'q') + "/";
    // Guards the unsigned subtraction below and leaves at least two characters for the file name
    // before ".txt".
    ASSERT_LT(Target.size() + 1 + entry.size() + 5, 300u) << Target;
    // The two folders with their slashes take 122 characters. With a target of 100, the path so
    // far has 100 + 1 + 122 = 223 characters and 77 remain: 73 times "f" and ".txt".
    const size_t rest = 300 - (Target.size() + 1 + entry.size());
    entry += std::string(rest - 4, 'f') + ".txt";
    const std::string path = Target + "\\" + entry;
    ASSERT_EQ(path.size(), 300u);
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{entry, "deep"}, {"near.txt", "near"}}));
    Config("IniKey", IniKey);
    ASSERT_TRUE(RunCopy());
    std::wstring literal = L"\\\\?\\" + Wide(path);
    EXPECT_TRUE(ExistsW(literal));
    EXPECT_TRUE(Boxes.empty());

    gRemoveKey = IniKey.c_str();
    gUninstallPath = Target.c_str();
    gRemovalOption = "0";
    SETUP::RemoveWindows(NULL, NULL, NULL);
    EXPECT_FALSE(ExistsW(literal));
    EXPECT_FALSE(Exists(Target + "\\near.txt"));
}

// A protected file is kept only if it exists already and comes from "setup.fil". The pattern also
// has to match in subfolders and without regard to case, as sub/deep.INI shows.
TEST_F(ActualCopy, ProtectionKeepsExistingFilesOfTheProductArchiveOnly)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"conf.ini", "new-1"}, {"app.txt", "app-1"},
                                               {"sub/deep.INI", "new-2"}, {"fresh.ini", "new-3"}}));
    ASSERT_TRUE(MakeZip(Dist + "\\custom.fil", {{"extra.ini", "custom"}, {"more.txt", "more"}}));
    ASSERT_TRUE(CreateDirectoryA((Target + "\\sub").c_str(), NULL));
    // These three exist before the run; fresh.ini does not, so it must be installed although it
    // matches the pattern.
    for (const char* name : {"conf.ini", "sub\\deep.INI", "extra.ini"})
        ASSERT_TRUE(WriteFileBytes(Target + "\\" + name, "old"));
    Config("IniKey", IniKey);
    Config("ProtectedFiles", "*.ini;kept for the user");

    ASSERT_TRUE(RunCopy());

    EXPECT_EQ(ReadFileBytes(Target + "\\conf.ini"), "old");
    EXPECT_EQ(ReadFileBytes(Target + "\\sub\\deep.INI"), "old");
    EXPECT_EQ(ReadFileBytes(Target + "\\fresh.ini"), "new-3");
    EXPECT_EQ(ReadFileBytes(Target + "\\app.txt"), "app-1");
    // "custom.fil" has neither protection nor questions.
    EXPECT_EQ(ReadFileBytes(Target + "\\extra.ini"), "custom");
    EXPECT_EQ(ReadFileBytes(Target + "\\more.txt"), "more");
    // The files that were kept are recorded like the others, in archive order, and those of
    // "custom.fil" follow.
    EXPECT_EQ(Record()["UninstallFiles"], "conf.ini|app.txt|sub/deep.INI|fresh.ini|extra.ini|more.txt");
    // Only "setup.fil" moves the bar.
    EXPECT_EQ(Windows->Positions, (std::vector<int>{25, 50, 75, 100, 100}));
}

// An entry whose last name part is dummy.tmp, in any case, creates its folder but no file and no
// record entry. The whole name has to match: dummy.tmp.txt is an ordinary file.
TEST_F(ActualCopy, PlaceholdersLeaveTheirDirectoriesOnly)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"data/dummy.tmp", ""}, {"LOGS/Old/DUMMY.TMP", ""},
                                               {"x.txt", "x"}, {"dummy.tmp.txt", "y"}}));
    Config("IniKey", IniKey);

    ASSERT_TRUE(RunCopy());

    EXPECT_TRUE(IsDirectory(Target + "\\data"));
    EXPECT_TRUE(IsDirectory(Target + "\\LOGS\\Old"));
    EXPECT_FALSE(Exists(Target + "\\data\\dummy.tmp"));
    EXPECT_FALSE(Exists(Target + "\\LOGS\\Old\\DUMMY.TMP"));
    EXPECT_EQ(ReadFileBytes(Target + "\\dummy.tmp.txt"), "y");
    EXPECT_EQ(Record()["UninstallFiles"], "x.txt|dummy.tmp.txt");
}

// Each entry of FileTypes has the form extension;class=description;program;icon with an optional
// edit part, and "|" separates the entries. An entry that lacks its description, icon or class
// must leave no key at all.
TEST_F(ActualCopy, RegistersCompleteFileTypesOnly)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "a"}}));
    struct TYPE {
        std::string Extension, Class;
    };
    TYPE alpha{TypeName(".a"), TypeName("A")}, beta{TypeName(".b"), TypeName("B")},
        nodescription{TypeName(".c"), TypeName("C")}, noicon{TypeName(".d"), TypeName("D")},
        equals{TypeName(".e"), TypeName("E")}, noclass{TypeName(".f"), TypeName("F")};
    // The list covers the edge cases of the format: blanks around an entry, {textedit} inside
    // other text and in different case, {NULL} in place of a program, an empty entry from "||",
    // and a second "=" that belongs to the description.
    std::string list =
        " \t" + alpha.Extension + ";" + alpha.Class + "=Alpha document;bin\\alpha.exe \"%1\";icons\\a.ico;x{textedit}y \t|" +
        beta.Extension + ";" + beta.Class + "=Beta;{NULL};b.ico;{TextEdit}|" +
        nodescription.Extension + ";" + nodescription.Class + "=;c.exe;c.ico|" +
        noicon.Extension + ";" + noicon.Class + "=Delta;d.exe;;{textedit}||" +
        noclass.Extension + ";=Foxtrot;f.exe;f.ico|" +
        equals.Extension + ";" + equals.Class + "=E=mc2;e.exe;e.ico";
    Config("IniKey", IniKey);
    Config("FileTypes", list);
    // The odd ending checks two things: paths built from the folder get exactly one backslash,
    // while UninstallPath records the folder as it was given.
    gInstallDir = (Target + "\\/").c_str();

    ASSERT_TRUE(RunCopy());

    const std::string dir = Target + "\\";
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, alpha.Extension), alpha.Class);
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, alpha.Class), "Alpha document");
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, alpha.Class + "\\DefaultIcon"), dir + "icons\\a.ico");
    // The program gets the target in front and its own quotes, and its arguments follow unchanged.
    // Without arguments, as for e.exe below, only the quoted path remains.
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, alpha.Class + "\\Shell\\open\\command"), "\"" + dir + "bin\\alpha.exe\" \"%1\"");
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, alpha.Class + "\\Shell\\edit\\command"), "notepad %1");

    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, beta.Extension), beta.Class);
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, beta.Class + "\\DefaultIcon"), dir + "b.ico");
    // {NULL} registers the type and its icon without an open command; the edit command is left out
    // too, although this entry asks for {TextEdit}.
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, beta.Class + "\\Shell\\open"));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, beta.Class + "\\Shell\\edit"));

    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, equals.Class), "E=mc2");
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, equals.Class + "\\Shell\\open\\command"), "\"" + dir + "e.exe\"");
    for (const TYPE& skipped : {nodescription, noicon, noclass}) {
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, skipped.Extension)) << skipped.Extension;
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, skipped.Class)) << skipped.Class;
    }
    // Extension and class are listed in pairs, in the order of the setting, and the skipped types
    // do not appear.
    EXPECT_EQ(Record()["UninstallRootClasses"], alpha.Extension + "|" + alpha.Class + "|" + beta.Extension + "|" +
                                                    beta.Class + "|" + equals.Extension + "|" + equals.Class);
    EXPECT_EQ(Record()["UninstallPath"], Target + "\\/");
}

// Separates values that are written empty from values that are not written at all, case by case.
TEST_F(ActualCopy, RecordValuesFollowTheSettings)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "a"}}));
    struct CASE {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Settings;
        VALUES Expected;    // values besides the fixed ones; "<absent>" must not be written
    };
    // A firewall list that is set but empty is recorded as empty, while a missing one leaves no
    // value. The mail address is recorded only when a server follows its semicolon. Without
    // UninstallIcon, DisplayIcon is just the folder with its backslash.
    const CASE cases[] = {
        {"missing product values are empty",
         {},
         {{"DisplayName", ""}, {"DisplayVersion", ""}, {"AppName", ""}, {"Version", ""},
          {"DisplayIcon", Target + "\\"}, {"UninstallProtect", ""},
          {"UninstallFirewall", "<absent>"}, {"UninstallEmail", "<absent>"}}},
        {"mail without server, empty firewall list",
         {{"UninstallEmail", "feedback@quendal.example"}, {"AddToFirewall", ""}},
         {{"UninstallFirewall", ""}, {"UninstallEmail", "<absent>"}}},
        {"mail with server, firewall list",
         {{"UninstallEmail", "feedback@quendal.example;mail.quendal.example"},
          {"AddToFirewall", "prog.exe;Program|tool.exe;Tool"}},
         {{"UninstallFirewall", "prog.exe;Program|tool.exe;Tool"},
          {"UninstallEmail", "feedback@quendal.example;mail.quendal.example"}}},
    };
    for (const CASE& c : cases) {
        // Every case starts without a record and with an empty configuration, or values of the
        // previous case would remain. IniKey has to be set again because the new HASH has dropped
        // it.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, RecordKey().c_str());
        gSetupConfig = HASH();
        Config("IniKey", IniKey);
        for (const auto& setting : c.Settings)
            Config(setting.first, setting.second);

        ASSERT_TRUE(RunCopy()) << c.Name;

        VALUES record = Record();
        EXPECT_EQ(record["UninstallFiles"], "a.txt") << c.Name;
        for (const auto& expected : c.Expected) {
            // Absence is tested with count, because operator[] would insert an empty string and
            // make a missing value look like an empty one.
            if (expected.second == "<absent>")
                EXPECT_EQ(record.count(expected.first), 0u) << c.Name << ": " << expected.first;
            else
                EXPECT_EQ(record[expected.first], expected.second) << c.Name << ": " << expected.first;
        }
    }
}

// The record is the only thing that depends on IniKey; hooks and service calls happen as usual.
TEST_F(ActualCopy, WithoutIniKeyNoRecordButHooksAndService)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "a"}}));
    InstallService("*=0\n");

    ASSERT_TRUE(RunCopy());

    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, RecordKey()));
    // An empty key name would lead to the parent key itself, so the test also checks that no
    // record value has landed there.
    VALUES parent = RegValues(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    EXPECT_EQ(parent.count("UninstallFiles"), 0u);
    EXPECT_EQ(gHookCalls, (LINES{"new 7 0 wizard progress null 0", "setup 8 " + Target,
                                 "new 8 0 wizard progress null 0"}));
    EXPECT_EQ(ServiceCalls(), (LINES{Service("/STOP", 0), Service("/START", 0)}));
}

TEST_F(ActualCopy, ServiceIsStartedAgainOnlyWhenItWasStopped)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "a"}}));
    InstallService("/STOP=3\n/START=0\n");
    Config("IniKey", IniKey);

    ASSERT_TRUE(RunCopy());

    EXPECT_EQ(ServiceCalls(), (LINES{Service("/STOP", 3)}));
    EXPECT_EQ(Record()["UninstallFiles"], "a.txt");
}

// With NoCopyComplete=1 the step moves on without showing its completion. With
// InstallSkipCopyComplete=1 it shows the completion first and then presses Next. "0" and "x" both
// leave the wizard waiting for the user.
TEST_F(ActualCopy, EndOfTheStepFollowsTheCompletionSettings)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "a"}}));
    struct CASE {
        const char* NoCopyComplete;
        const char* SkipCopyComplete;
        int NextPressed;
        bool Completed;     // status 2911, Next made default and focused
    };
    for (CASE c : {CASE{"1", nullptr, 1, false}, CASE{nullptr, "1", 1, true}, CASE{"0", "0", 0, true},
                   CASE{"x", nullptr, 0, true}}) {
        std::string name = std::string("NoCopyComplete=") + (c.NoCopyComplete ? c.NoCopyComplete : "-") +
                           " InstallSkipCopyComplete=" + (c.SkipCopyComplete ? c.SkipCopyComplete : "-");
        // NextPressed and FocusRequests add up over the life of the windows, so each case needs
        // new ones.
        NewWindows();
        gSetupConfig = HASH();
        if (c.NoCopyComplete)
            Config("NoCopyComplete", c.NoCopyComplete);
        if (c.SkipCopyComplete)
            Config("InstallSkipCopyComplete", c.SkipCopyComplete);

        ASSERT_TRUE(RunCopy()) << name;

        EXPECT_EQ(Windows->NextPressed, c.NextPressed) << name;
        EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_NEXT)) << name;
        EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_CANCEL)) << name;
        // When the completion is not shown, the status still has the text of the running copy,
        // although Next and Cancel are enabled.
        EXPECT_EQ(Windows->Status(), Text(c.Completed ? IDS_COPY_DONE : IDS_COPY_RUNNING)) << name;
        EXPECT_EQ(Windows->IsDefault(IDC_WIZARD_NEXT), c.Completed) << name;
        EXPECT_EQ(Windows->FocusRequests.size(), c.Completed ? 1u : 0u) << name;
    }
}

// Yes repeats the failed entry as often as the user gives it. The entries before it are not lost,
// and the repeated one appears once in the record.
TEST_F(ActualCopy, YesAfterAFailureTriesTheEntryAgain)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"first.txt", "1"}, {"blocked.dll", "new"}}));
    // A folder in the file's place fails every write until it is gone.
    ASSERT_TRUE(CreateDirectoryA((Target + "\\blocked.dll").c_str(), NULL));
    Config("IniKey", IniKey);
    Config("AppName", "CopyProd");

    int asked = 0;
    // The first answer leaves the folder in place, so the second attempt fails and asks again. The
    // second answer removes it first, and the third attempt succeeds: two boxes in all.
    ASSERT_TRUE(RunCopy([&](const std::string&) {
        if (++asked == 2)
            RemoveDirectoryA((Target + "\\blocked.dll").c_str());
        return IDYES;
    }));

    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Squash(Boxes[0]), Question("blocked.dll", "CopyProd"));
    EXPECT_EQ(ReadFileBytes(Target + "\\blocked.dll"), "new");
    EXPECT_EQ(Record()["UninstallFiles"], "first.txt|blocked.dll");
    EXPECT_EQ(Windows->Status(), Text(IDS_COPY_DONE));
}

// No must bring back the state before the run: contents, attributes, folders, record and file
// types. The failure comes third of four entries, so there is an overwritten file and a new folder
// to undo, and the later sources must not be touched at all.
TEST_F(ActualCopy, NoAfterAFailureUndoesTheUpdate)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"first.txt", "1111111111"}, {"sub/new.txt", "2222222222"},
                                               {"blocked.dll", "3333333333"}, {"last.txt", "4444444444"}}));
    ASSERT_TRUE(MakeZip(Dist + "\\custom.fil", {{"custom.txt", "c"}}));
    ASSERT_TRUE(WriteFileBytes(Dist + "\\readme.txt", "readme"));
    // The earlier version: its files, its record and its file type.
    ASSERT_TRUE(WriteFileBytes(Target + "\\first.txt", "old first"));
    // Read-only makes the file harder to replace and gives the undo an attribute to restore. The
    // attributes are read back because the file system may add others.
    ASSERT_TRUE(SetFileAttributesA((Target + "\\first.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD attributes = GetFileAttributesA((Target + "\\first.txt").c_str());
    ASSERT_TRUE(CreateDirectoryA((Target + "\\blocked.dll").c_str(), NULL));
    InstallService("*=0\n");
    HKEY earlier;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, RecordKey().c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                              &earlier, NULL),
              ERROR_SUCCESS);
    // "C:\Earlier" has 10 characters, and the terminating null makes 11.
    RegSetValueExA(earlier, "UninstallPath", 0, REG_SZ, (const BYTE*)"C:\\Earlier", 11);
    RegCloseKey(earlier);
    std::string type = TypeName(".abort");
    Config("IniKey", IniKey);
    Config("AppName", "CopyProd");
    Config("CopyToDest", "readme.txt");
    Config("FileTypes", type + ";" + TypeName("Abort") + "=Abort;a.exe;a.ico");

    // The function answers both boxes: the question about blocked.dll and then the message that
    // the update was undone.
    ASSERT_TRUE(RunCopy([](const std::string&) { return IDNO; }));

    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Squash(Boxes[0]), Question("blocked.dll", "CopyProd"));
    const std::string undone = Squash(SETUP::FillPlaceholders(Text(IDS_COPY_UNDONE).c_str(), "$PROGRAM",
                                                              STRING("CopyProd"), "$FILE", STRING("")).Printable());
    EXPECT_EQ(Squash(Boxes[1]), undone);
    // The earlier record has to be there with its single value, without anything from the failed
    // version.
    EXPECT_EQ(Record(), (VALUES{{"UninstallPath", "C:\\Earlier"}}));
    // The service was stopped for the copy, so it is started again even though the copy failed.
    // Event 8 of the hooks, in contrast, is left out.
    EXPECT_EQ(ServiceCalls(), (LINES{Service("/STOP", 0), Service("/START", 0)}));
    EXPECT_EQ(gHookCalls, (LINES{"new 7 0 wizard progress null 0"}));
    EXPECT_EQ(ReadFileBytes(Target + "\\first.txt"), "old first");
    EXPECT_EQ(GetFileAttributesA((Target + "\\first.txt").c_str()), attributes);
    EXPECT_TRUE(IsDirectory(Target + "\\blocked.dll"));
    EXPECT_FALSE(Exists(Target + "\\sub"));
    EXPECT_FALSE(Exists(Target + "\\last.txt"));
    EXPECT_FALSE(Exists(Target + "\\custom.txt"));
    EXPECT_FALSE(Exists(Target + "\\readme.txt"));
    // The complete listing also reveals files that the undo itself might leave behind, such as
    // saved copies.
    EXPECT_EQ(Listing(Target), (LINES{"blocked.dll", "first.txt", "service.exe"}));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, type));
    EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_FAILED);

    // After a failure the user can go back or cancel but not continue, the reverse of Back and
    // Next after a success.
    EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_BACK));
    EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_CANCEL));
    EXPECT_FALSE(Windows->Enabled(IDC_WIZARD_NEXT));
    EXPECT_EQ(Windows->NextPressed, 0);
    EXPECT_TRUE(Windows->FocusRequests.empty());
    EXPECT_EQ(Squash(Windows->Status()), undone);
}

// Both entries have no bytes, so the total that the percentage is based on is 0. The assertion is
// written to the log in the current directory, and the installation still completes, with its
// record.
TEST_F(ActualCopy, ArchiveWithoutBytesRaisesTheAssertion)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"empty.txt", ""}, {"folder/", ""}}));
    Config("IniKey", IniKey);

    ASSERT_TRUE(RunCopy());

    std::string log = ReadFileBytes(Dist + "\\assert.log");
    EXPECT_NE(log.find("Condition: total>0"), std::string::npos) << log;
    EXPECT_NE(log.find("Location : install.cpp"), std::string::npos) << log;
    // The bar moves once for the entries and is set once more when the step ends.
    EXPECT_EQ(Windows->Positions, (std::vector<int>{100, 100}));
    EXPECT_EQ(ReadFileBytes(Target + "\\empty.txt"), "");
    EXPECT_TRUE(IsDirectory(Target + "\\folder"));
    EXPECT_EQ(Record()["UninstallFiles"], "empty.txt|folder/");
}

// CopyToDest takes names relative to the distribution folder. Empty parts and missing files are
// passed over without stopping the step, and absolute names or names that lead out of the folder
// are not copied.
TEST_F(ActualCopy, LooseFilesAreCopiedBelowTheTargetOnly)
{
    // The archive brings the folder docs into the target, where docs/guide.txt is copied
    // afterwards.
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"docs/", ""}, {"a.txt", "a"}}));
    ASSERT_TRUE(CreateDirectoryA((Dist + "\\docs").c_str(), NULL));
    ASSERT_TRUE(WriteFileBytes(Dist + "\\readme.txt", "readme"));
    ASSERT_TRUE(SetFileAttributesA((Dist + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileBytes(Dist + "\\docs\\guide.txt", "guide"));
    ASSERT_TRUE(WriteFileBytes(Dist + "\\absolute.txt", "absolute"));
    ASSERT_TRUE(WriteFileBytes(Root + "\\outside.txt", "outside"));
    ASSERT_TRUE(WriteFileBytes(Target + "\\readme.txt", "old readme"));
    // The old copy is read-only, and so is the source. It must be replaced nevertheless, and the
    // new file must not inherit the attribute.
    ASSERT_TRUE(SetFileAttributesA((Target + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    Config("CopyToDest", "readme.txt||docs/guide.txt|" + Dist + "\\absolute.txt|..\\outside.txt|"
                         "docs\\..\\..\\outside.txt|missing.txt|");

    ASSERT_TRUE(RunCopy());

    EXPECT_EQ(ReadFileBytes(Target + "\\readme.txt"), "readme");
    EXPECT_EQ(GetFileAttributesA((Target + "\\readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadFileBytes(Target + "\\docs\\guide.txt"), "guide");
    EXPECT_EQ(ReadFileBytes(Dist + "\\absolute.txt"), "absolute");
    // This is where "..\outside.txt" would end up if it were simply appended to the target. The
    // longer "docs\..\..\outside.txt" leads to the same place once docs is cancelled out.
    EXPECT_FALSE(Exists(Root + "\\Program Files\\outside.txt"));
    EXPECT_FALSE(Exists(Target + "\\outside.txt"));
    EXPECT_FALSE(Exists(Target + "\\missing.txt"));
    EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_NEXT));
}

// With the distribution folder as the target, source and destination are one file. Opening the
// destination for writing first would empty it before it is read.
TEST_F(ActualCopy, LooseFileOntoItselfIsLeftAlone)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "a"}}));
    ASSERT_TRUE(WriteFileBytes(Dist + "\\readme.txt", "readme"));
    gInstallDir = Dist.c_str();
    // The second name reaches the same file by a different spelling, so comparing the two strings
    // alone would not be enough to notice it.
    Config("CopyToDest", "readme.txt|.\\readme.txt");

    ASSERT_TRUE(RunCopy());

    EXPECT_EQ(ReadFileBytes(Dist + "\\readme.txt"), "readme");
    EXPECT_EQ(ReadFileBytes(Dist + "\\a.txt"), "a");
}
