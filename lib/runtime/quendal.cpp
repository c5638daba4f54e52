/*
 * Writes log text to a file, a console, standard error or the debugger, and reports failed checks.
 * LogitOption carries out the switches, opening and closing the target through OpenLog and
 * CloseLog; Logit and LogitLevel filter, and LogitV builds the line and writes it under gLogLock.
 * AssertFormat builds a message for Assert, which logs the failure, asks the user and, on No, runs
 * gpfnCrashReport and ends the process. The log can raise assertions and assertions write to the
 * log, so a counter per thread for each stops the recursion.
 */
#include "runtime/quendal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <new>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "runtime/frameglobals.h"

DWORD gLogitMask = 0;
BOOL gLogitActive = FALSE;
BOOL gNoAssert = FALSE;
volatile LONG gAssertCount = 0;
STRING gVendorName("Quendal");
BOOL (*gpfnSetCrashDump)(int kind) = NULL;
void (*gpfnCrashReport)(void) = NULL;
BOOL (*gpfnAssertHook)(const char* condition, const char* file, int line, const char* message) = NULL;
char gCrashReason[4096];

namespace {

constexpr int LOG_LINE_MAX = 8191;

// Tells CloseLog whether the handle is the log's own to close, and LogFileName whether there is a
// file to name.
enum LOGTARGET { TARGET_NONE, TARGET_FILE, TARGET_CONSOLE, TARGET_STDERR };

HANDLE gLogHandle = NULL;
LOGTARGET gLogTarget = TARGET_NONE;
char gLogFileName[260];
volatile BOOL gLogFileOn = FALSE;
volatile BOOL gLogDebugOn = FALSE;
BOOL gLogHard = FALSE;
BOOL gLogKeep = FALSE;
BOOL gConsoleMade = FALSE;
// Created by the first text written and never deleted afterwards.
MUTEXSEM* volatile gLogLock = NULL;
LONGLONG gTimeBase = 0;
LONGLONG gTimeFrequency = 0;
// 0 no base yet, 1 a thread is setting it, 2 base and frequency can be read.
volatile LONG gTimeBaseSet = 0;
// Changed only under the lock or while a log is being opened. Text without a final newline leaves
// it FALSE, so "a" followed by "b\n" gives one line with one prefix.
BOOL gAtLineStart = TRUE;

// The log writes through MUTEXSEM, whose own log lines would come back here; text produced
// while this thread is already inside the log (or the assertion handler) is dropped.
// The counters live in system TLS slots: the compiler's thread_local would bring its TLS
// emulation and the posix thread library into every program. Neither the slot look-up nor
// its first allocation changes the thread's last-error value, which callers log afterwards.
class THREADCOUNTER {
public:
    operator int() const
    {
        DWORD slot = Slot();
        // Without a slot the counter reads as 0 and the guard against re-entry is off, but logging
        // still works.
        if (slot == TLS_OUT_OF_INDEXES) return 0;
        // TlsGetValue sets the last error to 0 when it succeeds, hence the saving and restoring.
        DWORD error = GetLastError();
        int value = (int)(INT_PTR)TlsGetValue(slot);
        SetLastError(error);
        return value;
    }
    THREADCOUNTER& operator++() { return Add(1); }
    THREADCOUNTER& operator--() { return Add(-1); }

private:
    INIT_ONCE Once = INIT_ONCE_STATIC_INIT;
    DWORD Index = TLS_OUT_OF_INDEXES;

