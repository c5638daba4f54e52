// Registry, synchronization, modules, threads, processes and system queries.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "base/osys_win32.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "tests/support/scratch.h"

namespace {

// The test program doubles as the child that StartProgram runs: "--osys-child-exit=N" ends at
// once with code N, "--osys-child-cwd=FILE" writes the current directory to FILE first.
struct CHILDMODE {
    // Runs while globals are initialized, before main, so a child given an exit code ends before
    // any test starts. The directory is written first because ExitProcess does not return; a
    // command line with both switches therefore does both.
    CHILDMODE()
    {
        const char* line = GetCommandLineA();
        const char* cwd = strstr(line, "--osys-child-cwd=");
        if (cwd) {
            char dir[MAX_PATH];
            DWORD n = GetCurrentDirectoryA(sizeof(dir), dir);
            // 17 is the length of "--osys-child-cwd=". The file name ends at the next blank, so it
            // cannot contain one; if no blank follows, find returns npos and the rest of the line
            // is taken.
            std::string file(cwd + 17);
            file = file.substr(0, file.find(' '));
            FILE* f = fopen(file.c_str(), "wb");
            if (f) {
                // Writes just the n characters of the path, without a terminator, so the parent
                // can compare the whole file with the directory name.
                fwrite(dir, 1, n, f);
                fclose(f);
            }
        }
        const char* code = strstr(line, "--osys-child-exit=");
        if (code)
            ExitProcess((UINT)atoi(code + 18));
    }
} gChildMode;

using scratch::ReadFile;

// Captures log text in a file of its own and keeps assertion boxes off.
class OsysTest : public scratch::SCRATCHTEST {
protected:
    OsysTest() : SCRATCHTEST("osys_") {}
    void SetUp() override
    {
        // Saved before the base SetUp and restored after the base TearDown, so the globals return
        // to what they were before either could change them.
        savedNoAssert = gNoAssert;
        savedMask = gLogitMask;
        SCRATCHTEST::SetUp();
    }
    void TearDown() override
    {
        // A test that leaves early on a failed ASSERT may not reach StopLog, so the log is closed
        // here as well, before the base class tears down.
        LogitOption("/LOGITCLOSE");
        SCRATCHTEST::TearDown();
        gNoAssert = savedNoAssert;
        gLogitMask = savedMask;
    }
    void StartLog(DWORD mask)
    {
        logPath = Path("osys.log");
        // A failed ASSERT leaves only this helper, with the mask unchanged; the calling test goes
        // on.
        ASSERT_TRUE(LogitOption(("/LOGIT:" + logPath).c_str()));
        gLogitMask = mask;
    }
    std::string StopLog()
    {
        // The log is closed before it is read back. Its lines keep their "\r\n" ends, unlike those
        // from AssertLog, so searches in it must include the "\r".
        LogitOption("/LOGITCLOSE");
        return ReadFile(logPath);
    }
    // assert.log is a text file; its lines are compared with "\n" ends.
    std::string AssertLog()
    {
        std::string text = SCRATCHTEST::AssertLog(), lf;
        for (char c : text)
            if (c != '\r')
                lf += c;
        return lf;
    }

    std::string logPath;
    BOOL savedNoAssert;
    DWORD savedMask;
};

// ---- REGISTRY ------------------------------------------------------------------------------

class RegistryTest : public OsysTest {
protected:
    void SetUp() override
    {
        OsysTest::SetUp();
        char name[64];
        // The process id gives each running test program a key of its own, such as
        // "Software\QuendalTest\osys1234".
        snprintf(name, sizeof(name), "osys%lu", GetCurrentProcessId());
        app = name;
        base = "Software\\QuendalTest";
        full = base + "\\" + app;
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, full.c_str());
        // RegDeleteKeyA refuses a key that still has subkeys, so the shared parent goes only when
        // no other key is left below it.
        RegDeleteKeyA(HKEY_CURRENT_USER, base.c_str());
        OsysTest::TearDown();
    }
    // The value as stored: type and raw bytes.
    bool Raw(const char* value, DWORD* type, std::string* bytes)
    {
        // The size goes in as capacity and comes back as the stored length, which for a string
        // includes its zero: "abc" gives 4 bytes. RRF_NOEXPAND keeps environment references
        // unexpanded. A value above 8192 bytes makes this return false.
        char data[8192];
        DWORD size = sizeof(data);
        if (RegGetValueA(HKEY_CURRENT_USER, full.c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, type,
                         data, &size) != ERROR_SUCCESS)
            return false;
        bytes->assign(data, size);
        return true;
    }

