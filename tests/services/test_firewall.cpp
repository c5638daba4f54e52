// Firewall exceptions against the stand-in firewall: a COM server of ours that the tests
// register in the prefix under the firewall manager's and the authorized application's class
// ids, and that keeps its list of authorized applications in the registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "runtime/quendal.h"
#include "services/firewall.h"
#include "tests/support/firewall/fwstandin.h"

namespace {

// The position in this array is also the index into the saved values of STANDINREGISTRATION, so
// both loops over it and the count of 2 have to agree with its length.
const char* const kClassKeys[] = {
    "Software\\Classes\\CLSID\\{304CE942-6E39-40D8-943A-B913C40C9CD4}\\InprocServer32",
    "Software\\Classes\\CLSID\\{EC9846B3-2762-4A6B-A214-6ACB603462D2}\\InprocServer32",
};
const char kProgram[] = "C:\\Program Files\\Quendal\\vex.exe";

std::string StandinPath()
{
    // Wine's own conversion knows the prefix's drive mappings.
    typedef WCHAR*(CDECL * GETDOSNAME)(const char*);
    // The function is exported by Wine alone. Where it is missing the path stays empty, the
    // registration does not become ready and the tests fail in SetUp.
    auto convert = reinterpret_cast<GETDOSNAME>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    std::string path;
    WCHAR* wide = convert ? convert(QUENDAL_FIREWALL_STANDIN) : NULL;
    if (wide) {
        char buffer[MAX_PATH * 2];
        // A length of -1 converts the terminator too, so the buffer can be assigned as a C string.
        // A failed conversion leaves the path empty.
        if (WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, sizeof(buffer), NULL, NULL))
            path = buffer;
        // Wine allocates the returned name on the process heap and leaves it to the caller to
        // free.
        HeapFree(GetProcessHeap(), 0, wide);
    }
    return path;
}

std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    // A readable marker instead of an empty string makes a failed search in the text show that the
    // file was not there.
    if (!f)
        return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

// The log without the time and thread in front of each line, lines ending in "\n".
std::string LogText(const std::string& raw)
{
    // For example "[10:15 2c] FIREWALL::Destructor()\r\n" becomes "FIREWALL::Destructor()\n". A
    // bracket is dropped just at the start of a line and when "] " follows somewhere after it;
    // otherwise it is kept as text.
    std::string text;
    bool lineStart = true;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (lineStart && raw[i] == '[') {
            size_t close = raw.find("] ", i);
            if (close != std::string::npos) {
                // This is the position of the blank after the bracket, and the loop's increment
                // then moves to the first character of the message. Clearing lineStart keeps a
                // message that itself begins with a bracket.
                i = close + 1;
                lineStart = false;
                continue;
            }
        }
        lineStart = false;
        if (raw[i] == '\r')
            continue;
        text += raw[i];
        lineStart = raw[i] == '\n';
    }
    return text;
}

// Registers the stand-in in the prefix for the life of the object and puts back what was
// there before. Test processes run side by side, so a named mutex lets one at a time use the
// stand-in and its list.
class STANDINREGISTRATION {
public:
    STANDINREGISTRATION()
    {
        lock = CreateMutexA(NULL, FALSE, "QuendalTestsFirewallStandin");
        DWORD rc = lock ? WaitForSingleObject(lock, 120000) : WAIT_FAILED;
        // An abandoned mutex also belongs to the waiter: its former owner ended without releasing
        // it. A timeout or a failed wait leaves owned false, and with it ready.
        owned = rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
        std::string dll = StandinPath();
        for (int i = 0; i < 2; ++i) {
            SAVED& saved = before[i];
            HKEY key;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKeys[i], 0, KEY_READ, &key) == ERROR_SUCCESS) {
                // The old values must be read before the key is written below, as the destructor
                // has no other source for them.
                saved.existed = true;
                saved.server = Value(key, NULL);
                saved.threading = Value(key, "ThreadingModel");
                RegCloseKey(key);
            }
            if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kClassKeys[i], &key) == ERROR_SUCCESS) {
                // The size of a string value includes its terminator, hence the + 1 here and the 5
                // for "Both" below. Each stored server path adds one to written.
                written += RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)dll.c_str(), (DWORD)dll.size() + 1) ==
                           ERROR_SUCCESS;
                RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)"Both", 5);
                RegCloseKey(key);
            }
        }
        // All three are needed: the lock, a path to register and both classes pointing to it.
        // SetUp checks this flag before every test.
        ready = owned && !dll.empty() && written == 2;
    }
    ~STANDINREGISTRATION()
    {
        for (int i = 0; i < 2; ++i) {
            const SAVED& saved = before[i];
            // A class key that was absent is removed again; one that was present gets its old
            // server and threading model back.
            if (!saved.existed) {
                RegDeleteKeyA(HKEY_LOCAL_MACHINE, kClassKeys[i]);
                continue;
            }
            HKEY key;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKeys[i], 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
                RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)saved.server.c_str(), (DWORD)saved.server.size() + 1);
                RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)saved.threading.c_str(),
                               (DWORD)saved.threading.size() + 1);
                RegCloseKey(key);
            }
        }
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTests\\Firewall");
        // RegDeleteKey refuses a key that still has subkeys, so anything else stored under the
        // parent key stays.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuendalTests");
        // The mutex is released last, so the next process that gets it reads the restored registry
        // and not this object's values. It must be released by the thread that took it, so create
        // and delete the object on the same thread.
        if (owned)
            ReleaseMutex(lock);
        if (lock)
            CloseHandle(lock);
    }
    // A copy would restore the registry and release the mutex a second time.
    STANDINREGISTRATION(const STANDINREGISTRATION&) = delete;
    STANDINREGISTRATION& operator=(const STANDINREGISTRATION&) = delete;

    bool ready = false;