    static BOOL CALLBACK Allocate(PINIT_ONCE, PVOID index, PVOID*)
    {
        *static_cast<DWORD*>(index) = TlsAlloc();
        return TRUE;
    }
    DWORD Slot() const
    {
        DWORD error = GetLastError();
        // Threads arriving together wait here until one of them has allocated the slot. A new slot
        // holds 0 in every thread, so no thread has to initialise its counter.
        InitOnceExecuteOnce(const_cast<INIT_ONCE*>(&Once), Allocate, const_cast<DWORD*>(&Index), NULL);
        SetLastError(error);
        return Index;
    }
    THREADCOUNTER& Add(int n)
    {
        DWORD slot = Slot();
        if (slot == TLS_OUT_OF_INDEXES) return *this;
        DWORD error = GetLastError();
        TlsSetValue(slot, (void*)(INT_PTR)((int)*this + n));
        SetLastError(error);
        return *this;
    }
};

THREADCOUNTER tInLogit;
THREADCOUNTER tInAssert;

BOOL LogOn() { return gLogFileOn || gLogDebugOn; }

// gLogitActive is a copy for other modules; the code here asks LogOn. It must be called after each
// change of the two switches behind it.
void UpdateActive() { gLogitActive = LogOn(); }

// Seconds since the first written text; the first call sets the base.
double ElapsedSeconds()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Exactly one thread sees 0 and sets the base. As its own reading becomes the base, the first
    // text is stamped 0.000.
    if (InterlockedCompareExchange(&gTimeBaseSet, 1, 0) == 0) {
        LARGE_INTEGER freq;
        QueryPerformanceFrequency(&freq);
        gTimeFrequency = freq.QuadPart > 0 ? freq.QuadPart : 1;
        gTimeBase = now.QuadPart;
        InterlockedExchange(&gTimeBaseSet, 2);
    }
    // Other threads wait for state 2; at state 1 the frequency may still be 0 and would be divided
    // by.
    while (gTimeBaseSet != 2)
        ::Sleep(0);
    return (double)(now.QuadPart - gTimeBase) / (double)gTimeFrequency;
}

void CreateLogLock()
{
    if (gLogLock)
        return;
    MUTEXSEM* lock = new (std::nothrow) MUTEXSEM(FALSE, NULL);
    if (lock == NULL)
        return;
    // Two threads may both have made a lock. The first to store its own wins and the other deletes
    // its copy, so all use the same one.
    if (InterlockedCompareExchangePointer((PVOID volatile*)&gLogLock, lock, NULL) != NULL)
        delete lock;
}

BOOL StartsWithNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, strlen(prefix)) == 0;
}

// The lock is held while the target goes away, so no other thread writes into a closed (or
// meanwhile reused) handle. The lock itself stays: a thread may be waiting for it right now.
void CloseLog()
{
    // Raised before the lock is touched, so that log lines from MUTEXSEM itself are dropped.
    ++tInLogit;
    MUTEXSEM* lock = gLogLock;
    BOOL locked = lock ? lock->Obtain(-1) : FALSE;
    gLogFileOn = FALSE;
    // The standard error handle belongs to the process and stays open.
    if (gLogHandle && gLogTarget != TARGET_STDERR)
        CloseHandle(gLogHandle);
    gLogHandle = NULL;
    gLogTarget = TARGET_NONE;
    if (gConsoleMade)
        FreeConsole();
    gConsoleMade = FALSE;
    if (locked)
        lock->Release();
    --tInLogit;
}

