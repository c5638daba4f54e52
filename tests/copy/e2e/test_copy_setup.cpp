// The copy step in setup.exe itself: a program without a console of its own gives the
// service program its console title, and the record names the installed program.
#include <zip.h>

#include <string>
#include <vector>

#include "setup_fixture.h"
#include "setup/actualcopy.h"

using namespace setuptest;

namespace {

// Doubles each backslash for the InstallPath line of setup.cfg, so C:\Foo is written as C:\\Foo.
// The file and registry checks use the plain path.
std::string Escaped(const std::string& path)
{
    std::string text;
    for (char c : path)
        text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
}

// Builds a test archive with libzip. The sources are created with a last argument of 0, so libzip
// neither copies nor frees the strings: the items must stay alive until zip_close has read them.
bool MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& item : items) {
        zip_source_t* source = zip_source_buffer(archive, item.second.data(), item.second.size(), 0);
        if (!source || zip_file_add(archive, item.first.c_str(), source, 0) < 0)
            return false;
    }
    // libzip writes the archive when it is closed, so this result decides whether there is a file
    // to install from.
    return zip_close(archive) == 0;
}

// Splits at line feeds. A line feed at the very end adds no empty element, so "a\nb\n" gives two
// lines, while an empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

using scratch::RegText;

}  // namespace

// Runs setup.exe with one uninstall record of its own, whose key is deleted before and after each
// test so that no values of another run can satisfy the checks.
class CopySetup : public SetupRun {
protected:
    void SetUp() override
    {
        SetupRun::SetUp();
        // The last part must equal the IniKey written into setup.cfg, or the tests would look at a
        // different record than the program writes.
        Key = std::string(ACTUALCOPY_UNINSTALLPATH) + "QuendalCopySetupTest";
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Key.c_str());
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Key.c_str());
        SetupRun::TearDown();
    }
    std::string Key;
};

TEST_F(CopySetup, ServiceProgramRunsAroundTheCopyWithItsConsoleTitle)
{
    const std::string records = Other() + "\\records";
    const std::string target = Other() + "\\Program Files\\Foo Product";
    // The order matters: CreateDirectoryA makes one level only, so "Program Files" has to exist
    // before the target inside it.
    for (const std::string& dir : {records, Other() + "\\Program Files", target})
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), NULL)) << dir;
    // The service program must be in place before the start, because /STOP is expected before any
    // file of the archive could bring it.
    ASSERT_TRUE(CopyFileA((uidriver::StandinsFolder() + "\\service.exe").c_str(), (target + "\\service.exe").c_str(),
                          FALSE));
    PlaceHook("SETUPHOOK.dll");
    ASSERT_TRUE(MakeZip(At("setup.fil"), {{"readme.txt", "Foo"}, {"data/dummy.tmp", ""}}));
    WriteText(At("setup.cfg"),
              "AppName=CopyFoo\nAppVersion=2.0\nInstallPath=*" + Escaped(target) +
                  "\nIniKey=QuendalCopySetupTest\nStartmenuName=Foo Product\n"
                  "InstallSkipInstallType=1\nInstallLicenseAgree=1\nInstallSkipLicense=1\n"
                  "InstallSkipInstallDir=1\nNoCopyComplete=1\nInstallSkipStartMenu=1\n"
                  "InstallSkipAdvertise=1\nNoFinalPopup=1\n");

    // A user starts the program from the desktop, where it has no console; under Wine it
    // would otherwise share this test program's.
    FreeConsole();
    uidriver::UIPROCESS process;
    Start(process, LogSwitch(), "", {"QUENDAL_STANDIN_DIR=" + records});
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", 2918), uidriver::kWait))
        << uidriver::WizardTitle(wizard);
    // Cancel on this page ends with exit code 0, whereas Cancel on the directory page, in the
    // killed update below, ends with 1602.
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    EXPECT_EQ(Finish(process), 0);

    const std::string rest = "\tcwd=" + target + "\ttitle=Quendal Service-Control\texit=0";
    // Comparing the whole list checks the order as well, and that the program was called exactly
    // twice.
    EXPECT_EQ(Lines(ReadText(records + "\\service-record.txt")),
              (std::vector<std::string>{"args=/STOP" + rest, "args=/START" + rest}));
    EXPECT_EQ(ReadText(target + "\\readme.txt"), "Foo");
    EXPECT_FALSE(FileExists(target + "\\data\\dummy.tmp"));
    EXPECT_EQ(RegText(Key, "UninstallString"), "\"" + target + "\\Setup.exe\" -remove \"QuendalCopySetupTest\"");
    // The placeholder data/dummy.tmp is neither left in the target nor named in the record.
    EXPECT_EQ(RegText(Key, "UninstallFiles"), "readme.txt");
    EXPECT_EQ(RegText(Key, "DisplayName"), "Foo Product");

    // Event 7 comes before the copy and both events 8 after it, in this order.
    std::vector<std::string> copyevents;
    // Keeps the lines that begin with one of three prefixes and cuts each at the tab after its
    // event number, so "NewSetupHook\tevent=7\t..." becomes "NewSetupHook\tevent=7". The tab that
    // ends each prefix keeps longer event numbers out.
    for (const std::string& line : Lines(ReadText(records + "\\hook-record.txt")))
        for (const char* start : {"NewSetupHook\tevent=7\t", "SetupHook\tevent=8\t", "NewSetupHook\tevent=8\t"})
            if (line.rfind(start, 0) == 0)
                copyevents.push_back(line.substr(0, line.find('\t', line.find("event="))));
    EXPECT_EQ(copyevents, (std::vector<std::string>{"NewSetupHook\tevent=7", "SetupHook\tevent=8",
                                                    "NewSetupHook\tevent=8"}));
    EXPECT_NE(ReadText(records + "\\hook-record.txt").find("SetupHook\tevent=8\ttext=\"" + target + "\""),
              std::string::npos);
}

