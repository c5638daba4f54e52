// setup.exe started as deployment tools start it: with the silent switches, reading nothing
// but the exit code, the log and the uninstall record afterwards.
#include <zip.h>

#include <string>
#include <vector>

#include "resources/textids.h"
#include "setup/actualcopy.h"
#include "setup/uninstall.h"
#include "setup_fixture.h"

using namespace setuptest;

namespace {

const char kQuiet[] = "/VERYSILENT /SUPPRESSMSGBOXES";

std::string Escaped(const std::string& path)
{
    std::string text;
    for (char c : path) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
}

// Items are (name, content) or, for a name starting with "@", (name, file to take).
bool MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const auto& item : items) {
        bool file = item.first[0] == '@';
        zip_source_t* source = file ? zip_source_file(archive, item.second.c_str(), 0, -1)
                                    : zip_source_buffer(archive, item.second.data(), item.second.size(), 0);
        if (!source || zip_file_add(archive, item.first.c_str() + (file ? 1 : 0), source, 0) < 0) return false;
    }
    return zip_close(archive) == 0;
}

using scratch::RegText;

DWORD RegNumber(const std::string& key, const char* name)
{
    DWORD value = 0xDEAD, size = sizeof value;
    RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, NULL, &value, &size);
    return value;
}

bool KeyExists(const std::string& key)
{
    HKEY hkey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
    RegCloseKey(hkey);
    return true;
}

// The hook events of a record as "S<event>" and "N<event>", blank-separated.
std::string Events(const std::string& record)
{
    std::string events;
    size_t pos = 0;
    while (pos < record.size()) {
        size_t end = record.find('\n', pos);
        if (end == std::string::npos) end = record.size();
        std::string line = record.substr(pos, end - pos);
        pos = end + 1;
        const char* kind = line.rfind("SetupHook\t", 0) == 0 ? "S" : line.rfind("NewSetupHook\t", 0) == 0 ? "N" : NULL;
        if (!kind) continue;
        size_t at = line.find("event=") + 6;
        events += (events.empty() ? "" : " ") + std::string(kind) + line.substr(at, line.find('\t', at) - at);
    }
    return events;
}

