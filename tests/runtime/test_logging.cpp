// The diagnostic log, its switches and the assertion handler.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <regex>
#include <string>

#include "base/osys_win32.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "tests/support/scratch.h"

namespace {

using scratch::ReadFile;
using scratch::WriteFile;

// Finds the message box that thread shows, remembers its caption and text and presses
// button. Polls with a bound, since the box appears a little after the call that shows it.
struct BOXWATCH {
    // The starter fills in thread and button before the watcher runs; the watcher fills in the
    // rest.
    DWORD thread;
    int button;
    bool found = false;
    std::string caption, text;
};

// EnumThreadWindows calls this for each top-level window of the thread. "#32770" is the window
// class of dialogs, which message boxes share. Returning FALSE ends the search with the handle
// stored; if no window fits, the caller's NULL stays.
BOOL CALLBACK FindBox(HWND hwnd, LPARAM param)
{
    char name[32];
    GetClassNameA(hwnd, name, sizeof(name));
    if (strcmp(name, "#32770") != 0 || !IsWindowVisible(hwnd))
        return TRUE;
    *(HWND*)param = hwnd;
    return FALSE;
}

unsigned __stdcall WatchBox(void* arg)
{
    BOXWATCH* watch = static_cast<BOXWATCH*>(arg);
    // At most 3000 tries with 10 ms between them, so the watcher gives up after about 30 seconds
    // and leaves found FALSE instead of running on for a box that never appears.
    for (int i = 0; i < 3000 && !watch->found; ++i) {
        HWND box = NULL;
        EnumThreadWindows(watch->thread, FindBox, (LPARAM)&box);
        if (!box) {
            Sleep(10);
            continue;
        }
        char text[8192];
        GetWindowTextA(box, text, sizeof(text));
        watch->caption = text;
        // 0xFFFF is the control number that a message box gives to its text.
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        watch->text = text;
        watch->found = true;
        // Posted and not sent, so the watcher does not wait for the box's thread. The texts are
        // copied before this, because the click destroys the box.
        PostMessageA(GetDlgItem(box, watch->button), BM_CLICK, 0, 0);
    }
    return 0;
}

// The rest of the command line after a child switch.
const char* ChildArgument(const char* name)
{
    // The result runs to the end of the command line, so a child switch has to come last and its
    // path may hold spaces without quotes. A switch with nothing after it gives an empty string,
    // which still counts as found.
    const char* found = strstr(GetCommandLineA(), name);
    return found ? found + strlen(name) : NULL;
}

void CrashReportMarker()
{
    // The relative name puts the file into the current directory, which the child has set to the
    // test's folder.
    WriteFile("crashreason.txt", gCrashReason);
}

// The test program doubles as the child that the tests below start; each child switch runs
// its case and ends the process before the tests would run.
struct CHILDMODE {
    // gChildMode is a global object, so this runs before main and the test framework never starts
    // in a child.
    CHILDMODE()
    {
        if (const char* path = ChildArgument("--logging-child-first=")) {
            LogitOption(("/LOGIT:" + std::string(path)).c_str());
            Logit("first\n");
            LogitOption("/LOGITCLOSE");
            ExitProcess(0);
        }
        if (ChildArgument("--logging-child-debug")) {
            int before = gLogitActive;
            BOOL handled = LogitOption("/LOGDBG");
            // The exit code carries three answers: 100 or more if logging was active before the
            // switch, 1 if the switch was handled and made it active, 2 if Logit wrote something.
            // The test expects 1 + 2 = 3.
            ExitProcess(before * 100 + (handled && gLogitActive ? 1 : 0) + (Logit("x\n") ? 2 : 0));
        }
        if (const char* dir = ChildArgument("--assert-child=")) {
            SetCurrentDirectoryA(dir);
            gAppName = "Setup";
            gAppVersion = "1.00";
            gpfnCrashReport = CrashReportMarker;
            BOXWATCH watch;
            watch.thread = GetCurrentThreadId();
            watch.button = IDNO;
            // The watcher has to run before Assert, which does not return while its box is open.
            // Closing the handle does not end the thread.
            CloseHandle(OSYS::CreateThread(WatchBox, &watch));
            Assert(0, "child==1", __FILE__, __LINE__, "from the child");
            // Reached only if Assert returns. The parent expects 3, so this 0 would show that the
            // No button did not stop the program.
            ExitProcess(0);
        }
    }
} gChildMode;

std::string Crlf(const std::string& lf)
{
    // Gives the expected texts the line ends of assert.log, where each line feed has a CR in
    // front.
    std::string text;
    for (char c : lf) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

int RunSelf(const std::string& args)
{
    int code = 0;
    // Waits for the child to end, so the files it wrote can be read right after this call.
    OSYS::StartProgram(OSYS::GetProgramPath().Text(), args.c_str(), NULL, NULL, STARTPROGRAM_SYNC,
                       NULL, &code);
    return code;
}

// Each test starts with the log closed, the mask 0, no boxes and a current directory of its
// own; all of it is put back afterwards.
class LoggingTest : public scratch::SCRATCHTEST {
protected:
    LoggingTest() : SCRATCHTEST("logging_") {}
    void SetUp() override
    {
        LogitOption("/LOGITCLOSE");
        savedMask = gLogitMask;
        savedNoAssert = gNoAssert;
        savedLocale = gLocale;
        savedName = gAppName;
        savedVersion = gAppVersion;
        gLogitMask = 0;
        // With assertions set to silent, a failing one is recorded without a box that would hold
        // up the run. The tests of the box change this themselves.
        gNoAssert = TRUE;
        gAppName = "Setup";
        gAppVersion = "1.00";
        // Locale 9 gives the English texts that the tests compare with; 7 gives the German ones.
        gLocale = 9;
        SCRATCHTEST::SetUp();
        // Path is asked only after the base class has set up its folder.
        logPath = Path("test.log");
    }
    void TearDown() override
    {
        // The log is closed first, so its file is no longer open when the base class tears down
        // its folder.
        LogitOption("/LOGITCLOSE");
        SCRATCHTEST::TearDown();
        gLogitMask = savedMask;
        gNoAssert = savedNoAssert;
        gLocale = savedLocale;
        gAppName = savedName;
        gAppVersion = savedVersion;
    }
    // The log's lines after the two start lines.
    std::string Body(const std::string& log)
    {
        // The "Running as" line is the second start line, so the body begins after its line feed.
        // A log without that line comes back whole.
        size_t start = log.find("Running as ");
        start = start == std::string::npos ? 0 : log.find('\n', start) + 1;
        return log.substr(start);
    }
    std::string Prefix()
    {
        char text[32];
        // Only the low 20 bits of the thread id are shown, with at least four hex digits and so at
        // most five. The prefix is 7 or 8 characters long, which is why tests measure it instead
        // of assuming a length.
        snprintf(text, sizeof(text), ":%04lx] ", GetCurrentThreadId() & 0xFFFFF);
        return text;
    }

    std::string logPath;
    DWORD savedMask;
    BOOL savedNoAssert;
    int savedLocale;
    STRING savedName, savedVersion;
};

TEST_F(LoggingTest, LevelsPassTheMask)
{
    ASSERT_TRUE(LogitOption(("/LOGIT:" + logPath).c_str()));
    EXPECT_TRUE(gLogitActive);
    // Level 0 passes even with the mask 0.
    EXPECT_EQ(LogitLevel(0, "L0\n"), 1);
    EXPECT_EQ(LogitLevel(2, "L2 before\n"), 0);
    EXPECT_EQ(LogitLevel(2, NULL), 0);
    ASSERT_TRUE(LogitOption("/LOG:2"));
    EXPECT_EQ(gLogitMask, 2u);
    // A NULL text only asks whether the level would be written. It adds no line, as the list of
    // texts at the end shows.
    EXPECT_EQ(LogitLevel(2, NULL), 1);
    EXPECT_EQ(LogitLevel(2, "L2 after\n"), 1);
    EXPECT_EQ(LogitLevel(3, "L3\n"), 0);
    EXPECT_EQ(LogitLevel(0x105, "device before\n"), 0);
    // 271 is 0x10F. The bit 0x100 admits 0x105, and the low part 15 admits 5 and 12, but 0x203
    // stays out because the mask lacks 0x200.
    ASSERT_TRUE(LogitOption("-d:271"));
    EXPECT_EQ(gLogitMask, 0x10Fu);
    EXPECT_EQ(LogitLevel(0x105, "device after\n"), 1);
    EXPECT_EQ(LogitLevel(12, "L12\n"), 1);
    EXPECT_EQ(LogitLevel(0x203, "network\n"), 0);
    EXPECT_EQ(LogitLevel(0x203, NULL), 0);
    LogitOption("/LOGITCLOSE");
    EXPECT_FALSE(gLogitActive);
    EXPECT_EQ(Logit("closed\n"), 0);
    EXPECT_EQ(LogitLevel(0, NULL), 0);

    std::string body = Body(ReadFile(logPath));
    // The last two characters of the prefix, the bracket and the space, are cut off and written
    // again with the bracket escaped for the expression.
    std::regex line("\\[\\d{3}\\.\\d{3}" + Prefix().substr(0, Prefix().size() - 2) + "\\] ([^\r\n]*)\r\n");
    std::string texts;
    for (std::sregex_iterator it(body.begin(), body.end(), line), end; it != end; ++it)
        texts += (*it)[1].str() + "|";
    // The two switches that change the mask write a line of their own, so these stand between the
    // texts; refused levels are missing.
    EXPECT_EQ(texts, "L0|LogitLevel 00000002|L2 after|LogitLevel 0000010f|device after|L12|");
}

TEST_F(LoggingTest, PiecesMakeLinesWithOnePrefix)
{
    ASSERT_TRUE(LogitOption(("/LOGIT:" + logPath).c_str()));
    // Without a line feed the line stays open, so the next piece continues it and gets no second
    // prefix: "a" and "b" become "ab".
    Logit("a");
    Logit("b\n");
    Logit("c%d=%s\n", 5, "x");
    Logit("100%%\n");
    Logit("plain text without conversions\n");
    Logit("%s", std::string(10000, 'x').c_str());
    Logit("\n");
    LogitOption("/LOGITCLOSE");

    std::string body = Body(ReadFile(logPath));
    std::string prefix = Prefix();
    std::regex shape("\\[\\d{3}\\.\\d{3}" + prefix.substr(0, prefix.size() - 2) + "\\] ");
    size_t pos = 0;
    std::string lines[5];
    for (auto& l : lines) {
        size_t end = body.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        l = body.substr(pos, end - pos);
        pos = end + 2;
        ASSERT_GE(l.size(), 15u);
        // The whole prefix, from the opening bracket to the space, has 15 characters with a
        // four-digit thread id, as in "[000.000:1a2c] ", and 16 with five digits. The sum below
        // follows the measured length.
        EXPECT_TRUE(std::regex_match(l.substr(0, 15 + prefix.size() - 7), shape)) << l.substr(0, 30);
        l = l.substr(l.find("] ") + 2);
    }
    // Nothing may follow the fifth line, so the cut part of the long piece has not turned up
    // elsewhere.
    EXPECT_EQ(pos, body.size());
    EXPECT_EQ(lines[0], "ab");
    EXPECT_EQ(lines[1], "c5=x");
    EXPECT_EQ(lines[2], "100%");
    EXPECT_EQ(lines[3], "plain text without conversions");
    // The long piece is cut to 8191 characters with its prefix; the next piece ends the line.
    EXPECT_EQ(lines[4].size() + (15 + prefix.size() - 7), 8191u);
    // With a prefix of 15 characters, 8191 - 15 = 8176 of the 10000 remain.
    EXPECT_EQ(lines[4], std::string(lines[4].size(), 'x'));
}

unsigned __stdcall LogLines(void* arg)
{
    // The thread's number travels in the pointer argument itself, so no storage has to outlive the
    // start of the thread.
    for (int i = 0; i < 200; ++i)
        Logit("thread %d line %d of a piece that is long enough to be interleaved\n", (int)(INT_PTR)arg, i);
    return 0;
}

TEST_F(LoggingTest, PiecesOfConcurrentThreadsStayWhole)
{
    ASSERT_TRUE(LogitOption(("/LOGIT:" + logPath).c_str()));
    ASSERT_TRUE(LogitOption("/LOG:15"));          // the log lock's own mutex lines must not loop
    HANDLE threads[4];
    for (int t = 0; t < 4; ++t)
        threads[t] = OSYS::CreateThread(LogLines, (void*)(INT_PTR)t);
    for (HANDLE thread : threads)
        ASSERT_TRUE(OSYS::WaitThread(thread, -1));
    // Closed only after all four threads have ended, so no line of theirs can meet a closed log.
    LogitOption("/LOGITCLOSE");

    std::string log = ReadFile(logPath);
    // The pattern covers a whole line from bracket to CR LF, so a line broken by another thread is
    // not counted. Other lines that the mask lets through are skipped.
    std::regex line("\\[\\d{3}\\.\\d{3}:[0-9a-f]{4,5}\\] thread (\\d) line (\\d+) of a piece that is long enough to be interleaved\r\n");
    int count[4] = {0, 0, 0, 0};
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        int t = std::stoi((*it)[1].str());
        // The count so far is also the next line number due, so a lost, doubled or swapped line
        // fails here. Lines of different threads may mix freely.
        EXPECT_EQ(std::stoi((*it)[2].str()), count[t]);   // each thread's lines in order
        ++count[t];
    }
    for (int c : count)
        EXPECT_EQ(c, 200);
}

TEST_F(LoggingTest, FirstLineOfAProcessStartsAtZero)
{
    std::string path = Dir + "\\first.log";
    // Needs a fresh process, because the time in the prefix counts from the start of logging in a
    // process, and this one has logged before.
    EXPECT_EQ(RunSelf("--logging-child-first=" + path), 0);
    std::string log = ReadFile(path);
    EXPECT_EQ(log.substr(0, 9), "[000.000:") << log;
    EXPECT_NE(log.find("] Logging starts at "), std::string::npos);
    EXPECT_NE(log.find("] first\r\n"), std::string::npos);
}

TEST_F(LoggingTest, LogDefaultOpensTheDefaultFile)
{
    std::string expected = std::string(OSYS::GetSystemPath(18).Text()) + "Quendal_TEST_RUNTIME_logit.log";
    // The expression below has to match the whole file, so nothing from an earlier run may be left
    // in it.
    DeleteFileA(expected.c_str());
    // With no log open, a mask switch opens the default file itself and then writes its level
    // line. The file therefore holds exactly three lines: the start time, the program and the
    // mask.
    ASSERT_TRUE(LogitOption("/LOG:2"));
    LogitOption("/LOGITCLOSE");
    std::string log = ReadFile(expected);
    std::regex start("\\[\\d{3}\\.\\d{3}:[0-9a-f]{4,5}\\] Logging starts at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n"
                     "\\[\\d{3}\\.\\d{3}:[0-9a-f]{4,5}\\] Running as (.*) \\((\\d+) bytes, \\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d\\)\r\n"
                     "\\[\\d{3}\\.\\d{3}:[0-9a-f]{4,5}\\] LogitLevel 00000002\r\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log, m, start)) << log;
    EXPECT_EQ(m[1].str(), OSYS::GetProgramPath().Text());
    WIN32_FILE_ATTRIBUTE_DATA status;
    ASSERT_TRUE(GetFileAttributesExA(OSYS::GetProgramPath().Text(), GetFileExInfoStandard, &status));
    EXPECT_EQ(m[2].str(), std::to_string(status.nFileSizeLow));
    DeleteFileA(expected.c_str());
}

TEST_F(LoggingTest, NamesKeepAndStandardError)
{
    // A relative name lands in the documents folder.
    std::string relative = "quendal_test_" + std::to_string(GetCurrentProcessId()) + ".log";
    std::string joined = std::string(OSYS::GetSystemPath(18).Text()) + relative;
    ASSERT_TRUE(LogitOption(("/LOGIT:" + relative).c_str()));
    Logit("one\n");
    LogitOption("/LOGITCLOSE");
    // The keep form adds to the existing file, so "one" from the first log is still there, while
    // the hard form further down starts the file afresh.
    ASSERT_TRUE(LogitOption(("/logitkeep:" + joined).c_str()));
    Logit("two\n");
    LogitOption("/LOGITCLOSE");
    std::string kept = ReadFile(joined);
    EXPECT_NE(kept.find("] one\r\n"), std::string::npos);
    EXPECT_NE(kept.find("] two\r\n"), std::string::npos);
    ASSERT_TRUE(LogitOption(("-LOGITHARD:" + joined).c_str()));
    Logit("three\n");
    LogitOption("/LOGITCLOSE");
    std::string fresh = ReadFile(joined);
    EXPECT_EQ(fresh.find("] one\r\n"), std::string::npos);
    EXPECT_NE(fresh.find("] three\r\n"), std::string::npos);
    DeleteFileA(joined.c_str());

    // A later switch closes the current target and opens the new one.
    ASSERT_TRUE(LogitOption(("/LOGIT:" + logPath).c_str()));
    // The first log is still open here; "where" may reach only the second file.
    ASSERT_TRUE(LogitOption(("/LOGIT:" + Dir + "\\second.log").c_str()));
    Logit("where\n");
    LogitOption("/LOGITCLOSE");
    EXPECT_EQ(ReadFile(logPath).find("where"), std::string::npos);
    EXPECT_NE(ReadFile(Dir + "\\second.log").find("] where\r\n"), std::string::npos);

    std::string errPath = Dir + "\\stderr.txt";
    HANDLE file = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    // A file stands in for standard error, so what the log writes there can be read back. The old
    // handle returns before the file is closed, so the process is not left with a dead one.
    SetStdHandle(STD_ERROR_HANDLE, file);
    ASSERT_TRUE(LogitOption("-LOGIT:stderr"));
    Logit("to stderr\n");
    LogitOption("/LOGITCLOSE");
    SetStdHandle(STD_ERROR_HANDLE, saved);
    DWORD flags;
    EXPECT_TRUE(GetHandleInformation(file, &flags));  // the standard handle stays open
    CloseHandle(file);
    EXPECT_NE(ReadFile(errPath).find("] to stderr\r\n"), std::string::npos);

    ASSERT_TRUE(LogitOption("/LOGIT:UNIQUE"));
    LogitOption("/LOGITCLOSE");
    char pattern[64];
    // The pattern has no folder, so the search looks in the current directory, which is the test's
    // own. The process id at the end, in capital hex digits, singles out this process's file.
    snprintf(pattern, sizeof(pattern), "LOGIT_*_*_%lX.log", GetCurrentProcessId());
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_TRUE(std::regex_match(std::string(found.cFileName), std::regex("LOGIT_\\d+_\\d{1,3}_[0-9A-F]+\\.log")));
}

TEST_F(LoggingTest, SwitchRecognition)
{
    // Near misses: a longer name, a missing sign, a missing or non-numeric value. None may be
    // taken for a switch, nor open a log, as checked after the loop.
    const char* others[] = {"/LOGITX", "LOGIT", "/foo", "/LOG:", "/LOG:x", "/D", "/NOASSERTS", "", NULL};
    for (const char* option : others)
        EXPECT_FALSE(LogitOption(option)) << (option ? option : "NULL");
    EXPECT_FALSE(gLogitActive);

    BOOL before = gNoAssert;
    EXPECT_TRUE(LogitOption("/NOASSERT"));
    // The switch flips the setting and does not just set it, so giving it twice restores the old
    // value.
    EXPECT_EQ(gNoAssert, !before);
    EXPECT_TRUE(LogitOption("-noassert"));
    EXPECT_EQ(gNoAssert, before);

    // Static, because only a lambda without captures converts to a plain function pointer, and
    // such a lambda can reach static variables but no other locals.
    static int kinds[4], calls;
    calls = 0;
    gpfnSetCrashDump = [](int kind) -> BOOL { kinds[calls++ % 4] = kind; return TRUE; };
    EXPECT_TRUE(LogitOption("/CRASHDUMP"));
    EXPECT_TRUE(LogitOption("/crashdump:3"));
    EXPECT_TRUE(LogitOption(("/LOGITHARD:" + logPath).c_str()));
    gpfnSetCrashDump = NULL;
    ASSERT_EQ(calls, 3);
    EXPECT_EQ(kinds[0], 2);
    EXPECT_EQ(kinds[1], 3);
    // The hard log switch asks for a crash dump too, with the same kind 2 as "/CRASHDUMP" without
    // a number.
    EXPECT_EQ(kinds[2], 2);

    EXPECT_EQ(RunSelf("--logging-child-debug"), 3);  // debugger output alone makes logging active
}

TEST_F(LoggingTest, AssertionRecordInEnglishAndGerman)
{
    ASSERT_TRUE(LogitOption(("/LOGIT:" + logPath).c_str()));
    SetLastError(0);
    // The location keeps only what follows the last backslash, slash or colon, here "file.cpp",
    // and a NULL message is recorded as "<null>".
    EXPECT_TRUE(Assert(0, "x==1", "C:\\src\\dir/sub:file.cpp", 42, NULL, 1));
    gLocale = 7;
    // Set right before the assertion, since other calls in between could change the last error
    // that the record shows.
    SetLastError(ERROR_FILE_NOT_FOUND);
    // The record holds the line of the assertion below, so the two statements have to stay on
    // adjacent lines.
    int line = __LINE__ + 1;
    EXPECT_TRUE(ASSERTMSG(1==2, "value= %d", 5));
    // The condition holds, so this must leave no record; the comparison of exactly two records
    // below would notice one.
    EXPECT_TRUE(Assert(1, "never", "x.cpp", 1, NULL, 0));
    LogitOption("/LOGITCLOSE");

    std::string english =
        "    Condition: x==1\n    Location : file.cpp line 42\n    Last Err.: 0L ()\n    Add. Info: <null>\n";
    std::string error = OSYS::GetLastErrorString(ERROR_FILE_NOT_FOUND).Text();
    std::string german = "    Bedingung: 1==2\n    Datei: test_logging.cpp Zeile " +
                         std::to_string(line) + "\n    Code : 2L (" + error +
                         ")\n    Info : value= 5\n";
    std::string head = "--- Quendal Setup \\(1\\.00\\) --- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ---\r\n\r\n";
    std::string record = ReadFile(Dir + "\\assert.log");
    std::smatch m;
    // The first group takes as much as it can, so a third record would end up inside it and fail
    // the comparison that follows.
    EXPECT_TRUE(std::regex_match(record, m, std::regex(head + "([\\s\\S]*)" + head + "([\\s\\S]*)"))) << record;
    EXPECT_EQ(m[1].str(), Crlf(english + "\n"));
    EXPECT_EQ(m[2].str(), Crlf(german + "\n"));

    std::string log = ReadFile(logPath);
    // Only the line feed that ends a piece becomes CR LF.
    EXPECT_NE(log.find("] *** ASSERTION FAILED: \n" + english + "\r\n"), std::string::npos);
}

TEST_F(LoggingTest, AssertionBoxContinuesOnYes)
{
    gNoAssert = FALSE;
    BOXWATCH watch;
    watch.thread = GetCurrentThreadId();
    watch.button = IDYES;
    // Started first, because Assert blocks this thread until a button is pressed.
    HANDLE watcher = OSYS::CreateThread(WatchBox, &watch);
    SetLastError(0);
    EXPECT_TRUE(Assert(0, "box==1", "here.cpp", 7, "shown"));
    // watch lives on this stack and is written by the watcher, so it is read, and may go away,
    // only after that thread has ended.
    ASSERT_TRUE(OSYS::WaitThread(watcher, -1));
    ASSERT_TRUE(watch.found);
    // The first 23 characters are the name and version with the separator; what follows is left
    // open.
    EXPECT_EQ(watch.caption.substr(0, 23), "Quendal Setup (1.00) / ");
    EXPECT_EQ(watch.text,
              "An unexpected condition has been encountered.\n\nPlease contact us via our web site and "
              "provide the following information (logged in the assert.log file in the program's "
              "installation folder):\n\n    Condition: box==1\n    Location : here.cpp line 7\n"
              "    Last Err.: 0L ()\n    Add. Info: shown\n\nDo you want to try to continue with the program?");
}

TEST_F(LoggingTest, AssertionBoxStopsTheProgramOnNo)
{
    // The child ends with 3 when No is pressed. A return from Assert would give 0.
    EXPECT_EQ(RunSelf("--assert-child=" + Dir), 3);
    std::string record = ReadFile(Dir + "\\assert.log");
    EXPECT_NE(record.find("    Condition: child==1\r\n"), std::string::npos);
    EXPECT_NE(record.find("    Add. Info: from the child\r\n"), std::string::npos);
    std::string reason = ReadFile(Dir + "\\crashreason.txt");
    // The marker file exists only if the crash report function ran before the process ended, and
    // the reason it was given begins with the text of the box.
    EXPECT_EQ(reason.substr(0, 45), "An unexpected condition has been encountered.");
    EXPECT_NE(reason.find("    Condition: child==1\n"), std::string::npos);
}

}  // namespace