    std::string app, base, full;
};

TEST_F(RegistryTest, ValuesRoundTripWithTheirStoredForm)
{
    StartLog(2);
    REGISTRY reg(app.c_str(), base.c_str(), 1);
    ASSERT_NE(reg.hKey, (HKEY)NULL);
    EXPECT_STREQ(reg.Path.Text(), full.c_str());
    EXPECT_EQ(reg.hHive, HKEY_CURRENT_USER);

    // The pattern contains zero bytes: at i = 73 the sum is 512, whose low byte is 0. The round
    // trip therefore works only if the length is carried along and no step stops at a zero.
    std::string big(5000, 0);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 7 + 1);
    ASSERT_TRUE(reg.Write("text", "abc"));
    ASSERT_TRUE(reg.Write("big", big.data(), (int)big.size()));
    ASSERT_TRUE(reg.Write("number", 0x12345678));
    ASSERT_TRUE(reg.Write("zero", 0));
    const unsigned char bin[] = {0, 1, 0, 0xFF};
    ASSERT_TRUE(reg.Write("bin", bin, 4));

    DWORD type;
    std::string raw;
    ASSERT_TRUE(Raw("text", &type, &raw));
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_STREQ(raw.c_str(), "abc");
    ASSERT_TRUE(Raw("number", &type, &raw));
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    // A DWORD is stored with its low byte first, so 0x12345678 reads back as 78 56 34 12.
    EXPECT_EQ(raw, std::string("\x78\x56\x34\x12", 4));
    // A literal 0 could also convert to a null pointer; the stored type shows that the number form
    // of Write was chosen.
    ASSERT_TRUE(Raw("zero", &type, &raw));
    EXPECT_EQ(type, (DWORD)REG_DWORD);

    BINARY out;
    ASSERT_TRUE(reg.Read("text", out));
    // Length() is 3 here although four bytes are stored, so the terminating zero is not counted in
    // the result.
    EXPECT_EQ(std::string(out.Buffer, out.Length()), "abc");
    ASSERT_TRUE(reg.Read("big", out));
    EXPECT_EQ(std::string(out.Buffer, out.Length()), big);
    ASSERT_TRUE(reg.Read("bin", out));
    EXPECT_EQ(std::string(out.Buffer, out.Length()), std::string((const char*)bin, 4));

    char buffer[16];
    DWORD size = sizeof(buffer);
    // Filled with 'x' so that a zero found behind the data must come from Read and cannot be left
    // over from before.
    memset(buffer, 'x', sizeof(buffer));
    ASSERT_TRUE(reg.Read("text", buffer, &size));
    EXPECT_STREQ(buffer, "abc");
    size = sizeof(buffer);
    memset(buffer, 'x', sizeof(buffer));
    ASSERT_TRUE(reg.Read("bin", buffer, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(buffer, 5), std::string("\0\1\0\xFF\0", 5));  // a zero behind
    size = sizeof(buffer);
    ASSERT_TRUE(reg.Read("number", buffer, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(*(DWORD*)buffer, 0x12345678u);
    size = 100;
    char small[100];
    EXPECT_FALSE(reg.Read("big", small, &size));  // too small: failure, size 0
    EXPECT_EQ(size, 0u);

    std::string log = StopLog();
    EXPECT_NE(log.find("REGISTRY::Write String value= text; data=abc, error=00000000\r\n"), std::string::npos);
    // 305419896 is 0x12345678 in decimal.
    EXPECT_NE(log.find("REGISTRY::Write DWORD value= number; data=305419896, error=00000000\r\n"), std::string::npos);
    EXPECT_NE(log.find("REGISTRY::Write binary value= big, error=00000000\r\n"), std::string::npos);
    EXPECT_NE(log.find("REGISTRY::Read key=big, ok=1, error=0\r\n"), std::string::npos);
}

TEST_F(RegistryTest, MissingValuesAndDeletion)
{
    REGISTRY reg(app.c_str(), base.c_str(), (INT_PTR)HKEY_CURRENT_USER);
    ASSERT_NE(reg.hKey, (HKEY)NULL);
    // The starting content shows that a failed read leaves a BINARY as it was, whereas the buffer
    // form reports failure through a size of 0 too.
    BINARY out("keep", 4);
    EXPECT_FALSE(reg.Read("missing", out));
    EXPECT_EQ(std::string(out.Buffer, out.Length()), "keep");
    char buffer[8];
    DWORD size = sizeof(buffer);
    EXPECT_FALSE(reg.Read("missing", buffer, &size));
    EXPECT_EQ(size, 0u);

    ASSERT_TRUE(reg.Write("v", "1"));
    EXPECT_TRUE(reg.DeleteValue("v"));
    EXPECT_FALSE(reg.Read("v", out));
    EXPECT_FALSE(reg.DeleteValue("v"));

    {
        // Creating "a\b" also creates the level "a" in between, which gives the plain DeleteKey
        // below a key that it must refuse. The block ends the object before its parent is deleted.
        REGISTRY sub(HKEY_CURRENT_USER, full.c_str(), "a\\b", REGISTRY_CREATE);
        ASSERT_NE(sub.hKey, (HKEY)NULL);
        ASSERT_TRUE(sub.Write("x", 1));
    }
    EXPECT_FALSE(reg.DeleteKey("a"));             // has a subkey
    EXPECT_TRUE(reg.DeleteKey("a", TRUE));
    // Opened for reading because that mode does not create the key, so a NULL handle shows that
    // the whole branch is gone.
    REGISTRY gone(HKEY_CURRENT_USER, full.c_str(), "a", REGISTRY_OPENREAD);
    EXPECT_EQ(gone.hKey, (HKEY)NULL);
}

TEST_F(RegistryTest, KeyPathAndOpenModes)
{
    // Backslashes around the parts are trimmed and one is put between them. Without an application
    // name the path is the base key alone, with no trailing backslash.
    struct {
        const char* basekey;
        const char* app;
        std::string path;
    } cases[] = {
        {"Software\\QuendalTest\\", "\\\\p1\\\\", "Software\\QuendalTest\\p1"},
        {"Software\\QuendalTest", "p2\\q", "Software\\QuendalTest\\p2\\q"},
        {"Software\\QuendalTest\\", NULL, "Software\\QuendalTest"},
    };
    for (auto& c : cases) {
        REGISTRY reg(c.app, c.basekey, 1);
        ASSERT_NE(reg.hKey, (HKEY)NULL) << c.path;
        EXPECT_STREQ(reg.Path.Text(), c.path.c_str());
    }
    // These keys lie beside the fixture's own one, so TearDown would not remove them, and the
    // parent key could not be deleted while they exist.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTest\\p1");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTest\\p2");

    {
        // Neither open mode creates a missing key; only REGISTRY_CREATE does. Writing through an
        // object whose hKey is NULL just returns FALSE.
        REGISTRY missing(HKEY_CURRENT_USER, base.c_str(), "nothere", REGISTRY_OPENREAD);
        EXPECT_EQ(missing.hKey, (HKEY)NULL);
        EXPECT_FALSE(missing.Write("v", "x"));
        REGISTRY writer(HKEY_CURRENT_USER, base.c_str(), "nothere", REGISTRY_OPENWRITE);
        EXPECT_EQ(writer.hKey, (HKEY)NULL);
    }
    {
        REGISTRY created(HKEY_CURRENT_USER, base.c_str(), app.c_str(), REGISTRY_CREATE);
        ASSERT_NE(created.hKey, (HKEY)NULL);
        EXPECT_TRUE(created.Write("w", "1"));
        // Access belongs to each handle: the same key is open three times here, and only the
        // reader is refused.
        REGISTRY reader(HKEY_CURRENT_USER, base.c_str(), app.c_str(), REGISTRY_OPENREAD);
        ASSERT_NE(reader.hKey, (HKEY)NULL);
        EXPECT_FALSE(reader.Write("w", "2"));     // read access only
        REGISTRY writer(HKEY_CURRENT_USER, base.c_str(), app.c_str(), REGISTRY_OPENWRITE);
        EXPECT_TRUE(writer.Write("w", "3"));
    }

    // An unknown mode ends in an assertion with the constant condition FALSE and leaves hKey at
    // NULL.
    REGISTRY bad(HKEY_CURRENT_USER, base.c_str(), app.c_str(), 999);
    EXPECT_EQ(bad.hKey, (HKEY)NULL);
    EXPECT_NE(AssertLog().find("    Condition: FALSE\n"), std::string::npos);
}

TEST_F(RegistryTest, ApplicationNameWithBracketAssertsAndStillOpens)
{
    // The bracket is reported, yet the key is opened all the same. Its name "<bad>osys..." lies
    // outside the fixture's key, so the test deletes it itself.
    std::string name = "<bad>" + app;
    {
        REGISTRY reg(name.c_str(), base.c_str(), 1);
        EXPECT_NE(reg.hKey, (HKEY)NULL);
    }
    EXPECT_NE(AssertLog().find("    Condition: app[0]!='<'\n    Location : registry.cpp line "),
              std::string::npos);
    RegDeleteTreeA(HKEY_CURRENT_USER, (base + "\\" + name).c_str());
}

TEST_F(RegistryTest, AutostartStoresQuotedProgramAndRemovesIt)
{
    const char run[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    std::string name = "QuendalTest" + app;
    std::string expected = "\"" + std::string(OSYS::GetProgramPath().Text()) + "\"";
    // Both placeholders and the plain path of the running program must give the same stored text,
    // the path in quotes. The comparison covers size bytes, which include the terminating zero, so
    // a value stored without it would differ.
    for (const char* command : {"<self>", "<OWNFILE>", OSYS::GetProgramPath().Text()}) {
        ASSERT_TRUE(OSYS::SetAutostart(name.c_str(), command));
        char data[1024];
        DWORD size = sizeof(data), type = 0;
        ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, run, name.c_str(), RRF_RT_ANY, &type, data, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, (DWORD)REG_SZ);
        EXPECT_EQ(std::string(data, size), expected + std::string(1, '\0'));  // with its zero
    }
    // Any other command is stored as given, without quotes, since it may carry arguments.
    ASSERT_TRUE(OSYS::SetAutostart(name.c_str(), "notepad.exe /x"));
    char data[1024];
    DWORD size = sizeof(data);
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, run, name.c_str(), RRF_RT_REG_SZ, NULL, data, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(data, "notepad.exe /x");

    EXPECT_TRUE(OSYS::SetAutostart(name.c_str(), NULL));
    // RegGetValueA has overwritten size with the length of the last value, so the capacity must be
    // set again.
    size = sizeof(data);
    EXPECT_NE(RegGetValueA(HKEY_CURRENT_USER, run, name.c_str(), RRF_RT_ANY, NULL, data, &size),
              ERROR_SUCCESS);
}

// ---- Shell folders, version, queries -------------------------------------------------------

std::string ShellFolder(HKEY hive, const char* value)
{
    char data[1024];
    DWORD size = sizeof(data);
    // A failed query gives an empty string, which the caller turns into a test failure that names
    // the value.
    if (RegGetValueA(hive, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                     value, RRF_RT_REG_SZ, NULL, data, &size) != ERROR_SUCCESS)
        return "";
    return data;
}

TEST_F(OsysTest, SystemPathsComeFromTheShellFolders)
{
    struct {
        int code;
        HKEY hive;
        const char* value;
    } cases[] = {
        {8, HKEY_CURRENT_USER, "Desktop"},     {18, HKEY_CURRENT_USER, "Personal"},
        {6, HKEY_CURRENT_USER, "Personal"},    {5, HKEY_CURRENT_USER, "AppData"},
        {0, HKEY_CURRENT_USER, "Programs"},    {10, HKEY_LOCAL_MACHINE, "Common Programs"},
        {12, HKEY_LOCAL_MACHINE, "Common Documents"}, {13, HKEY_LOCAL_MACHINE, "Common AppData"},
    };
    for (auto& c : cases) {
        std::string folder = ShellFolder(c.hive, c.value);
        ASSERT_FALSE(folder.empty()) << c.value;
        // The registry value may come without a trailing backslash, but GetSystemPath is expected
        // to end in exactly one.
        if (folder.back() != '\\')
            folder += '\\';
        EXPECT_STREQ(OSYS::GetSystemPath(c.code).Text(), folder.c_str()) << c.code;
    }
    STRING program = OSYS::GetSystemPath(2);
    ASSERT_TRUE(program.NotEmpty());
    EXPECT_EQ(program[program.Length() - 1], '\\');

    // An unknown code gives a null string and two assertion records, with the code in the
    // additional text.
    EXPECT_TRUE(OSYS::GetSystemPath(99).IsNull());
    std::string record = AssertLog();
    EXPECT_NE(record.find("    Condition: FALSE\n"), std::string::npos);
    EXPECT_NE(record.find("    Condition: rc==ERROR_SUCCESS\n"), std::string::npos);
    EXPECT_NE(record.find("    Add. Info: GetSystemPath 99\n"), std::string::npos);
}

TEST_F(OsysTest, VersionAndSmallQueries)
{
    EXPECT_EQ(OSYS::GetWinVersion(), 6);

    char name[MAX_PATH];
    GetModuleFileNameA(NULL, name, sizeof(name));
    EXPECT_STREQ(OSYS::GetProgramPath().Text(), name);

    EXPECT_TRUE(OSYS::GetUserName().NotEmpty());
    EXPECT_TRUE(OSYS::GetComputerName().NotEmpty());
    EXPECT_TRUE(OSYS::GetDateString().NotEmpty());
    STRING time = OSYS::GetTimeString();
    EXPECT_GE(time.Length(), 5);

    EXPECT_STREQ(OSYS::GetCurrentDirectory().Text(), Dir.c_str());
    // SetUp has made the scratch directory current, which the line above confirms; from here on
    // the process is back in OldDir, and the failed change must not count as success.
    EXPECT_TRUE(OSYS::SetCurrentDirectory(OldDir));
    EXPECT_STREQ(OSYS::GetCurrentDirectory().Text(), OldDir);
    EXPECT_FALSE(OSYS::SetCurrentDirectory((Dir + "\\missing").c_str()));

    LONGLONG counter = 0, frequency = 0, later = 0;
    EXPECT_TRUE(OSYS::GetPerformanceCounter(&counter, &frequency));
    EXPECT_GT(frequency, 0);
    // The frequency is optional, but at least the counter must be asked for: with two NULL
    // pointers the call fails.
    EXPECT_TRUE(OSYS::GetPerformanceCounter(&later, NULL));
    EXPECT_GE(later, counter);
    EXPECT_FALSE(OSYS::GetPerformanceCounter(NULL, NULL));
}

TEST_F(OsysTest, ErrorTexts)
{
    STRING text = OSYS::GetLastErrorString(ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(text.NotEmpty());
    // Windows ends its message texts with a line break, so this checks that it has been cut off.
    EXPECT_NE(text[text.Length() - 1], '\n');
    EXPECT_NE(text[text.Length() - 1], '\r');
    // The error code must be set directly before the call, as any API call in between could
    // replace it.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(OSYS::GetLastErrorString().Text(), text.Text());
    EXPECT_STREQ(OSYS::GetLastErrorString(0x2345678).Text(), "<no error>");
}

// ---- String resources ----------------------------------------------------------------------

// A copy of this program with a string table added, loaded as a data file.
HMODULE MakeStringModule(const std::string& dir, std::string* path)
{
    *path = dir + "\\strings.dll";
    if (!CopyFileA(OSYS::GetProgramPath().Text(), path->c_str(), FALSE))
        return NULL;
    // Block 6 holds the ids 80 to 95: 80 "First", 81 "Hello resource", 95 "Last", the others
    // empty. Block 7 (ids 96 to 111) is damaged: its first text claims more than the block.
    std::wstring block;
    for (int i = 0; i < 16; ++i) {
        const wchar_t* text = i == 0 ? L"First" : i == 1 ? L"Hello resource" : i == 15 ? L"Last" : L"";
        block += (wchar_t)wcslen(text);
        block += text;
    }
    const wchar_t damaged[] = {500, L'x', L'y'};
    HANDLE update = BeginUpdateResourceA(path->c_str(), FALSE);
    if (!update)
        return NULL;
    UpdateResourceA(update, RT_STRING, MAKEINTRESOURCEA(6), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                    (void*)block.data(), (DWORD)(block.size() * sizeof(wchar_t)));
    UpdateResourceA(update, RT_STRING, MAKEINTRESOURCEA(7), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                    (void*)damaged, (DWORD)sizeof damaged);
    if (!EndUpdateResourceA(update, FALSE))
        return NULL;
    return LoadLibraryExA(path->c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
}

TEST_F(OsysTest, StringsFromAResourceModule)
{
    std::string path;
    HMODULE module = MakeStringModule(Dir, &path);
    ASSERT_NE(module, (HMODULE)NULL);
    const struct {
        int Id;
        const char* Text;
    } cases[] = {{80, "First"},       {81, "Hello resource"}, {95, "Last"},
                 {82, "<STR-ERR>"},   // empty
                 {4711, "<STR-ERR>"}, // missing
                 {96, "<STR-ERR>"},  {97, "<STR-ERR>"},      // in the damaged block
                 {-1, "<STR-ERR>"},  {0x10050, "<STR-ERR>"}};
    for (const auto& c : cases)
        EXPECT_STREQ(OSYS::GetStringFromResource(c.Id, module).Text(), c.Text) << c.Id;

    HMODULE saved = gResourceModule;
    gResourceModule = module;
    StartLog(12);
    EXPECT_STREQ(OSYS::GetStringFromResource(81).Text(), "Hello resource");
    gResourceModule = saved;
    EXPECT_NE(StopLog().find("OSYS::GetStringFromResource 81 returns Hello resource\r\n"),
              std::string::npos);
    FreeLibrary(module);
}

// ---- Synchronization -----------------------------------------------------------------------

TEST_F(OsysTest, EventSetResetWait)
{
    EVENTSEM event;
    EXPECT_FALSE(event.Wait(0));
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(-1));                 // manual reset: stays set
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.Wait(0));

    EVENTSEM signalled(TRUE);
    EXPECT_TRUE(signalled.Wait(0));
}

unsigned __stdcall WaitForEvent(void* arg)
{
    // Blocks without limit until the event is set, which lets the test decide when this thread
    // ends.
    static_cast<EVENTSEM*>(arg)->Wait(-1);
    return 0;
}

TEST_F(OsysTest, WaitThreadPollsSilentlyAndClosesAnEndedThread)
{
    EVENTSEM go;
    StartLog(0);
    HANDLE thread = OSYS::CreateThread(WaitForEvent, &go);
    ASSERT_NE(thread, (HANDLE)NULL);
    // A timeout of 0 is a poll: it writes nothing to the log, while the wait with timeout 1 below
    // logs its failure.
    EXPECT_FALSE(OSYS::WaitThread(thread, 0));
    DWORD flags;
    // GetHandleInformation succeeds only on a valid handle, so a wait that timed out has not
    // closed it.
    EXPECT_TRUE(GetHandleInformation(thread, &flags));   // still open
    EXPECT_FALSE(OSYS::WaitThread(thread, 1));
    go.Set();
    // After this successful wait the handle value is only formatted into the expected log text and
    // no longer used as a handle.
    EXPECT_TRUE(OSYS::WaitThread(thread, -1));
    std::string log = StopLog();

    char opened[128], polled[128], waited[128];
    snprintf(opened, sizeof(opened), "OSYS::CreateThread returned hthread= %p, tid= ", thread);
    snprintf(polled, sizeof(polled), "OSYS::WaitThread hthread=%p, timeout=0", thread);
    snprintf(waited, sizeof(waited), "OSYS::WaitThread hthread=%p timeout=1 failed ", thread);
    EXPECT_NE(log.find(opened), std::string::npos);
    EXPECT_EQ(log.find(polled), std::string::npos);
    EXPECT_NE(log.find(waited), std::string::npos);

    EXPECT_FALSE(OSYS::WaitThread(NULL, 0));
    EXPECT_NE(AssertLog().find("    Condition: hthread!=NULL\n"), std::string::npos);
}

// The test fills in mutex and release, the thread fills in obtained. The test reads the result
// only after WaitThread has returned, so the probe itself needs no lock.
struct MUTEXPROBE {
    MUTEXSEM* mutex;
    BOOL obtained;
    BOOL release;
};

unsigned __stdcall TryMutex(void* arg)
{
    MUTEXPROBE* probe = static_cast<MUTEXPROBE*>(arg);
    // Has to run in a thread of its own, because Obtain succeeds again for a thread that already
    // owns the mutex.
    probe->obtained = probe->mutex->Obtain(0);
    if (probe->obtained && probe->release)
        probe->mutex->Release();
    return 0;
}

TEST_F(OsysTest, MutexIsRecursiveExclusiveAndReportsAbandonment)
{
    StartLog(11);
    // TRUE makes this thread the owner from the start. The Obtain below raises the count to two,
    // so two releases succeed and the third fails with an assertion.
    MUTEXSEM mutex(TRUE, NULL);
    EXPECT_TRUE(mutex.Obtain(0));                // recursive for its owner
    std::string log = StopLog();
    char created[96], obtained[96];
    snprintf(created, sizeof(created), "MUTEXSEM::MUTEXSEM created %p, name= <NULL>\r\n", mutex.hmux);
    snprintf(obtained, sizeof(obtained), "MUTEXSEM::Obtain %p rc= 0\r\n", mutex.hmux);
    EXPECT_NE(log.find(created), std::string::npos);
    EXPECT_NE(log.find(obtained), std::string::npos);
    MUTEXPROBE probe = {&mutex, TRUE, TRUE};
    ASSERT_TRUE(OSYS::WaitThread(OSYS::CreateThread(TryMutex, &probe), -1));
    EXPECT_FALSE(probe.obtained);
    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());               // not owned any more
    EXPECT_NE(AssertLog().find("    Condition: ok\n"), std::string::npos);

    // With release FALSE the thread ends as owner. Windows then hands the mutex to the next waiter
    // but marks it as abandoned, which Obtain returns as FALSE; the Release that follows is still
    // needed, and it succeeds because ownership did pass.
    probe = {&mutex, FALSE, FALSE};              // the thread ends while owning it
    ASSERT_TRUE(OSYS::WaitThread(OSYS::CreateThread(TryMutex, &probe), -1));
    EXPECT_TRUE(probe.obtained);
    EXPECT_FALSE(mutex.Obtain(0));               // abandoned: owned, but reported
    EXPECT_TRUE(mutex.Release());

    char name[64];
    snprintf(name, sizeof(name), "QuendalTestMutex%lu", GetCurrentProcessId());
    MUTEXSEM named(FALSE, name);
    // OpenMutexA finds existing objects only, so a handle here shows that the name reached the
    // system.
    HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, name);
    EXPECT_NE(other, (HANDLE)NULL);
    CloseHandle(other);
}