class SilentRun : public SetupRun {
protected:
    void SetUp() override
    {
        SetupRun::SetUp();
        IniKey = "QuendalSilent" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Key = std::string(ACTUALCOPY_UNINSTALLPATH) + IniKey;
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Key.c_str());
        Target = Other() + "\\Default Target";
        Temp = Other() + "\\temp";
        Records = Other() + "\\records";
        ASSERT_TRUE(CreateDirectoryA(Temp.c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA(Records.c_str(), NULL));
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Key.c_str());
        SetupRun::TearDown();
    }
    void Describe(const std::string& more = "")
    {
        // A product name of its own: one installation or removal of a product runs at a time.
        WriteText(At("setup.cfg"), "AppName=" + IniKey + "\nAppVersion=2.0\nInstallPath=*" + Escaped(Target) + "\nIniKey=" + IniKey +
                                       "\nStartmenuName=Foo " + IniKey + "\n" + more);
    }
    // The product's files with setup.exe and two language modules, so that it can be removed.
    void Pack(const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<std::pair<std::string, std::string>> items = files;
        for (const char* name : {"setup.exe", "setupenglish.dll", "setupgerman.dll"})
            items.push_back({std::string("@") + name, BinFolder() + "\\" + name});
        ASSERT_TRUE(MakeZip(At("setup.fil"), items));
    }
    std::vector<std::string> Environment() const
    {
        return {"TEMP=" + Temp, "TMP=" + Temp, "QUENDAL_STANDIN_DIR=" + Records};
    }
    // Runs program with arguments to its end while watching its windows; the exit code, -1
    // when it did not end in time. *shown tells whether a window of it was ever visible.
    int Watch(const std::string& program, const std::string& arguments, bool* shown)
    {
        uidriver::UIPROCESS process;
        EXPECT_TRUE(process.Start(program, arguments, Dir, Environment())) << program;
        *shown = false;
        uidriver::WaitFor(
            [&] {
                if (!uidriver::ProcessWindows(process.Id()).empty()) *shown = true;
                return !process.IsRunning();
            },
            kExitWait);
        return Finish(process);
    }
    int Watch(const std::string& arguments, bool* shown) { return Watch(At("setup.exe"), arguments, shown); }
    // TRUE when no removal copy in Temp runs any more: none holds its folder's guard.
    bool CopiesEnded() const
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((Temp + "\\" UNINSTALL_COPYPREFIX "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return true;
        bool ended = true;
        do {
            STRING guard = SETUP::CopyGuardName(STRING((Temp + "\\" + found.cFileName).c_str()));
            HANDLE held = OpenMutexA(SYNCHRONIZE, FALSE, guard.Printable());
            if (held) CloseHandle(held);
            ended = ended && !held;
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return ended;
    }

    std::string IniKey, Key, Target, Temp, Records;
};

// With a product hook the run goes through the wizard's hidden pages, which hand their windows
// to the hook; without one it takes the same decisions without them.
TEST_F(SilentRun, VerySilentInstallationShowsNothingTakesEveryDefaultAndRecordsItself)
{
    const std::string chosen = Other() + "\\Chosen Folder";
    Describe("WelcomeWarning=Please read this first.\nAskOverwrite=ask.txt\nUninstallIcon=setup.exe\n");
    Pack({{"readme.txt", std::string(1500, 'r')}, {"ask.txt", "new"}});
    for (bool hook : {true, false}) {
        SCOPED_TRACE(hook ? "with a product hook" : "without a product hook");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Key.c_str());
        scratch::RemoveTree(chosen);
        ASSERT_TRUE(CreateDirectoryA(chosen.c_str(), NULL));
        WriteText(chosen + "\\ask.txt", "old");
        if (hook) PlaceHook("SETUPHOOK.dll");
        else ASSERT_TRUE(DeleteFileA(At("SETUPHOOK.dll").c_str()));
        DeleteFileA(At("run.log").c_str());

        bool shown = true;
        EXPECT_EQ(Watch(std::string(kQuiet) + " /NOICONS /DIR=\"" + chosen + "\" \"/LOG=" + At("run.log") + "\"", &shown),
                  0);
        EXPECT_FALSE(shown);
        EXPECT_EQ(ReadText(chosen + "\\readme.txt"), std::string(1500, 'r'));
        // The question's default keeps the file that is there.
        EXPECT_EQ(ReadText(chosen + "\\ask.txt"), "old");

        EXPECT_EQ(RegText(Key, "InstallLocation"), chosen);
        EXPECT_EQ(RegText(Key, "UninstallPath"), chosen);
        std::string remove = "\"" + chosen + "\\Setup.exe\" -remove \"" + IniKey + "\"";
        EXPECT_EQ(RegText(Key, "UninstallString"), remove);
        EXPECT_EQ(RegText(Key, "QuietUninstallString"), remove + " " + kQuiet);
        DWORD files = 0;
        for (const char* name : {"readme.txt", "ask.txt", "setup.exe", "setupenglish.dll", "setupgerman.dll"}) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(GetFileAttributesExA((chosen + "\\" + name).c_str(), GetFileExInfoStandard, &data)) << name;
            files += data.nFileSizeLow;
        }
        EXPECT_EQ(RegNumber(Key, "EstimatedSize"), (files + 1023) / 1024);
        EXPECT_EQ(RegNumber(Key, "NoModify"), 1u);
        EXPECT_EQ(RegNumber(Key, "NoRepair"), 1u);
        SYSTEMTIME today;
        GetLocalTime(&today);
        char date[16];
        wsprintfA(date, "%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
        EXPECT_EQ(RegText(Key, "InstallDate"), date);
        // What the run wrote is in its report, and the journal is gone with the run.
        EXPECT_TRUE(FileExists(chosen + "\\Setup.ins"));
        EXPECT_FALSE(FileExists(Temp + "\\QuendalUndo-" + IniKey));

        // Every box is logged with the answer taken in its place; none was shown.
        std::string log = ReadText(At("run.log"));
        EXPECT_NE(log.find("InfoMsgBox not shown, answer OK: title=" + IniKey + " text=Please read this first."),
                  std::string::npos);
        EXPECT_NE(log.find("DestructiveYesNoMsgBox not shown, answer No: title=Replace Existing File?"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("MsgBox title="), std::string::npos);
        EXPECT_NE(log.find("exit code 0"), std::string::npos);
    }

    // A hook built before silent runs existed gets every event, in the wizard's order.
    EXPECT_EQ(Events(ReadText(Records + "\\hook-record.txt")),
              "S1 N0 N1 N5 N6 N5 N6 N5 N6 N5 N7 S8 N8 N6 N5 N9 N10 N6 N5 N6 N5 N6 S2 N2 N13");
}

namespace {

std::wstring Wide(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, NULL, 0);
    std::wstring wide(n > 0 ? (size_t)n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    return wide;
}

// Runs program with a command line of any letters, as a deployment tool's wide call does; the
// exit code, -1 when it did not end in time.
int RunWide(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder,
            const std::vector<std::string>& environment)
{
    std::wstring line = L"\"" + program + L"\" " + arguments;
    std::wstring block;
    for (const std::string& entry : environment) block += Wide(entry) + L'\0';
    block += L'\0';
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &line[0], NULL, NULL, FALSE, CREATE_UNICODE_ENVIRONMENT, &block[0],
                        folder.c_str(), &startup, &process))
        return -2;
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(process.hProcess, kExitWait) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}

}  // namespace