void FormatDate(char* buf, size_t size, const SYSTEMTIME& st)
{
    snprintf(buf, size, "%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
}

void FormatTime(char* buf, size_t size, const SYSTEMTIME& st)
{
    snprintf(buf, size, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
}

// The default log file: "Quendal_" + the program's file name with ".exe" and ".app" turned
// into "_", upper-cased, + "logit.log".
STRING DefaultLogName(const STRING& program)
{
    // "Setup.exe" gives "Quendal_SETUP_logit.log".
    STRING name = FILENAME(program).NamePart();
    name.ToUpper();
    name.Replace(".EXE", "_", 1);
    name.Replace(".APP", "_", 1);
    return "Quendal_" || name || "logit.log";
}

// Opens the log for "/LOGIT", "/LOGITKEEP" and "/LOGITHARD", with or without ":name".
void OpenLog(const char* option)
{
    // The program's size and date are read for the "Running as" line; if that fails, zeros are
    // used and the log opens all the same.
    STRING program = OSYS::GetProgramPath();
    WIN32_FILE_ATTRIBUTE_DATA status;
    if (!GetFileAttributesExA(program.Printable(), GetFileExInfoStandard, &status))
        memset(&status, 0, sizeof(status));

    const char* colon = strchr(option, ':');
    // "/LOGIT:" with nothing after the colon counts as no name.
    STRING name = colon ? STRING(colon + 1) : STRING();
    BOOL vista = OSYS::GetWinVersion() >= 5;
    if (name.IsEmpty()) {
        if (vista)
            name = FILENAME(OSYS::GetSystemPath(18), DefaultLogName(program));
        else
            name = "logit.log";
    } else if (vista && name != "CONSOLE" && name != "STDERR" && name != "UNIQUE") {
        name = FILENAME(OSYS::GetSystemPath(18), name);
    }

    // The old log is closed before the new one is opened. Its file is shared for reading only, so
    // opening the same file again for writing would fail while the old handle is held.
    if (gLogTarget != TARGET_NONE)
        CloseLog();

    if (name == "UNIQUE") {
        LONGLONG counter = 0, frequency = 0;
        OSYS::GetPerformanceCounter(&counter, &frequency);
        // Milliseconds within the current second of the counter: at 10,000,000 ticks a second, a
        // counter of 25,000,000 leaves 5,000,000 ticks, which is 500. With the time and the
        // process id this keeps names of parallel runs apart.
        int millis = frequency > 0 ? (int)((counter % frequency) * 1000 / frequency) : 0;
        name.Format("LOGIT_%lu_%d_%X.log", (unsigned long)time(NULL), millis,
                    (unsigned)GetCurrentProcessId());
    }

    // The option is read from its second character, since the first is the slash or dash.
    gLogHard = StartsWithNoCase(option + 1, "LOGITHARD");
    gLogKeep = StartsWithNoCase(option + 1, "LOGITKEEP");

    HANDLE handle = NULL;
    LOGTARGET target = TARGET_NONE;
    if (name == "STDERR") {
        handle = GetStdHandle(STD_ERROR_HANDLE);
        target = TARGET_STDERR;
    } else if (name == "CONSOLE") {
        // Remembered so that only a console made here is freed again.
        gConsoleMade = AllocConsole();
        handle = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                             OPEN_EXISTING, 0, NULL);
        target = TARGET_CONSOLE;
    } else {
        // LOGITHARD writes through the system's cache, so that the last lines are on disk if the
        // machine goes down.
        DWORD flags = FILE_ATTRIBUTE_NORMAL | (gLogHard ? FILE_FLAG_WRITE_THROUGH : 0);
        handle = CreateFileA(name.Printable(), GENERIC_WRITE, FILE_SHARE_READ, NULL,
                             gLogKeep ? OPEN_ALWAYS : CREATE_ALWAYS, flags, NULL);
        // LOGITKEEP opens an existing file without emptying it; writing has to start at its end or
        // it would overwrite the old text.
        if (handle != INVALID_HANDLE_VALUE && gLogKeep)
            SetFilePointer(handle, 0, NULL, FILE_END);
        target = TARGET_FILE;
    }
    // GetStdHandle gives NULL when the process has no standard error, CreateFileA gives
    // INVALID_HANDLE_VALUE on failure. Either way file logging stays off, and a log that was open
    // before is already closed.
    if (handle == NULL || handle == INVALID_HANDLE_VALUE) {
        if (gConsoleMade)
            FreeConsole();
        gConsoleMade = FALSE;
        return;
    }

    SafeFormat(gLogFileName, sizeof(gLogFileName), "%s", name.Printable());
    gLogHandle = handle;
    gLogTarget = target;
    gAtLineStart = TRUE;
    // Set last: other threads test it without the lock and must find handle and target in place.
    gLogFileOn = TRUE;

    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[32], clock[32];
    FormatDate(date, sizeof(date), now);
    FormatTime(clock, sizeof(clock), now);
    Logit("Logging starts at %s %s\n", date, clock);

    FILETIME local;
    SYSTEMTIME modified;
    memset(&modified, 0, sizeof(modified));
    if (FileTimeToLocalFileTime(&status.ftLastWriteTime, &local))
        FileTimeToSystemTime(&local, &modified);
    char stamp[64];
    snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d  %02d:%02d:%02d", modified.wYear,
             modified.wMonth, modified.wDay, modified.wHour, modified.wMinute, modified.wSecond);
    Logit("Running as %s (%lu bytes, %s)\n", program.Printable(),
          (unsigned long)status.nFileSizeLow, stamp);

    // 2 is a lower limit, as the crash module keeps a higher kind already set.
    if (gLogHard && gpfnSetCrashDump)
        gpfnSetCrashDump(2);
}