TEST_F(OsysTest, CriticalSectionAndThreadPriority)
{
    CRITSECT lock;
    ASSERT_NE(lock.pCritSect, (CRITICAL_SECTION*)NULL);
    // Entered twice by one thread to check that it does not block itself; each Enter needs its own
    // Leave.
    lock.Enter();
    lock.Enter();
    lock.Leave();
    lock.Leave();

    int before = GetThreadPriority(GetCurrentThread());
    {
        RAISETHREADPRIORITY raise(THREAD_PRIORITY_HIGHEST);
        EXPECT_TRUE(raise.RaiseOk);
        EXPECT_EQ(raise.PrevPriority, before);
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
        // A later SetPriority does not replace the remembered value: at the end of the block the
        // thread returns to before, not to HIGHEST.
        EXPECT_TRUE(raise.SetPriority(THREAD_PRIORITY_ABOVE_NORMAL));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    }
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), before);
    {
        // The second argument is the priority to leave behind at the end of the block, in place of
        // the former one. The test must therefore restore before itself, or later tests would run
        // at LOWEST.
        RAISETHREADPRIORITY raise(THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_LOWEST);
    }
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
    SetThreadPriority(GetCurrentThread(), before);
}

// ---- DLLINTERFACE --------------------------------------------------------------------------