private:
    struct SAVED {
        bool existed = false;
        std::string server, threading;
    };
    SAVED before[2];
    HANDLE lock = NULL;
    bool owned = false;
    int written = 0;

    static std::string Value(HKEY key, const char* name)
    {
        char buffer[1024] = "";
        // One byte is held back because a registry string may be stored without a terminator; the
        // zeroed buffer then supplies it. A NULL name reads the key's default value, and a missing
        // value gives an empty string.
        DWORD size = sizeof(buffer) - 1;
        if (RegQueryValueExA(key, name, NULL, NULL, (BYTE*)buffer, &size) != ERROR_SUCCESS)
            return std::string();
        return std::string(buffer);
    }
};

class Firewall : public ::testing::Test {
protected:
    // One registration serves the whole suite, so the mutex is held from the first test to the
    // last and not taken again for each.
    static STANDINREGISTRATION* registration;
    std::string dir, logPath;
    char previous[MAX_PATH] = "";

    static void SetUpTestSuite() { registration = new STANDINREGISTRATION; }
    static void TearDownTestSuite()
    {
        delete registration;
        registration = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(registration && registration->ready);
        // The list and the faults outlive a test because they are in the registry, so each test
        // starts by clearing them.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTests\\Firewall");
        gNoAssert = TRUE;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process id keeps the files of test processes that run side by side apart.
        dir = std::string(temp) + "qfirewall_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir.c_str(), NULL);
        GetCurrentDirectoryA(MAX_PATH, previous);
        // The tests look for assert.log in this directory, so it has to be the current one while
        // they run.
        SetCurrentDirectoryA(dir.c_str());
        logPath = dir + "\\firewall.log";
        ASSERT_TRUE(LogitOption(("/LOGIT:" + logPath).c_str()));
    }

    void TearDown() override
    {
        // The log is closed before its file is deleted, and the old directory is made current
        // before this one is removed, since a directory in use as the current one cannot be
        // removed.
        LogitOption("/LOGITCLOSE");
        SetCurrentDirectoryA(previous);
        DeleteFileA(logPath.c_str());
        DeleteFileA((dir + "\\assert.log").c_str());
        RemoveDirectoryA(dir.c_str());
    }

    // The log so far; logging goes on.
    std::string Log() { return LogText(ReadFileBytes(logPath)); }
    std::string AssertLog() { return ReadFileBytes(dir + "\\assert.log"); }