// A folder named in letters that code page 1252 does not hold, given by /DIR on the command
// line or in an argument file, is the folder the product lands in, letter for letter.
TEST_F(SilentRun, DirectoryOutsideTheCodePageKeepsEveryLetter)
{
    Describe();
    Pack({{"readme.txt", "Quillfern"}});
    const std::string folder = Other() + "\\\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";
    for (bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "argument file" : "command line");
        std::string dir = "/DIR=\"" + folder + "\"";
        std::wstring arguments = Wide(std::string(kQuiet) + " \"/LOG=" + At("run.log") + "\"");
        if (inFile) {
            WriteText(At("commandline.ini"), "\xEF\xBB\xBF" + dir + "\r\n");
        } else {
            DeleteFileA(At("commandline.ini").c_str());
            arguments += L" " + Wide(dir);
        }
        EXPECT_EQ(RunWide(Wide(At("setup.exe")), arguments, Wide(Dir), Environment()), 0) << ReadText(At("run.log"));
        EXPECT_NE(GetFileAttributesW((Wide(folder) + L"\\readme.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        WCHAR location[1024] = {};
        DWORD size = sizeof location - sizeof(WCHAR);
        EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, Wide(Key).c_str(), L"InstallLocation", RRF_RT_REG_SZ, NULL, location,
                               &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::wstring(location), Wide(folder));
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Key.c_str());
    }
}

TEST_F(SilentRun, ExitCodesTellWhatHappened)
{
    Describe();
    Pack({{"readme.txt", "Foo"}});
    const struct {
        std::string Arguments;
        int Code;
        bool NoArchive;
    } cases[] = {
        {"/TYPE=sideways", 1639, false},
        {"/DIR", 1639, false},
        {"-remove", 1639, false},
        {"/DIR=relative\\folder", 1603, false},
        {"/DIR=C:\\", 1603, false},
        {"/TYPE=update", 1603, false},
        {"-remove NoSuchProduct" + IniKey, 1603, false},
        {"", 1603, true},
    };
    for (const auto& c : cases) {
        if (c.NoArchive) {
            ASSERT_TRUE(DeleteFileA(At("setup.fil").c_str()));
        }
        bool shown = true;
        EXPECT_EQ(Watch(std::string(kQuiet) + " " + c.Arguments, &shown), c.Code) << c.Arguments;
        EXPECT_FALSE(shown) << c.Arguments;
        EXPECT_FALSE(KeyExists(Key)) << c.Arguments;
        EXPECT_FALSE(FileExists(Target + "\\readme.txt")) << c.Arguments;
    }
}

TEST_F(SilentRun, SilentWithoutSuppressionShowsTheErrorAndNothingElse)
{
    Describe("WelcomeWarning=Please read this first.\n");
    uidriver::UIPROCESS process;
    Start(process, "/SILENT", "", Environment());
    std::string title;
    EXPECT_NE(Answer(process, "setup.fil", IDOK, &title), "");
    EXPECT_EQ(Finish(process), 1603);
    EXPECT_FALSE(KeyExists(Key));
}