TEST_F(OsysTest, ModulesLoadLookUpAndUnload)
{
    DLLINTERFACE dll("kernel32.dll", "GetTickCount");
    ASSERT_NE(dll.hDll, (HMODULE)NULL);
    EXPECT_STREQ(dll.DllName, "kernel32.dll");
    EXPECT_STREQ(dll.FunctionName, "GetTickCount");
    // kernel32 is loaded in every Windows process, so the expected address can be had without
    // another load.
    FARPROC expected = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount");
    EXPECT_EQ(dll.GetFunction(), expected);
    EXPECT_EQ(dll.GetFunction("GetTickCount"), expected);
    EXPECT_EQ(dll.GetFunction("NoSuchExportAnywhere"), (FARPROC)NULL);

    // FALSE has two meanings, told apart by hDll: non-NULL when the module loaded but lacks the
    // function, NULL when the module itself failed.
    EXPECT_FALSE(dll.Load("kernel32.dll", "NoSuchExportAnywhere"));
    EXPECT_NE(dll.hDll, (HMODULE)NULL);          // loaded, function missing
    EXPECT_FALSE(dll.Load("quendal_no_such_module.dll"));
    EXPECT_EQ(dll.hDll, (HMODULE)NULL);
    EXPECT_TRUE(dll.Load("kernel32.dll"));
    // Loading without a function name drops the earlier one, so GetFunction has nothing to return.
    EXPECT_EQ(dll.GetFunction(), (FARPROC)NULL);
    EXPECT_FALSE(dll.Load(NULL));
    EXPECT_EQ(dll.hDll, (HMODULE)NULL);

    std::string longname(200, 'a');
    EXPECT_FALSE(dll.Load(longname.c_str()));
    // DllName holds at most 127 characters; of this 200-character name the rest is cut off.
    EXPECT_EQ(strlen(dll.DllName), 127u);
}