// Decimal number after a switch's colon; FALSE when no digit follows.
BOOL ParseNumber(const char* text, DWORD* value)
{
    // strtoul alone would return 0 for text without a number. Only the first character is checked,
    // so "12x" gives 12.
    if (*text < '0' || *text > '9')
        return FALSE;
    *value = strtoul(text, NULL, 10);
    return TRUE;
}

// The rest of a logging switch after its name: the end of the text or a colon.
BOOL SwitchWithName(const char* body, const char* name)
{
    // The check of the next character keeps "LOGIT" from matching "LOGITCLOSE" or "LOGITKEEP".
    size_t n = strlen(name);
    return _strnicmp(body, name, n) == 0 && (body[n] == 0 || body[n] == ':');
}

}  // namespace

int LogitV(const char* fmt, va_list args)
{
    // The counter test drops text that this thread produces while it is already writing.
    if (!LogOn() || fmt == NULL || tInLogit)
        return 0;
    ++tInLogit;
    double seconds = ElapsedSeconds();
    CreateLogLock();
    MUTEXSEM* lock = gLogLock;
    BOOL ok = lock ? lock->Obtain(-1) : FALSE;
    // If the lock could not be made or obtained, this lands in assert.log but not in the log,
    // because the counter is raised. The text is then written without the lock.
    ASSERT(ok);

    // Room for 8191 characters, one more for the added carriage return, and the terminator.
    char line[LOG_LINE_MAX + 3];
    int len = 0;
    if (gAtLineStart) {
        // At 1.5 seconds thread 1a2c gets "[001.500:1a2c] ", 15 characters, which leaves 8176 for
        // the text.
        len = snprintf(line, LOG_LINE_MAX + 1, "[%07.3lf:%04lx] ", seconds,
                       (unsigned long)(GetCurrentThreadId() & 0xFFFFF));
        if (len < 0)
            len = 0;
    }
    // Text without a percent sign is copied as it is, up to the same limit.
    if (strchr(fmt, '%')) {
        int rc = vsnprintf(line + len, LOG_LINE_MAX + 1 - len, fmt, args);
        // When the text does not fit, vsnprintf returns the length it would have needed, so the
        // real length is measured instead.
        len = (rc < 0 || rc > LOG_LINE_MAX - len) ? (int)strlen(line) : len + rc;
    } else {
        size_t n = strlen(fmt);
        if (n > (size_t)(LOG_LINE_MAX - len))
            n = LOG_LINE_MAX - len;
        memcpy(line + len, fmt, n);
        len += (int)n;
    }
    line[len] = 0;

    gAtLineStart = len > 0 && line[len - 1] == '\n';
    // "abc\n" becomes "abc\r\n" and len goes from 4 to 5. Text that already ends in "\r\n" is left
    // alone, and newlines inside the text are not changed.
    if (gAtLineStart && (len < 2 || line[len - 2] != '\r')) {
        line[len - 1] = '\r';
        line[len++] = '\n';
        line[len] = 0;
    }

    // Checked again under the lock: the target may have been closed meanwhile.
    if (gLogFileOn && gLogHandle) {
        DWORD written;
        WriteFile(gLogHandle, line, len, &written, NULL);
    }
    if (gLogDebugOn)
        OutputDebugStringA(line);
    if (ok)
        lock->Release();
    --tInLogit;
    return 1;
}