// Cancel in the progress window of /SILENT: the copy stops and undoes what it wrote. The
// hook holds the copy before its first entry until Cancel has been taken.
TEST_F(SilentRun, CancelInTheProgressWindowUndoesTheCopy)
{
    Describe();
    Pack({{"readme.txt", "Foo"}});
    PlaceHook("SETUPHOOK.dll");
    const std::string hold = "QuendalCopyHold" + std::to_string(GetCurrentProcessId());
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, hold.c_str());
    ASSERT_NE(release, nullptr);
    WriteText(Records + "\\hook-control.txt", "NewSetupHook.7.hold=" + hold + "\n");

    uidriver::UIPROCESS process;
    Start(process, "/SILENT \"/LOG=" + At("run.log") + "\"", "", Environment());
    HWND window = process.WaitWizard(uidriver::kWait);
    EXPECT_NE(window, nullptr);
    HWND cancel = window ? GetDlgItem(window, IDCANCEL) : NULL;
    EXPECT_TRUE(uidriver::WaitFor([&] { return cancel && IsWindowEnabled(cancel); }, uidriver::kWait));
    if (cancel) PostMessageA(cancel, BM_CLICK, 0, 0);
    // Taken: the button is disabled until the copy has ended.
    EXPECT_TRUE(uidriver::WaitFor([&] { return cancel && !IsWindowEnabled(cancel); }, uidriver::kWait));
    SetEvent(release);
    EXPECT_EQ(Finish(process), 1602);
    CloseHandle(release);

    EXPECT_FALSE(FileExists(Target));
    EXPECT_FALSE(KeyExists(Key));
    std::string log = ReadText(At("run.log"));
    EXPECT_NE(log.find("SETUP::SetOutcome cancelled (cancelled while copying)"), std::string::npos) << log;
}