    static void SetEntry(const char* program, const wchar_t* entry)
    {
        // Each char is widened as it stands, without a code page, so program paths given here must
        // be ASCII. The entry is a flag, a semicolon and the friendly name, as in "1;Vex".
        std::wstring name(program, program + strlen(program));
        RegSetKeyValueW(HKEY_CURRENT_USER, L"" FWSTANDIN_LISTKEY, name.c_str(), REG_SZ, entry,
                        (DWORD)((wcslen(entry) + 1) * sizeof(wchar_t)));
    }
    // The stand-in's entry for the program, or "<none>".
    static std::wstring Entry(const char* program)
    {
        std::wstring name(program, program + strlen(program));
        wchar_t data[1024];
        DWORD size = sizeof(data);
        // A value of another type counts as missing. RegGetValue makes sure that the string it
        // returns is terminated.
        if (RegGetValueW(HKEY_CURRENT_USER, L"" FWSTANDIN_LISTKEY, name.c_str(), RRF_RT_REG_SZ, NULL, data, &size) !=
            ERROR_SUCCESS)
            return L"<none>";
        return data;
    }
    static void SetFault(const char* operation, HRESULT hr)
    {
        // The result code is stored with its bits unchanged, so E_ACCESSDENIED is kept as
        // 0x80070005. The fault stays set until the key is cleared.
        DWORD value = (DWORD)hr;
        RegSetKeyValueA(HKEY_CURRENT_USER, FWSTANDIN_FAULTKEY, operation, REG_DWORD, &value, sizeof(value));
    }
};

STANDINREGISTRATION* Firewall::registration = nullptr;

// Each expected piece must follow the one before it in text.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces)
{
    // The search goes on behind the last match, so a piece listed twice must occur twice. Text
    // between the pieces is ignored. The ASSERT leaves this helper alone; the calling test goes
    // on.
    size_t at = 0;
    for (const std::string& piece : pieces) {
        size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << piece << "\nlog:\n" << text;
        at = found + piece.size();
    }
}

TEST_F(Firewall, AddsAProgramEnabledUnderItsName)
{
    {
        // The inner scope ends the object before the log is read, because the destructor's lines
        // are expected too.
        FIREWALL firewall;
        ASSERT_TRUE(firewall.boolUpAndRunning);
        EXPECT_TRUE(firewall.AddApplication(kProgram, "Vex M\xFCller"));
        // The start value is neither of the two answers, so a call that wrote nothing would be
        // noticed.
        int enabled = -1;
        EXPECT_EQ(firewall.IsAppEnabled(kProgram, &enabled), S_OK);
        EXPECT_EQ(enabled, 1);
    }
    // The byte 0xFC in the friendly name has to reach the list as the character U+00FC.
    EXPECT_EQ(Entry(kProgram), L"1;Vex M\x00FCller");
    std::string program = kProgram;
    // AddApplication asks IsAppEnabled first, so its lines appear inside those of the add with
    // isenabled=0. The second set comes from the test's own query.
    ExpectInOrder(Log(), {
        "FIREWALL::Constructor()\n",
        "FIREWALL::~Constructor()\n",
        "FIREWALL::AddApplication() appname=" + program + "\n",
        "FIREWALL::IsAppEnabled() appname=" + program + "\n",
        "FIREWALL::IsAppEnabled() Application is not in exception list\n",
        "FIREWALL::~IsAppEnabled(), isenabled=0",
        "FIREWALL::AddApplication() Application " + program + " is now added to the firewall\n",
        "FIREWALL::~AddApplication()\n",
        "FIREWALL::IsAppEnabled() Application is in exception list\n",
        "FIREWALL::IsAppEnabled() Application is enabled\n",
        "FIREWALL::~IsAppEnabled(), isenabled=1",
        "FIREWALL::Destructor()\n",
        "FIREWALL::~Destructor()\n",
    });
}

TEST_F(Firewall, AddingAgain)
{
    struct CASE {
        const char* what;
        const wchar_t* before;
        const wchar_t* after;
        std::vector<std::string> log;
    };
    // An enabled entry keeps its old name, as the new one is not used at all. A disabled entry is
    // treated like a missing one and is replaced, name included.
    const CASE cases[] = {
        {"already on the list and enabled: nothing changes", L"1;Old name", L"1;Old name",
         {"FIREWALL::IsAppEnabled() Application is enabled\n", "FIREWALL::~IsAppEnabled(), isenabled=1",
          "FIREWALL::AddApplication() Application is already added\n", "FIREWALL::~AddApplication()\n"}},
        {"on the list but disabled: added again, enabled", L"0;Old name", L"1;New name",
         {"FIREWALL::IsAppEnabled() Application is disabled\n", "FIREWALL::~IsAppEnabled(), isenabled=0",
          "is now added to the firewall\n", "FIREWALL::~AddApplication()\n"}},
    };
    for (const CASE& c : cases) {
        SetEntry(kProgram, c.before);
        // The log grows through all cases. The offset counts characters of the stripped text, so
        // it must be applied to Log() again and not to the raw file.
        size_t start = Log().size();
        {
            FIREWALL firewall;
            EXPECT_TRUE(firewall.AddApplication(kProgram, "New name")) << c.what;
            int enabled = 0;
            firewall.IsAppEnabled(kProgram, &enabled);
            EXPECT_EQ(enabled, 1) << c.what;
        }
        EXPECT_EQ(Entry(kProgram), c.after) << c.what;
        ExpectInOrder(Log().substr(start), c.log);
    }
}