int Logit(const char* fmt, ...)
{
    if (!LogOn())
        return 0;
    va_list args;
    va_start(args, fmt);
    int rc = LogitV(fmt, args);
    va_end(args);
    return rc;
}

// Two tests: the low 4 bits must not exceed those of the mask, and a level with category bits
// needs one in common with it. With mask 0x15, level 0x13 passes (3 is not above 5, 0x10 is set)
// while 0x23 fails for lack of 0x20. Level 14 needs a mask verbosity of 14 or 15.
int LogitLevel(int level, const char* fmt, ...)
{
    if (!LogOn())
        return 0;
    DWORD mask = gLogitMask;
    if ((DWORD)(level & 0xF) > (mask & 0xF))
        return 0;
    DWORD categories = (DWORD)level & ~0xFu;
    if (categories && !(categories & mask))
        return 0;
    if (fmt == NULL)
        return 1;
    va_list args;
    va_start(args, fmt);
    int rc = LogitV(fmt, args);
    va_end(args);
    return rc;
}

BOOL LogitOption(const char* option)
{
    if (option == NULL || (option[0] != '/' && option[0] != '-'))
        return FALSE;
    const char* body = option + 1;
    BOOL handled = TRUE;
    DWORD number = 0;

    if (_stricmp(body, "LOGITCLOSE") == 0) {
        CloseLog();
    } else if (SwitchWithName(body, "LOGITKEEP") || SwitchWithName(body, "LOGITHARD") ||
               SwitchWithName(body, "LOGIT")) {
        OpenLog(option);
    } else if (_stricmp(body, "LOGDEBUG") == 0 || _stricmp(body, "LOGDBG") == 0) {
        // Debugger output is independent of the file; "/LOGITCLOSE" does not turn it off.
        gLogDebugOn = TRUE;
    } else if ((StartsWithNoCase(body, "LOG:") && ParseNumber(body + 4, &number)) ||
               (StartsWithNoCase(body, "D:") && ParseNumber(body + 2, &number))) {
        // Numbers add up by bits: "/LOG:5" followed by "/LOG:2" gives verbosity 7, and no switch
        // lowers the mask.
        gLogitMask |= number;
        // "/LOG:n" opens the default log if none is open; "/D:n" only sets the mask.
        if (StartsWithNoCase(body, "LOG:") && !gLogFileOn)
            OpenLog("/LOGIT");
        Logit("LogitLevel %08lx\n", (unsigned long)gLogitMask);
    } else if (_stricmp(body, "NOASSERT") == 0) {
        // A toggle: giving the switch twice brings the boxes back.
        gNoAssert = !gNoAssert;
    } else if (_stricmp(body, "CRASHDUMP") == 0) {
        // Without a crash module the switch does nothing but still counts as handled.
        if (gpfnSetCrashDump)
            gpfnSetCrashDump(2);
    } else if (StartsWithNoCase(body, "CRASHDUMP:") && ParseNumber(body + 10, &number)) {
        if (gpfnSetCrashDump)
            gpfnSetCrashDump((int)number);
    } else {
        handled = FALSE;
    }
    // Runs for each switch, after any log has been opened or closed, so that gLogitActive follows.
    UpdateActive();
    return handled;
}

STRING LogFileName()
{
    return gLogTarget == TARGET_FILE && gLogFileOn ? STRING(gLogFileName) : STRING("");
}

namespace {

const char* BaseName(const char* file)
{
    if (file == NULL)
        return "<null>";
    // "src\\gui/a.cpp" gives "a.cpp"; a path ending in a separator gives an empty name.
    const char* base = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\')
            base = p + 1;
    return base;
}

void AppendAssertLog(const char* title, const char* detail)
{
    FILE* f = fopen("assert.log", "a");
    if (f == NULL)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[32], clock[32];
    FormatDate(date, sizeof(date), now);
    FormatTime(clock, sizeof(clock), now);
    fprintf(f, "--- %s --- %s %s ---\n\n%s\n", title, date, clock, detail);
    fclose(f);
}

const char kBoxEnglish[] =
    "An unexpected condition has been encountered.\n\nPlease contact us via our web site and "
    "provide the following information (logged in the assert.log file in the program's "
    "installation folder):\n\n%s\nDo you want to try to continue with the program?";
const char kBoxGerman[] =
    "Es ist eine unerwartete Situation aufgetreten.\n\nBitte melden Sie die Umstaende des "
    "Fehlers und die folgenden\nInformationen an uns (siehe auch Datei assert.log in dem "
    "Ordner, in dem das Programm installiert wurde):\n\n%s\nWollen Sie jetzt versuchen mit "
    "dem Programm fortzufahren?";

}  // namespace

