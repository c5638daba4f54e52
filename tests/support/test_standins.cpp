// The stand-ins of outside components record what they are given and answer as told.
#include "sdk/setuphook.h"
#include "uidriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace uidriver;

namespace
{

std::string ReadAll(const std::string& path)
{
    std::string data;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.append(buffer, got);
    CloseHandle(h);
    return data;
}

bool WriteAll(const std::string& path, const std::string& data)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == data.size();
}

// Only text ended by "\n" counts as a line: "a\nb" gives just "a". A record that lost its last
// newline therefore shows up as a missing entry.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0, end;
    while ((end = text.find('\n', pos)) != std::string::npos)
    {
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// A fresh folder in TEMP for one test, removed with what the test put into it.
class STANDINFOLDER {
public:
    explicit STANDINFOLDER(const char* name)
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        Path = std::string(temp) + name;
        Clear();
        CreateDirectoryA(Path.c_str(), nullptr);
    }
    ~STANDINFOLDER()
    {
        Clear();
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    STANDINFOLDER(const STANDINFOLDER&) = delete;
    STANDINFOLDER& operator=(const STANDINFOLDER&) = delete;

    std::string File(const std::string& name) const
    {
        return Path + "\\" + name;
    }
    bool CopyStandin(const char* standin, const char* as) const
    {
        return CopyFileA((StandinsFolder() + "\\" + standin).c_str(), File(as).c_str(), FALSE) != FALSE;
    }

    std::string Path;

private:
    // Goes one level deep: files are deleted, and subfolders go only when they are empty, so a
    // test must not leave files in a subfolder. When the folder does not exist yet, as on a first
    // run, both calls on it just fail.
    void Clear()
    {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((Path + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE)
        {
            do
            {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA(File(found.cFileName).c_str());
                else if (found.cFileName[0] != '.')
                    RemoveDirectoryA(File(found.cFileName).c_str());
            } while (FindNextFileA(h, &found));
            // The search handle has to be closed first, since an open one keeps the folder from
            // being removed.
            FindClose(h);
        }
        RemoveDirectoryA(Path.c_str());
    }
};

} // namespace

TEST(Standins, TheFolderIsFound)
{
    ASSERT_FALSE(StandinsFolder().empty());
    for (const char* name : {"SETUPHOOK.dll", "SETUPHOOK_old.dll", "service.exe", "CEAppMgr.exe", "dao360.dll", "vex.exe"})
        EXPECT_NE(GetFileAttributesA((StandinsFolder() + "\\" + name).c_str()), INVALID_FILE_ATTRIBUTES) << name;
}

TEST(Standins, HookRecordsEveryCallAndAnswersAsTheControlFileSays)
{
    STANDINFOLDER folder("quendal_standin_hook");
    ASSERT_TRUE(folder.CopyStandin("SETUPHOOK.dll", "SETUPHOOK.dll"));
    // The order of the keys asked for decides, not the order in the file: "addprinter" matches
    // SetupHook.256.ADDPRINTER despite its case and gives 1, while "REMOVEPRINTER" falls back to
    // SetupHook.256 and gives 0. Events 1 and 8 match nothing and get the default 1. The comment
    // line, the blanks around "=" and the "\r" must all be dropped in parsing.
    ASSERT_TRUE(WriteAll(folder.File("hook-control.txt"), "# answers\r\n"
                                                          "SetupHook.256 = 0\r\n"
                                                          "SetupHook.256.ADDPRINTER=1\r\n"
                                                          "NewSetupHook.*=7\r\n"));
    HMODULE hook = LoadLibraryA(folder.File("SETUPHOOK.dll").c_str());
    ASSERT_NE(hook, nullptr);
    auto setupHook = reinterpret_cast<PFNSETUPHOOK>(reinterpret_cast<void*>(GetProcAddress(hook, "SetupHook")));
    auto newSetupHook = reinterpret_cast<PFNNEWSETUPHOOK>(reinterpret_cast<void*>(GetProcAddress(hook, "NewSetupHook")));
    ASSERT_NE(setupHook, nullptr);
    ASSERT_NE(newSetupHook, nullptr);

    EXPECT_EQ(setupHook(SETUPHOOK_ADMIN, "addprinter"), TRUE);
    EXPECT_EQ(setupHook(SETUPHOOK_ADMIN, "REMOVEPRINTER"), FALSE);
    EXPECT_EQ(setupHook(SETUPHOOK_CONFIGLOADED, nullptr), TRUE);
    // The path holds a real tab, which must be recorded as the two characters \t or it would look
    // like a field separator.
    EXPECT_EQ(setupHook(SETUPHOOK_FILESCOPIED, "C:\\Program Files\\Vex\tx"), TRUE);
    // Made-up addresses will do, because the hook only prints these arguments and never reads
    // through them.
    void* wizard = reinterpret_cast<void*>(0x1234);
    void* bar = reinterpret_cast<void*>(0xABCDE);
    EXPECT_EQ(newSetupHook(NEWSETUPHOOK_COPYSTART, 0, wizard, bar, nullptr, reinterpret_cast<void*>(2)), 7);
    EXPECT_EQ(newSetupHook(NEWSETUPHOOK_PAGEAFTER, 3, wizard, bar, wizard, reinterpret_cast<void*>(-1)), 7);
    // For this event the hook reads data as text, so it needs a real string. The next call passes
    // null to the same kind of event and expects null without quotes.
    char key[] = "VEX6";
    newSetupHook(NEWSETUPHOOK_SHORTCUTSRECORDED, 0, nullptr, nullptr, nullptr, key);
    newSetupHook(NEWSETUPHOOK_REMOVINGDIR, 0, wizard, bar, nullptr, nullptr);
    newSetupHook(NEWSETUPHOOK_CONFIG, 9, nullptr, nullptr, nullptr, bar);
    // Unloading makes DllMain write the detach line, so it has to come before the record is read.
    // It also frees the DLL file for deletion with the folder.
    FreeLibrary(hook);

    std::vector<std::string> expected = {
        "DllMain\tattach\tvariant=full",
        "SetupHook\tevent=256\ttext=\"addprinter\"\tresult=1",
        "SetupHook\tevent=256\ttext=\"REMOVEPRINTER\"\tresult=0",
        "SetupHook\tevent=1\ttext=null\tresult=1",
        "SetupHook\tevent=8\ttext=\"C:\\Program Files\\Vex\\tx\"\tresult=1",
        "NewSetupHook\tevent=7\tvalue=0\ttext1=0x00001234\ttext2=0x000ABCDE\ttext3=null\tdata=2\tresult=7",
        "NewSetupHook\tevent=6\tvalue=3\ttext1=0x00001234\ttext2=0x000ABCDE\ttext3=0x00001234\tdata=-1\tresult=7",
        "NewSetupHook\tevent=10\tvalue=0\ttext1=null\ttext2=null\ttext3=null\tdata=\"VEX6\"\tresult=7",
        "NewSetupHook\tevent=14\tvalue=0\ttext1=0x00001234\ttext2=0x000ABCDE\ttext3=null\tdata=null\tresult=7",
        "NewSetupHook\tevent=1\tvalue=9\ttext1=null\ttext2=null\ttext3=null\tdata=0x000ABCDE\tresult=7",
        "DllMain\tdetach\tvariant=full",
    };
    EXPECT_EQ(Lines(ReadAll(folder.File("hook-record.txt"))), expected);
}

TEST(Standins, OldHookExportsOnlySetupHookAndFollowsTheEnvironment)
{
    STANDINFOLDER module("quendal_standin_oldhook");
    STANDINFOLDER records("quendal_standin_oldhook_records");
    ASSERT_TRUE(module.CopyStandin("SETUPHOOK_old.dll", "SETUPHOOK.dll"));
    ASSERT_TRUE(WriteAll(records.File("hook-control.txt"), "SetupHook.*=0\n"));
    // Must be set before the library is loaded, since DllMain already writes its attach line
    // during LoadLibraryA.
    SetEnvironmentVariableA("QUENDAL_STANDIN_DIR", records.Path.c_str());
    HMODULE hook = LoadLibraryA(module.File("SETUPHOOK.dll").c_str());
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(GetProcAddress(hook, "NewSetupHook"), nullptr);
    auto setupHook = reinterpret_cast<PFNSETUPHOOK>(reinterpret_cast<void*>(GetProcAddress(hook, "SetupHook")));
    ASSERT_NE(setupHook, nullptr);
    EXPECT_EQ(setupHook(SETUPHOOK_REMOVED, nullptr), FALSE);
    FreeLibrary(hook);
    SetEnvironmentVariableA("QUENDAL_STANDIN_DIR", nullptr);

    EXPECT_EQ(ReadAll(records.File("hook-record.txt")), "DllMain\tattach\tvariant=old\n"
                                                        "SetupHook\tevent=4\ttext=null\tresult=0\n"
                                                        "DllMain\tdetach\tvariant=old\n");
    EXPECT_EQ(GetFileAttributesA(module.File("hook-record.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Standins, ServiceRecordsItsCallsAndExitsAsTold)
{
    STANDINFOLDER folder("quendal_standin_service");
    ASSERT_TRUE(folder.CopyStandin("service.exe", "service.exe"));
    // "*" comes first to show that it is still only the fallback: "/STOP" finds "/stop" and exits
    // with 1, "/START" with 0, and "/UNINSTALL", which has no line, with 5.
    ASSERT_TRUE(WriteAll(folder.File("service-control.txt"), "*=5\n/stop=1\n/START=0\n"));

    struct CALL {
        const char* Arguments;
        DWORD ExitCode;
    };
    for (CALL call : {CALL{"/STOP", 1}, CALL{"/START", 0}, CALL{"/UNINSTALL", 5}})
    {
        // The setup program gives the service program a console of its own with a title.
        std::string line = "\"" + folder.File("service.exe") + "\" " + call.Arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.lpTitle = const_cast<char*>("Quendal Service-Control");
        PROCESS_INFORMATION process = {};
        // The title in startup applies only to a newly created console; without CREATE_NEW_CONSOLE
        // the child would share this test's console and record its title.
        ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                                   folder.Path.c_str(), &startup, &process));
        ASSERT_EQ(WaitForSingleObject(process.hProcess, kWait), WAIT_OBJECT_0);
        // No expected code is 99, so a failed query cannot pass for a right answer.
        DWORD code = 99;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(code, call.ExitCode) << call.Arguments;
    }
    std::string rest = "\tcwd=" + folder.Path + "\ttitle=Quendal Service-Control\texit=";
    EXPECT_EQ(Lines(ReadAll(folder.File("service-record.txt"))),
              (std::vector<std::string>{"args=/STOP" + rest + "1", "args=/START" + rest + "0",
                                        "args=/UNINSTALL" + rest + "5"}));
}

TEST(Standins, ProgramsRecordTheirCommandLine)
{
    STANDINFOLDER folder("quendal_standin_programs");
    std::string work = folder.File("work");
    ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
    const char* env = "QUENDAL_STANDIN_DIR=";
    for (const char* program : {"CEAppMgr.exe", "vex.exe"})
    {
        UIPROCESS started;
        // The quotes and the two blanks before -x must come back unchanged in the record.
        ASSERT_TRUE(started.Start(StandinsFolder() + "\\" + program, "\"C:\\Some Dir\\pcinstall.ini\"  -x", work,
                                  {env + folder.Path}));
        DWORD code = 99;
        ASSERT_TRUE(started.WaitExit(kWait, &code)) << program;
        EXPECT_EQ(code, 0u) << program;
    }
    std::string args = "args=\"C:\\Some Dir\\pcinstall.ini\"  -x\tcwd=" + work;
    std::vector<std::string> manager = Lines(ReadAll(folder.File("ceappmgr-record.txt")));
    ASSERT_EQ(manager.size(), 1u);
    // The caller sets no title here, so only the text up to it is compared; the 7 is the length of
    // "\ttitle=", one tab and six characters. The record of vex.exe has no title field and is
    // compared whole.
    EXPECT_EQ(manager[0].substr(0, args.size() + 7), args + "\ttitle=");
    EXPECT_EQ(ReadAll(folder.File("vex-record.txt")), args + "\n");
}

TEST(Standins, DatabaseLibraryLoads)
{
    HMODULE dao = LoadLibraryA((StandinsFolder() + "\\dao360.dll").c_str());
    ASSERT_NE(dao, nullptr);
    FreeLibrary(dao);
}