// Starts from an installed version 1.0 with two files and a small record, plus an archive of
// version 2.0 whose second file cannot be replaced while Lock is open.
class CopySetupUpdate : public CopySetup {
protected:
    void SetUp() override
    {
        CopySetup::SetUp();
        Target = Other() + "\\Program Files\\Kill Product";
        for (const std::string& dir : {Other() + "\\Program Files", Target})
            ASSERT_TRUE(CreateDirectoryA(dir.c_str(), NULL)) << dir;
        WriteText(Target + "\\app.exe", "old program");
        WriteText(Target + "\\help.txt", "old help");
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value includes the terminating null: three characters and the null
        // make 4, and the path below adds 1 for the same reason.
        RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, (const BYTE*)"1.0", 4);
        RegSetValueExA(key, "UninstallPath", 0, REG_SZ, (const BYTE*)Target.c_str(), (DWORD)Target.size() + 1);
        RegCloseKey(key);
        // The new version replaces the help first; the program is held open by a user.
        ASSERT_TRUE(MakeZip(At("setup.fil"), {{"help.txt", "new help"}, {"app.exe", "new program"}}));
        // Share mode 0 refuses every other open of app.exe, even for reading. The tests must
        // therefore close Lock before they read the file's content.
        Lock = CreateFileA((Target + "\\app.exe").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(Lock, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        // A test that closes the handle itself sets it back to INVALID_HANDLE_VALUE, so it is not
        // closed twice here. The initial value covers a SetUp that fails before the file is
        // opened.
        if (Lock != INVALID_HANDLE_VALUE)
            CloseHandle(Lock);
        CopySetup::TearDown();
    }
    // The update's description; without skipdir the wizard waits on the directory page.
    void Describe(bool skipdir)
    {
        WriteText(At("setup.cfg"), "AppName=KillFoo\nAppVersion=2.0\nInstallPath=*" + Escaped(Target) +
                                       "\nIniKey=QuendalCopySetupTest\nStartmenuName=Kill Product\n"
                                       "InstallSkipInstallType=1\nInstallLicenseAgree=1\nInstallSkipLicense=1\n" +
                                       (skipdir ? "InstallSkipInstallDir=1\n" : "") +
                                       "NoCopyComplete=1\nInstallSkipStartMenu=1\nInstallSkipAdvertise=1\nNoFinalPopup=1\n");
    }
    std::string Target;
    HANDLE Lock = INVALID_HANDLE_VALUE;
};

// The first run is killed while it asks about the locked app.exe, after help.txt has been
// replaced. The second start has to restore the old files and the old record before its wizard can
// be used.
TEST_F(CopySetupUpdate, KilledHalfWayTheNextStartBringsTheOldVersionBack)
{
    Describe(true);
    {
        uidriver::UIPROCESS process;
        Start(process, LogSwitch());
        ASSERT_NE(process.WaitMessageBox("app.exe", uidriver::kWait), nullptr);
        // Half-way: the help is new already.
        EXPECT_EQ(ReadText(Target + "\\help.txt"), "new help");
        ASSERT_TRUE(process.Kill());
    }
    // Without this release, the old app.exe could not be read for the comparison below.
    CloseHandle(Lock);
    Lock = INVALID_HANDLE_VALUE;

    // This time the wizard stops at the directory page, so the checks see the restored state
    // before a new copy can change it.
    Describe(false);
    uidriver::UIPROCESS process;
    Start(process, LogSwitch());
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(ReadText(Target + "\\help.txt"), "old help");
    EXPECT_EQ(ReadText(Target + "\\app.exe"), "old program");
    EXPECT_EQ(RegText(Key, "DisplayVersion"), "1.0");
    // The record made in SetUp has no UninstallString, so finding one would mean that a value of
    // version 2.0 had stayed.
    EXPECT_EQ(RegText(Key, "UninstallString"), "<missing>");
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    Answer(process, "", IDNO);
    EXPECT_EQ(Finish(process), 1602);
    EXPECT_NE(Log().find("the last installation was interrupted"), std::string::npos);
}

// Ignoring the locked file lets the installation finish with exit code 3010, the Windows code for
// success with a restart pending. Until that restart the record already says 2.0 while app.exe is
// still the old program.
TEST_F(CopySetupUpdate, AProgramHeldOpenIsReplacedAtTheRestart)
{
    Describe(true);
    uidriver::UIPROCESS process;
    Start(process, LogSwitch());
    Answer(process, "app.exe", IDIGNORE);
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", 2918), uidriver::kWait))
        << uidriver::WizardTitle(wizard);
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    EXPECT_EQ(Finish(process), 3010);
    CloseHandle(Lock);
    Lock = INVALID_HANDLE_VALUE;

    EXPECT_EQ(ReadText(Target + "\\help.txt"), "new help");
    EXPECT_EQ(ReadText(Target + "\\app.exe"), "old program");
    EXPECT_EQ(RegText(Key, "DisplayVersion"), "2.0");
    EXPECT_NE(Log().find("SETUP::SetOutcome restart"), std::string::npos);

    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION restart;
    // Under Wine, wineboot -r goes through a restart, which carries out the file replacements that
    // were put off until then.
    char line[] = "wineboot.exe -r";
    ASSERT_TRUE(CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &restart));
    // The wait lets the restart finish before app.exe is compared, and its bound of 60 seconds
    // keeps a hanging one from blocking the test forever.
    WaitForSingleObject(restart.hProcess, 60000);
    CloseHandle(restart.hThread);
    CloseHandle(restart.hProcess);
    EXPECT_EQ(ReadText(Target + "\\app.exe"), "new program");
}