BOOL Assert(int ok, const char* condition, const char* file, int line, const char* message,
            int quiet)
{
    if (ok)
        return TRUE;
    // Asked before anything is counted, so an assertion the hook takes is missing from
    // gAssertCount too.
    if (gpfnAssertHook && gpfnAssertHook(condition, file, line, message))
        return TRUE;
    // Read before the log and file calls below can change it.
    DWORD error = GetLastError();
    InterlockedIncrement(&gAssertCount);
    // A check that fails while this thread is already reporting one is counted and then passed
    // over; otherwise a fault in the reporting code would open box after box.
    if (tInAssert)
        return TRUE;
    ++tInAssert;

    char title[512];
    SafeFormat(title, sizeof(title), "%s %s (%s)", gVendorName.Printable(),
               gAppName.Printable(), gAppVersion.Printable());
    STRING errortext = error ? OSYS::GetLastErrorString((int)error) : STRING("");

    BOOL german = gLocale == 7;
    char detail[4096];
    SafeFormat(detail, sizeof(detail),
               german ? "    Bedingung: %s\n    Datei: %s Zeile %d\n    Code : %dL (%s)\n    Info : %s\n"
                      : "    Condition: %s\n    Location : %s line %d\n    Last Err.: %dL (%s)\n    Add. Info: %s\n",
               condition ? condition : "<null>", BaseName(file), line, (int)error,
               errortext.Printable(), message ? message : "<null>");

    // The text goes in as an argument, so percent signs in a condition are not taken as formats.
    Logit("*** ASSERTION FAILED: \n%s\n", detail);
    AppendAssertLog(title, detail);

    // The failure is already in both logs at this point; only the box is left out.
    if (gNoAssert || quiet) {
        --tInAssert;
        return TRUE;
    }

    char text[8192];
    SafeFormat(text, sizeof(text), german ? kBoxGerman : kBoxEnglish, detail);
    char caption[600];
    SafeFormat(caption, sizeof(caption), "%s / %s", title, OSYS::GetTimeString().Printable());
    int answer = MessageBoxA(NULL, text, caption, MB_ICONERROR | MB_YESNO);
    // Anything but No goes on, including the 0 that MessageBoxA returns when it cannot show the
    // box.
    if (answer != IDNO) {
        --tInAssert;
        return TRUE;
    }

    // Must come before the report, which stores this text in the dump as its comment. tInAssert
    // stays raised, so a check failing on this thread during the report opens no second box.
    if (gCrashReason[0] == 0)
        SafeFormat(gCrashReason, sizeof(gCrashReason), "%s", text);
    if (gpfnCrashReport)
        gpfnCrashReport();
    // Ends the process at once, without running destructors or exit handlers.
    TerminateProcess(GetCurrentProcess(), 3);
    return FALSE;
}

BOOL AssertFormat(int ok, const char* condition, const char* file, int line, int quiet,
                  const char* fmt, ...)
{
    if (ok)
        return TRUE;
    // Formatting may change the last error, so it is put back for Assert, which reports the value
    // the failed call left.
    DWORD error = GetLastError();
    char message[2048];
    va_list args;
    va_start(args, fmt);
    if (fmt)
        SafeFormatV(message, sizeof(message), fmt, args);
    va_end(args);
    SetLastError(error);
    return Assert(0, condition, file, line, fmt ? message : NULL, quiet);
}