TEST_F(OsysTest, BareModuleNamesAreNotTakenFromTheCurrentDirectory)
{
    std::string path;
    HMODULE data = MakeStringModule(Dir, &path);  // any loadable module file
    ASSERT_NE(data, (HMODULE)NULL);
    FreeLibrary(data);
    // The scratch directory is current during the test, so a search that included the current
    // directory would find this file by its bare name. Loading it by full path afterwards shows
    // that the file itself is loadable and that the first failure comes from the search.
    std::string probe = Dir + "\\quendalprobe.dll";
    ASSERT_TRUE(CopyFileA(path.c_str(), probe.c_str(), FALSE));

    DLLINTERFACE dll;
    EXPECT_FALSE(dll.Load("quendalprobe.dll"));
    EXPECT_TRUE(dll.Load(probe.c_str()));
}

// ---- StartProgram --------------------------------------------------------------------------

TEST_F(OsysTest, CommandLineQuoting)
{
    // An empty file is enough, because only its existence matters for the quoting.
    std::string blanks = Dir + "\\with blank.exe";
    FILE* f = fopen(blanks.c_str(), "wb");
    ASSERT_NE(f, (FILE*)NULL);
    fclose(f);
    // With arguments, a program path containing blanks is quoted, but not twice. Without arguments
    // the text may be a whole command line, such as "cmd.exe /c exit 3", so it stays as it is
    // unless it names an existing file.
    struct {
        std::string program;
        const char* args;
        std::string line;
    } cases[] = {
        {"C:\\Program Files\\x.exe", "-a", "\"C:\\Program Files\\x.exe\" -a"},
        {"\"C:\\Program Files\\x.exe\"", "-a", "\"C:\\Program Files\\x.exe\" -a"},
        {"C:\\Program Files\\x.exe", "", "C:\\Program Files\\x.exe"},
        {"cmd.exe /c exit 3", NULL, "cmd.exe /c exit 3"},
        {blanks, NULL, "\"" + blanks + "\""},  // an existing file with blanks is quoted
    };
    for (auto& c : cases)
        EXPECT_STREQ(OSYS::MakeCommandLine(c.program.c_str(), c.args).Text(), c.line.c_str());
}