TEST_F(Firewall, EmptyFriendlyNameFailsWithOutOfMemoryAndAddsNothing)
{
    {
        FIREWALL firewall;
        EXPECT_FALSE(firewall.AddApplication(kProgram, ""));
    }
    EXPECT_EQ(Entry(kProgram), L"<none>");
    // The code 0x8007000e is E_OUTOFMEMORY. The operation still logs its closing line, but the
    // line that confirms an addition must be absent.
    ExpectInOrder(Log(), {"FIREWALL::AddApplication() SysAllocString failed: 0x8007000e\n",
                          "FIREWALL::~AddApplication()\n"});
    EXPECT_EQ(Log().find("is now added"), std::string::npos);
}

TEST_F(Firewall, RemovesAnEnabledProgram)
{
    SetEntry(kProgram, L"1;Vex");
    // A second entry shows that the removal takes out the named program and not the whole list.
    SetEntry("C:\\Other\\keep.exe", L"1;Keep");
    {
        FIREWALL firewall;
        EXPECT_TRUE(firewall.RemoveApplication(kProgram));
    }
    EXPECT_EQ(Entry(kProgram), L"<none>");
    EXPECT_EQ(Entry("C:\\Other\\keep.exe"), L"1;Keep");
    // The confirmation expected here begins with FIREWALL::AddApplication() although it comes from
    // RemoveApplication; the test matches the text as it is logged.
    ExpectInOrder(Log(), {
        "FIREWALL::RemoveApplication() appname=" + std::string(kProgram) + "\n",
        "FIREWALL::~IsAppEnabled(), isenabled=1",
        "FIREWALL::AddApplication() Application " + std::string(kProgram) + " is now removed in the firewall\n",
        "FIREWALL::~RemoveApplication()\n",
    });
}

TEST_F(Firewall, RemovingAProgramThatIsDisabledOrMissingLeavesTheList)
{
    SetEntry(kProgram, L"0;Vex");
    {
        FIREWALL firewall;
        // Having nothing to remove counts as success. A disabled entry is handled like a missing
        // one and stays on the list with its flag and name.
        EXPECT_TRUE(firewall.RemoveApplication(kProgram));
        EXPECT_TRUE(firewall.RemoveApplication("C:\\Not\\listed.exe"));
    }
    EXPECT_EQ(Entry(kProgram), L"0;Vex");
    ExpectInOrder(Log(), {
        "FIREWALL::IsAppEnabled() Application is disabled\n",
        "FIREWALL::AddApplication() Application not found and therefor not removed\n",
        "FIREWALL::~RemoveApplication()\n",
        "FIREWALL::IsAppEnabled() Application is not in exception list\n",
        "FIREWALL::AddApplication() Application not found and therefor not removed\n",
        "FIREWALL::~RemoveApplication()\n",
    });
    EXPECT_EQ(Log().find("is now removed"), std::string::npos);
}