TEST_F(SilentRun, SilentRemovalKeepsThePersonalDataUnlessEverythingIsAsked)
{
    Describe("ProtectedFiles=settings.ini\nStartmenuOpts=Read me;readme.txt\n");
    Pack({{"readme.txt", "Foo"}, {"settings.ini", "[mine]"}});
    const std::string group = "Foo Group " + IniKey;
    bool shown = true;
    ASSERT_EQ(Watch(std::string(kQuiet) + " /CURRENTUSER \"/GROUP=" + group + "\"", &shown), 0);
    char programs[MAX_PATH] = "";
    DWORD size = sizeof programs;
    RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Programs", RRF_RT_REG_SZ, NULL, programs, &size);
    EXPECT_TRUE(FileExists(std::string(programs) + "\\" + group + "\\Read me.lnk"));

    // The quiet command as the record gives it. With no window and no hook the program
    // removes the product itself, without a copy of itself: the files it runs from leave the
    // product's folder at its end, for a private folder in the temporary one.
    std::string quiet = RegText(Key, "QuietUninstallString");
    ASSERT_EQ(quiet.rfind("\"" + Target + "\\Setup.exe\" ", 0), 0u) << quiet;
    std::string program = Target + "\\Setup.exe", arguments = quiet.substr(program.size() + 3);
    EXPECT_EQ(Watch(program, arguments + " \"/LOG=" + At("remove.log") + "\"", &shown), 0);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(KeyExists(Key));
    EXPECT_FALSE(FileExists(Target + "\\readme.txt"));
    EXPECT_FALSE(FileExists(std::string(programs) + "\\" + group));
    EXPECT_EQ(ReadText(Target + "\\settings.ini"), "[mine]");
    EXPECT_FALSE(FileExists(Target + "\\setup.exe"));
    EXPECT_FALSE(FileExists(Target + "\\setupenglish.dll"));
    EXPECT_FALSE(FileExists(Target + "\\setupgerman.dll"));
    const std::string log = ReadText(At("remove.log"));
    EXPECT_NE(log.find("SETUP::Uninstall removes in place"), std::string::npos) << log;
    EXPECT_EQ(log.find("SETUP::RunRemovalCopy"), std::string::npos) << log;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((Temp + "\\QuendalRemove-*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    const std::string aside = Temp + "\\" + found.cFileName;
    EXPECT_TRUE(FileExists(aside + "\\setup.exe")) << aside;
    EXPECT_TRUE(FileExists(aside + "\\setupenglish.dll")) << aside;

    ASSERT_EQ(Watch(kQuiet, &shown), 0);
    ASSERT_TRUE(KeyExists(Key));
    EXPECT_EQ(Watch(program, arguments + " /REMOVEALL", &shown), 0);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(KeyExists(Key));
    ASSERT_TRUE(uidriver::WaitFor([&] { return !FileExists(Target); }, uidriver::kWait));
}

// A file held open goes at the next restart, and the removal waits for it: the record and
// the program stay, so that the removal can be run again, whether the program removed in
// place (very silent) or through its copy (silent, with its progress window).
TEST_F(SilentRun, RemovalThatWaitsForTheRestartKeepsTheProgram)
{
    Describe();
    Pack({{"readme.txt", "Foo"}, {"held.txt", "held"}});
    bool shown = true;
    ASSERT_EQ(Watch(kQuiet, &shown), 0);
    const std::string program = Target + "\\Setup.exe";
    const std::string arguments = "-remove \"" + IniKey + "\" ";
    HANDLE held = CreateFileA((Target + "\\held.txt").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (const char* mode : {kQuiet, "/SILENT /SUPPRESSMSGBOXES"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Watch(program, arguments + mode, &shown), 3010);
        EXPECT_TRUE(KeyExists(Key));
        EXPECT_FALSE(FileExists(Target + "\\readme.txt"));
        EXPECT_TRUE(FileExists(Target + "\\held.txt"));
        // A copy would delete them once the first program has ended, and it guards its folder
        // until it ends itself.
        EXPECT_TRUE(uidriver::WaitFor([&] { return CopiesEnded(); }, uidriver::kWait));
        EXPECT_TRUE(FileExists(Target + "\\setup.exe"));
        EXPECT_TRUE(FileExists(Target + "\\setupenglish.dll"));
    }
    CloseHandle(held);
    EXPECT_EQ(Watch(program, arguments + kQuiet, &shown), 0);
    EXPECT_FALSE(KeyExists(Key));
    EXPECT_FALSE(FileExists(Target));
}

// The removal's boxes under /SUPPRESSMSGBOXES: none is shown, each is logged with the
// default answer taken, and the run goes on (or ends) as that answer says.
TEST_F(SilentRun, SuppressedRemovalBoxesAreLoggedWithTheirDefaults)
{
    Describe();
    Pack({{"readme.txt", "Foo"}});
    bool shown = true;
    ASSERT_EQ(Watch(kQuiet, &shown), 0);
    ASSERT_TRUE(KeyExists(Key));
    std::string question = ModuleText("english", IDS_REMOVE_QUESTION);
    question.replace(question.find("$PROGRAM"), 8, IniKey);
    const struct {
        std::string Product;
        int Code;
        std::string Line;
    } cases[] = {
        {IniKey, 0, "YesNoMsgBox not shown, answer Yes: title="},
        {IniKey, 1603, "ErrorMsgBox not shown, answer OK: title=Quendal Uninstall text=Files missing"},
    };
    for (const auto& c : cases) {
        const std::string log = At("remove.log");
        DeleteFileA(log.c_str());
        EXPECT_EQ(Watch("-remove \"" + c.Product + "\" " + kQuiet + " \"/LOG=" + log + "\"", &shown), c.Code);
        EXPECT_FALSE(shown);
        EXPECT_FALSE(KeyExists(Key));
        const std::string text = ReadText(log);
        EXPECT_NE(text.find(c.Line), std::string::npos) << c.Line << "\n" << text;
        EXPECT_EQ(text.find("MsgBox title="), std::string::npos) << text;
        if (c.Code == 0) {
            EXPECT_NE(text.find("text=" + question), std::string::npos) << text;
        }
    }
}

TEST_F(SilentRun, HelpShowsTheSwitchesAndTheExitCodes)
{
    // Started from the desktop, the program has no console to write to.
    FreeConsole();
    uidriver::UIPROCESS process;
    Start(process, "/?", "", Environment());
    std::string text = Answer(process, "/VERYSILENT", IDOK);
    for (const char* part : {"/SILENT", "/SUPPRESSMSGBOXES", "/DIR=", "/GROUP=", "/NOICONS", "/ALLUSERS", "/TYPE=",
                             "/LOG", "/NORESTART", "/REMOVEALL", "1602", "1603", "1618", "1639", "3010"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_EQ(Finish(process), 0);
    EXPECT_FALSE(FileExists(Target));
}

TEST(SetupProgram, ExportsTheRunModeForProductHooks)
{
    HMODULE program = LoadLibraryExA((BinFolder() + "\\setup.exe").c_str(), NULL, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(GetProcAddress(program, "SetupRunMode"), nullptr);
    FreeLibrary(program);
}

}  // namespace