TEST_F(OsysTest, StartProgramExitCodesAndFailures)
{
    std::string self = OSYS::GetProgramPath().Text();
    // The blank in the directory name makes the start depend on correct quoting. The copied test
    // program acts as the child through CHILDMODE.
    std::string copy = Dir + "\\sub dir";
    CreateDirectoryA(copy.c_str(), NULL);
    copy += "\\child.exe";
    ASSERT_TRUE(CopyFileA(self.c_str(), copy.c_str(), FALSE));

    int code = 0;
    EXPECT_TRUE(OSYS::StartProgram(copy.c_str(), "--osys-child-exit=3", NULL, NULL,
                                   STARTPROGRAM_SYNC | STARTPROGRAM_HIDE, NULL, &code));
    EXPECT_EQ(code, 3);
    // The exit code must also arrive with a leading "#", with the whole command line given as the
    // program, and with STARTPROGRAM_PUMP added to the wait.
    EXPECT_TRUE(OSYS::StartProgram("#cmd.exe", "/c exit 7", NULL, NULL, STARTPROGRAM_SYNC, NULL, &code));
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(OSYS::StartProgram("cmd.exe /c exit 9", NULL, NULL, "title",
                                   STARTPROGRAM_SYNC | STARTPROGRAM_PUMP, NULL, &code));
    EXPECT_EQ(code, 9);

    StartLog(0);
    // Reset so that the -8 must come from this call. It stands for no exit code and appears both
    // for a failed start and, below, for a start that does not wait.
    code = 0;
    EXPECT_FALSE(OSYS::StartProgram((Dir + "\\missing.exe").c_str(), "-a", NULL, NULL,
                                    STARTPROGRAM_SYNC, NULL, &code));
    EXPECT_EQ(code, -8);
    std::string log = StopLog();
    EXPECT_NE(log.find("OSYS::StartProgram rc= 0\r\n"), std::string::npos);
    EXPECT_NE(log.find("OSYS::StartProgram getlasterrorstring returned "), std::string::npos);
    EXPECT_NE(log.find("StartProgram done ok= 0\r\n"), std::string::npos);

    // Asynchronous with the handles handed over, in a working directory of its own.
    std::string work = Dir + "\\work";
    CreateDirectoryA(work.c_str(), NULL);
    // The switch for the file comes first and ends at the blank. The file lies in Dir and not in
    // work, so its path does not depend on the directory being tested.
    std::string args = "--osys-child-cwd=" + Dir + "\\cwd.txt --osys-child-exit=4";
    PROCESS_INFORMATION pi;
    code = 0;
    ASSERT_TRUE(OSYS::StartProgram(copy.c_str(), args.c_str(), work.c_str(), NULL, 0, &pi, &code));
    EXPECT_EQ(code, -8);
    // The wait must come before GetExitCodeProcess, which reports STILL_ACTIVE for a running
    // process; it also ensures that cwd.txt is complete before it is read.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitcode = 0;
    GetExitCodeProcess(pi.hProcess, &exitcode);
    EXPECT_EQ(exitcode, 4u);
    // With pi passed in, both handles belong to the caller, which has to close them.
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(ReadFile(Dir + "\\cwd.txt"), work);
}

}  // namespace