TEST_F(Firewall, FailingFirewallCallsEndTheOperationWithTheirResult)
{
    // This code appears in the expected log lines as 0x80070005.
    const HRESULT denied = E_ACCESSDENIED;
    struct CASE {
        const char* fault;
        const wchar_t* before;
        bool add;   // AddApplication, else RemoveApplication
        const wchar_t* after;
        std::vector<std::string> log;
    };
    // The entry before each case decides whether the faulty call is reached: Add runs for a
    // program that is not listed, get_Enabled needs a listed one, and Remove needs an enabled one.
    // In every case the list must look afterwards as it did before.
    const CASE cases[] = {
        {"Add", L"<none>", true, L"<none>", {"FIREWALL::AddApplication() Add failed: 0x80070005\n"}},
        {"get_Enabled", L"0;Vex", true, L"0;Vex",
         {"FIREWALL::IsAppEnabled() get_Enabled failed: 0x80070005\n", "FIREWALL::AddApplication() failed: 0x80070005\n"}},
        {"get_AuthorizedApplications", L"<none>", true, L"<none>",
         {"FIREWALL::IsAppEnabled() get_AuthorizedApplications failed: 0x80070005\n",
          "FIREWALL::AddApplication() failed: 0x80070005\n"}},
        {"Remove", L"1;Vex", false, L"1;Vex", {"FIREWALL::RemoveApplication() Remove failed: 0x80070005\n"}},
        {"get_Enabled", L"1;Vex", false, L"1;Vex", {"FIREWALL::RemoveApplication() failed: 0x80070005\n"}},
    };
    for (const CASE& c : cases) {
        // Without this the entry and the fault of one case would still be there in the next.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTests\\Firewall");
        if (wcscmp(c.before, L"<none>") != 0)
            SetEntry(kProgram, c.before);
        SetFault(c.fault, denied);
        size_t start = Log().size();
        {
            FIREWALL firewall;
            // None of these faults touches a call made by the constructor, so the object itself
            // must be usable.
            ASSERT_TRUE(firewall.boolUpAndRunning);
            BOOL ok = c.add ? firewall.AddApplication(kProgram, "Vex") : firewall.RemoveApplication(kProgram);
            EXPECT_FALSE(ok) << c.fault;
        }
        EXPECT_EQ(Entry(kProgram), c.after) << c.fault;
        std::vector<std::string> log = c.log;
        // A failed operation also logs its closing line, after the failure.
        log.push_back(c.add ? "FIREWALL::~AddApplication()\n" : "FIREWALL::~RemoveApplication()\n");
        ExpectInOrder(Log().substr(start), log);
    }
}

TEST_F(Firewall, IsAppEnabledReportsTheFailingCall)
{
    SetEntry(kProgram, L"1;Vex");
    SetFault("get_Enabled", E_FAIL);
    FIREWALL firewall;
    // The start value 5 shows that the output is reset to 0 when the call fails, in contrast to an
    // object that is not running, which leaves it alone.
    int enabled = 5;
    EXPECT_EQ(firewall.IsAppEnabled(kProgram, &enabled), E_FAIL);
    EXPECT_EQ(enabled, 0);
    ExpectInOrder(Log(), {"FIREWALL::IsAppEnabled() Application is in exception list\n",
                          "FIREWALL::IsAppEnabled() get_Enabled failed: 0x80004005\n",
                          "FIREWALL::~IsAppEnabled(), isenabled=0"});
}

TEST_F(Firewall, WithoutTheProfileNothingRunsAndEveryCallIsAnAssertion)
{
    struct CASE {
        const char* fault;
        const char* line;
    };
    // Both calls are made by the constructor. When either fails the object exists but is not
    // running, and the methods must refuse to work.
    const CASE cases[] = {
        {"get_LocalPolicy", "FIREWALL::Constructor() get_LocalPolicy failed: 0x80004005\n"},
        {"get_CurrentProfile", "FIREWALL::Constructor() get_CurrentProfile failed: 0x80004005\n"},
    };
    for (const CASE& c : cases) {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTests\\Firewall");
        SetFault(c.fault, E_FAIL);
        // The old file goes first, so that an assertion from the previous case cannot satisfy the
        // search below.
        DeleteFileA((dir + "\\assert.log").c_str());
        size_t start = Log().size();
        {
            FIREWALL firewall;
            EXPECT_FALSE(firewall.boolUpAndRunning) << c.fault;
            int enabled = 7;
            // The result 1 is S_FALSE, which is not a failure code, so a caller has to compare
            // with S_OK. The output keeps its 7 because the method returns before it writes there.
            EXPECT_EQ(firewall.IsAppEnabled(kProgram, &enabled), 1) << c.fault;
            EXPECT_EQ(enabled, 7) << c.fault;
            EXPECT_FALSE(firewall.AddApplication(kProgram, "Vex")) << c.fault;
            EXPECT_FALSE(firewall.RemoveApplication(kProgram)) << c.fault;
        }
        EXPECT_EQ(Entry(kProgram), L"<none>") << c.fault;
        // The constructor reaches its closing log line even after a failed call.
        ExpectInOrder(Log().substr(start), {c.line, "FIREWALL::~Constructor()\n"});
        std::string asserts = AssertLog();
        // The assertion log must contain the failed condition as text and, checked below, the name
        // of the source file.
        size_t first = asserts.find("this->boolUpAndRunning");
        ASSERT_NE(first, std::string::npos) << asserts;
        EXPECT_NE(asserts.find("firewall"), std::string::npos) << asserts;
    }
}

}  // namespace
