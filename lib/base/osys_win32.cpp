#include "base/osys_win32.h"

#include <process.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include "base/unicode.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"

namespace {

// Log formats print texts with %s, which must not be handed a null pointer.
const char* Show(const char* text) { return text ? text : "<NULL>"; }

DWORD Milliseconds(int milliseconds) { return milliseconds < 0 ? INFINITE : (DWORD)milliseconds; }

void CopyCut(char* target, size_t size, const char* text)
{
    SafeFormat(target, size, "%s", text ? text : "");
}

// The limit returns control to the caller even if messages keep arriving. The NULL window takes
// messages for any window of the calling thread, so windows of other threads are not served.
void DispatchPending(int max)
{
    MSG msg;
    for (int i = 0; i < max && PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

// ---- EVENTSEM -------------------------------------------------------------------------------

EVENTSEM::EVENTSEM(BOOL signalled)
{
    // The first TRUE asks for manual reset: once set, the event lets waiters through until Reset
    // is called, not just one of them.
    hev = CreateEventA(NULL, TRUE, signalled, NULL);
    LogitLevel(7, "EVENTSEM::EVENTSEM created %p\n", hev);
    ASSERT(this->hev);
}

EVENTSEM::~EVENTSEM()
{
    if (!hev)
        return;
    // Remembers the value for the messages below, because hev is cleared first.
    HANDLE closed = hev;
    BOOL ok = CloseHandle(hev);
    hev = NULL;
    LogitLevel(12, "EVENTSEM::~EVENTSEM deleted %p, ok= %d\n", closed, ok);
    ASSERTMSG(ok, "handle= %p", closed);
}

BOOL EVENTSEM::Set()
{
    LogitLevel(12, "EVENTSEM::Set %p\n", hev);
    BOOL ok = SetEvent(hev);
    ASSERTMSG(ok, "handle= %p", hev);
    return ok;
}

BOOL EVENTSEM::Reset()
{
    LogitLevel(12, "EVENTSEM::Reset %p\n", hev);
    BOOL ok = ResetEvent(hev);
    ASSERTMSG(ok, "handle= %p", hev);
    return ok;
}

// FALSE covers a timeout as well as a failed wait; the assertion reports only the failure. A wait
// of 0 just tests the state.
BOOL EVENTSEM::Wait(int milliseconds)
{
    DWORD rc = WaitForSingleObject(hev, Milliseconds(milliseconds));
    LogitLevel(12, "EVENTSEM::Wait %p rc=%d\n", hev, (int)rc);
    ASSERTMSG(rc!=WAIT_FAILED, "handle= %p", hev);
    return rc == WAIT_OBJECT_0;
}

// ---- MUTEXSEM -------------------------------------------------------------------------------

MUTEXSEM::MUTEXSEM(BOOL owned, const char* name)
{
    // If a mutex of this name already exists, the system opens that one and ignores owned. A
    // caller that shares a name must therefore call Obtain instead of relying on initial
    // ownership.
    hmux = CreateMutexA(NULL, owned, name);
    LogitLevel(11, "MUTEXSEM::MUTEXSEM created %p, name= %s\n", hmux, Show(name));
    ASSERT(this->hmux);
}

MUTEXSEM::~MUTEXSEM()
{
    LogitLevel(11, "MUTEXSEM::MUTEXSEM delete %p\n", hmux);
    if (!hmux)
        return;
    HANDLE closed = hmux;
    BOOL ok = CloseHandle(hmux);
    hmux = NULL;
    ASSERTMSG(ok, "handle= %p", closed);
}

BOOL MUTEXSEM::Obtain(int milliseconds)
{
    DWORD rc = WaitForSingleObject(hmux, Milliseconds(milliseconds));
    LogitLevel(11, "MUTEXSEM::Obtain %p rc= %d\n", hmux, (int)rc);
    ASSERT(rc!=WAIT_FAILED);
    return rc == WAIT_OBJECT_0;
}

// Only the thread that owns the mutex can release it, once for each successful Obtain; from
// another thread ReleaseMutex fails and the assertion reports it.
BOOL MUTEXSEM::Release()
{
    BOOL ok = ReleaseMutex(hmux);
    LogitLevel(11, "MUTEXSEM::Release %p rc= %d\n", hmux, ok);
    ASSERTMSG(ok, "handle= %p", hmux);
    return ok;
}

// ---- CRITSECT -------------------------------------------------------------------------------

CRITSECT::CRITSECT()
{
    // When this allocation fails the pointer stays NULL, and Enter and Leave then do nothing, so
    // the object gives no exclusion.
    pCritSect = (CRITICAL_SECTION*)HeapAlloc(GetProcessHeap(), 0, sizeof(CRITICAL_SECTION));
    ASSERT(this->pCritSect);
    if (pCritSect)
        InitializeCriticalSection(pCritSect);
}

CRITSECT::~CRITSECT()
{
    if (!pCritSect)
        return;
    // No thread may be inside or waiting at this point. The section is deleted before its memory
    // goes back to the heap.
    DeleteCriticalSection(pCritSect);
    HeapFree(GetProcessHeap(), 0, pCritSect);
    pCritSect = NULL;
}

void CRITSECT::Enter()
{
    if (pCritSect)
        EnterCriticalSection(pCritSect);
}

void CRITSECT::Leave()
{
    if (pCritSect)
        LeaveCriticalSection(pCritSect);
}

// ---- RAISETHREADPRIORITY --------------------------------------------------------------------

RAISETHREADPRIORITY::RAISETHREADPRIORITY(int priority, int previous)
{
    LogitLevel(1, "RAISETHREADPRIORITY::RAISETHREADPRIORITY prio= %d\n", priority);
    // This is a pseudo handle that means whichever thread uses it. The object must therefore be
    // destroyed, and SetPriority called, on the thread that created it.
    hThread = GetCurrentThread();
    // A previous other than -1 is what the destructor will restore, in place of the priority found
    // now.
    PrevPriority = previous == -1 ? GetThreadPriority(hThread) : previous;
    RaiseOk = SetThreadPriority(hThread, priority);
    LogitLevel(1, "RAISETHREADPRIORITY::RAISETHREADPRIORITY done, ok= %d, origclass= %d\n", RaiseOk,
               PrevPriority);
}

RAISETHREADPRIORITY::~RAISETHREADPRIORITY()
{
    LogitLevel(1, "RAISETHREADPRIORITY::~RAISETHREADPRIORITY (RaiseOk=%d)\n", RaiseOk);
    BOOL rc = FALSE;
    // If the constructor could not change the priority there is nothing to undo.
    if (RaiseOk)
        rc = SetThreadPriority(hThread, PrevPriority);
    LogitLevel(1, "RAISETHREADPRIORITY::~RAISETHREADPRIORITY done (rc= %d)\n", rc);
}

// PrevPriority is left alone, so after any number of changes the destructor still returns to the
// priority kept at the start.
BOOL RAISETHREADPRIORITY::SetPriority(int priority)
{
    LogitLevel(1, "RAISETHREADPRIORITY::SetPriority called, prio= %d\n", priority);
    return SetThreadPriority(hThread, priority);
}

// ---- DLLINTERFACE ---------------------------------------------------------------------------

DLLINTERFACE::DLLINTERFACE(const char* dllname, const char* function)
    : hDll(NULL), pFunction(NULL)
{
    // Both names must be terminated before Load, since it begins with Unload, which logs DllName.
    FunctionName[0] = 0;
    DllName[0] = 0;
    Logit("DLLINTERFACE::DLLINTERFACE dllname= %s\n", Show(dllname));
    Load(dllname, function);
    Logit("DLLINTERFACE::DLLINTERFACE done, hdll= %p\n", hDll);
}

DLLINTERFACE::~DLLINTERFACE()
{
    Logit("DLLINTERFACE::~DLLINTERFACE this->DllName= %s\n", DllName);
    Unload();
    Logit("DLLINTERFACE::~DLLINTERFACE\n");
}

namespace {

// A bare module name is looked for beside the program and in the system folders only: the
// current directory (a download folder, say) must not be able to supply a module.
HMODULE LoadModule(const char* path)
{
    // A path with a separator or a drive is loaded as given; the limited search below applies to
    // bare names.
    if (strpbrk(path, "\\/:"))
        return LoadLibraryA(path);
    HMODULE module = LoadLibraryExA(path, NULL, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // An invalid parameter is how a system rejects search flags it does not know. Any other error
    // is a real answer, such as a module that was not found, and ends the search.
    if (module || GetLastError() != ERROR_INVALID_PARAMETER)
        return module;
    // Systems without the search flags: try the same places by full path.
    char full[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(NULL, full, MAX_PATH);
    // A length of MAX_PATH means that the path was cut, so no folder can be derived from it.
    if (n > 0 && n < MAX_PATH) {
        char* slash = strrchr(full, '\\');
        // Overwrites the program's name after the last backslash: C:\App\run.exe with x.dll
        // becomes C:\App\x.dll. A negative result skips this folder.
        if (slash && SafeFormat(slash + 1, full + sizeof(full) - (slash + 1), "%s", path) >= 0) {
            // With a full path this flag makes the system look for the module's own dependencies
            // in the module's folder first, not the program's.
            module = LoadLibraryExA(full, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (module)
                return module;
        }
    }
    n = GetSystemDirectoryA(full, MAX_PATH);
    if (n > 0 && n < MAX_PATH && SafeFormat(full + n, sizeof(full) - n, "\\%s", path) >= 0)
        module = LoadLibraryExA(full, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

}  // namespace

// Drops the current library even if the new one cannot be loaded; a NULL path does nothing beyond
// that and returns FALSE. With a function name, TRUE means that both were found. If just the
// function is missing, the library stays loaded and GetFunction can still be asked for others.
BOOL DLLINTERFACE::Load(const char* path, const char* function)
{
    Logit("DLLINTERFACE::Load %s %s\n", Show(path), Show(function));
    Unload();
    BOOL ok = FALSE;
    if (path) {
        hDll = LoadModule(path);
        CopyCut(DllName, sizeof(DllName), path);
        ok = hDll != NULL;
        if (ok && function) {
            CopyCut(FunctionName, sizeof(FunctionName), function);
            pFunction = GetProcAddress(hDll, function);
            ok = pFunction != NULL;
        }
    }
    Logit("DLLINTERFACE::Load returns %d\n", ok);
    return ok;
}

// A NULL name returns the function found by Load. Addresses are good only until Unload, because
// the code behind them goes with the library.
FARPROC DLLINTERFACE::GetFunction(const char* name)
{
    Logit("DLLINTERFACE::GetFunction %s from %s\n", Show(name), DllName);
    FARPROC address = name ? (hDll ? GetProcAddress(hDll, name) : NULL) : pFunction;
    Logit("DLLINTERFACE::GetFunction %s for %p returns %p\n", Show(name), hDll, (void*)address);
    return address;
}

// Can be called repeatedly, as hDll is cleared after the release. DllName is kept, so later log
// lines still show which library was meant.
void DLLINTERFACE::Unload()
{
    Logit("DLLINTERFACE::Unload this->DllName= %s\n", DllName);
    pFunction = NULL;
    FunctionName[0] = 0;
    if (hDll) {
        Logit("DLLINTERFACE::Unload free library %p (%s)\n", hDll, DllName);
        FreeLibrary(hDll);
        hDll = NULL;
    }
    Logit("DLLINTERFACE::Unload done\n");
}

namespace OSYS {

// Replaceable routine that StartProgram calls while it waits with STARTPROGRAM_PUMP. Setting it to
// NULL leaves the wait without message handling.
void (*gpfnProcessMessages)(int max) = DispatchPending;

// ---- Threads and processes ------------------------------------------------------------------

HANDLE CreateThread(THREADPROC function, void* argument)
{
    unsigned tid = 0;
    // _beginthreadex is used instead of the Win32 call so that the C runtime sets up its data for
    // the thread. 32768 is the stack size in bytes. The result is NULL on failure; otherwise the
    // caller owns the handle.
    HANDLE hthread = (HANDLE)_beginthreadex(NULL, 32768, function, argument, 0, &tid);
    Logit("OSYS::CreateThread returned hthread= %p, tid= %04x\n", hthread, tid);
    return hthread;
}

// Success closes the handle, so it must not be used again. After FALSE from a timeout it is still
// open and can be waited for again. A timeout of 0 polls and writes no wait messages to the log,
// which suits callers in a loop.
BOOL WaitThread(HANDLE hthread, int timeout)
{
    if (timeout != 0)
        Logit("OSYS::WaitThread hthread=%p, timeout=%d\n", hthread, timeout);
    ASSERT(hthread!=NULL);
    if (hthread == NULL)
        return FALSE;
    if (WaitForSingleObject(hthread, Milliseconds(timeout)) == WAIT_OBJECT_0) {
        CloseHandle(hthread);
        return TRUE;
    }
    if (timeout != 0)
        Logit("OSYS::WaitThread hthread=%p timeout=%d failed %s\n", hthread, timeout,
              GetLastErrorString().Printable());
    return FALSE;
}

STRING MakeCommandLine(const char* program, const char* args)
{
    STRING line(program ? program : "");
    if (args == NULL || args[0] == 0) {
        // An unquoted path with blanks lets "C:\Program.exe" stand in for
        // "C:\Program Files\x.exe"; an existing file is therefore quoted all the same.
        if (line.Length() > 0 && line[0] != '"' && strchr(program, ' ')) {
            DWORD attributes = GetFileAttributesA(program);
            // A text like notepad a.txt names no existing file and stays unquoted; quotes around
            // it would turn the whole text into one program name.
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                line.Format("\"%s\"", program);
        }
        return line;
    }
    if (line.Length() > 0 && line[0] == '"')
        line.Format("%s %s", program, args);
    else
        line.Format("\"%s\" %s", program ? program : "", args);
    return line;
}

BOOL StartProgram(const char* program, const char* args, const char* workdir, const char* title,
                  int flags, PROCESS_INFORMATION* procinfo, int* exitcode)
{
    if (program == NULL)
        program = "";
    WORD show = SW_SHOWNORMAL;
    if (flags & STARTPROGRAM_HIDE)
        show = SW_HIDE;
    else if (flags & STARTPROGRAM_MINIMIZED)
        show = SW_SHOWMINIMIZED;
    else if (flags & STARTPROGRAM_MAXIMIZED)
        show = SW_SHOWMAXIMIZED;
    // A leading * or # overrides the window flags and is removed before the command line is built.
    if (program[0] == '*') {
        show = SW_SHOWMINIMIZED;
        ++program;
    } else if (program[0] == '#') {
        show = SW_HIDE;
        ++program;
    }
    BOOL sync = (flags & STARTPROGRAM_SYNC) != 0;
    // Stays -8 if the program does not start, if the call does not wait for it, or if its exit
    // code cannot be read.
    if (exitcode)
        *exitcode = -8;
    Logit("OSYS::StartProgram %s %s (sync= %d)\n", program, Show(args), sync);

    STRING line = MakeCommandLine(program, args);
    STARTUPINFOA si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = show;
    si.lpTitle = (char*)title;
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    line.EnsureBuffer();
    // With no separate application name the system takes the program from the start of the line,
    // which is why the quoting in MakeCommandLine matters. The FALSE keeps this process's handles
    // from being inherited.
    BOOL rc = CreateProcessA(NULL, line.CharPtr(0), NULL, NULL, FALSE, 0, NULL, workdir, &si, &pi);
    Logit("OSYS::StartProgram rc= %d\n", rc);
    if (!rc) {
        Logit("OSYS::StartProgram getlasterrorstring returned %s\n",
              GetLastErrorString().Printable());
    } else {
        if (sync) {
            if (flags & STARTPROGRAM_PUMP) {
                // Waits in slices of 10 ms and passes a limit of 42 messages between them, so the
                // calling thread's windows keep responding while the program runs.
                while (WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT)
                    if (gpfnProcessMessages)
                        gpfnProcessMessages(42);
            } else {
                WaitForSingleObject(pi.hProcess, INFINITE);
            }
            if (exitcode) {
                DWORD code = 0;
                if (GetExitCodeProcess(pi.hProcess, &code))
                    *exitcode = (int)code;
                else
                    Logit("OSYS::StartProgram GetExitCodeProcess returned %d/%s\n", 0,
                          GetLastErrorString().Printable());
            }
        }
        // With procinfo the caller takes over both handles and must close them. Otherwise they are
        // closed here, which does not end the program.
        if (procinfo) {
            *procinfo = pi;
        } else {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
    Logit("StartProgram done ok= %d\n", rc);
    return rc;
}

BOOL OpenDocument(const char* file, HWND window)
{
    STRING dir = GetCurrentDirectory();
    HINSTANCE rc = ShellExecuteA(window, "open", file, NULL, dir.Text(), SW_SHOWNORMAL);
    // ShellExecuteA reports success by a value above 32; the HINSTANCE is not a real module
    // handle.
    return (INT_PTR)rc > 32;
}

// Through Milliseconds a negative time becomes INFINITE, so the thread would not wake again.
void Sleep(int milliseconds)
{
    ::Sleep(Milliseconds(milliseconds));
}

// Sleeps for a share of the time set by the environment variable: 50 turns 200 ms into 100 ms, and
// 0 removes the pause.
void Pause(int milliseconds)
{
    char value[16];
    DWORD n = GetEnvironmentVariableA("QUENDALPAUSES", value, sizeof(value));
    // An unset or overlong value counts as 100, as does a number outside 0 to 100. Text that is
    // not a number becomes 0 through atoi and so turns pauses off.
    int percent = n > 0 && n < sizeof(value) ? atoi(value) : 100;
    if (percent < 0 || percent > 100)
        percent = 100;
    // The product is formed in 64 bits because a long pause times 100 can exceed an int.
    if (milliseconds > 0 && percent > 0)
        ::Sleep((DWORD)((long long)milliseconds * percent / 100));
}

// ---- Texts and queries ----------------------------------------------------------------------

// Text id of module's string table as it lies in the module (UTF-16, not ended by a zero),
// and its length; NULL when there is none. Read from the resource directly, as the window
// library's own function would read it: a run without windows need not load that library.
static const wchar_t* ModuleString(HMODULE module, int id, int* length)
{
    *length = 0;
    if (id < 0 || id > 0xFFFF) return NULL;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW((id >> 4) + 1), MAKEINTRESOURCEW(6));
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    const wchar_t* block = loaded ? (const wchar_t*)LockResource(loaded) : NULL;
    if (!block) return NULL;
    // A block holds sixteen counted texts; a damaged one ends the walk at its end.
    const wchar_t* end = block + SizeofResource(module, found) / sizeof(wchar_t);
    const wchar_t* text = block;
    for (int i = 0; i < (id & 15) && text < end; i++) text += 1 + *text;
    if (text >= end || *text == 0 || text + 1 + *text > end) return NULL;
    *length = *text;
    return text + 1;
}

STRING GetStringFromResource(int id, HMODULE module)
{
    if (module == (HMODULE)-1)
        module = gResourceModule;
    // The module's texts are UTF-16; asking for them in 8 bits would pass them through the
    // system code page and lose every letter it lacks.
    int n = 0;
    const wchar_t* resource = ModuleString(module, id, &n);
    STRING text = n > 0 && resource ? UNICODE::TextFromWide(resource, n < 1023 ? n : 1023) : STRING("<STR-ERR>");
    LogitLevel(12, "OSYS::GetStringFromResource %d returns %s\n", id, text.Printable());
    return text;
}

STRING GetLastErrorString(int code)
{
    // The code -4711 stands for the calling thread's last error. It is read before any other
    // system call here can replace it, and callers likewise have to ask before making further
    // calls.
    DWORD error = code == -4711 ? GetLastError() : (DWORD)code;
    char buffer[257];
    // Inserts are ignored because there are no arguments to fill placeholders such as %1 in system
    // messages.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                             error, 0, buffer, sizeof(buffer), NULL);
    if (n == 0 || n >= sizeof(buffer))
        return STRING("<no error>");
    buffer[n] = 0;
    // System messages end with a line break, which would split the log lines they are put into.
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n'))
        buffer[--n] = 0;
    return STRING(buffer);
}

// Maps versions to a rising scale: 0 for systems not based on NT, 1 for NT before 5, 2 for 5.0, 3
// for 5.1, 4 for other 5.x, 5 for 6.0 and 6 for anything later. A failed query also gives 6.
int GetWinVersion()
{
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info))
        return 6;
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 0;
    if (info.dwMajorVersion < 5)
        return 1;
    if (info.dwMajorVersion == 5)
        return info.dwMinorVersion == 0 ? 2 : info.dwMinorVersion == 1 ? 3 : 4;
    if (info.dwMajorVersion == 6 && info.dwMinorVersion == 0)
        return 5;
    return 6;
}

STRING GetUserName()
{
    char buffer[257];
    DWORD size = sizeof(buffer);
    if (!::GetUserNameA(buffer, &size))
        return STRING();
    return STRING(buffer);
}

STRING GetComputerName()
{
    char buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof(buffer);
    if (!::GetComputerNameA(buffer, &size))
        return STRING("<N/A>");
    return STRING(buffer);
}

STRING GetProgramPath()
{
    char buffer[257];
    DWORD n = GetModuleFileNameA(NULL, buffer, sizeof(buffer) - 1);
    // Terminates the text for each outcome: a failed call with n 0 gives an empty text, and a path
    // too long for the buffer is cut to fit.
    buffer[n < sizeof(buffer) ? n : sizeof(buffer) - 1] = 0;
    return STRING(buffer);
}

STRING GetCurrentDirectory()
{
    char buffer[261];
    DWORD n = ::GetCurrentDirectoryA(sizeof(buffer), buffer);
    // If the buffer is too small, n is the size needed and the buffer holds no usable path, hence
    // the null result.
    if (n == 0 || n >= sizeof(buffer))
        return STRING();
    return STRING(buffer);
}

BOOL SetCurrentDirectory(const char* path)
{
    return ::SetCurrentDirectoryA(path);
}

STRING GetDateString()
{
    char buffer[128];
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, NULL, NULL, buffer, sizeof(buffer)))
        return STRING("");
    return STRING(buffer);
}

// Formats the present time by the user's own pattern, with HH:mm:ss standing in if the pattern
// cannot be read.
STRING GetTimeString()
{
    char format[128];
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format, sizeof(format)))
        SafeFormat(format, sizeof(format), "HH:mm:ss");
    char buffer[128];
    if (!GetTimeFormatA(LOCALE_USER_DEFAULT, 0, NULL, format, buffer, sizeof(buffer)))
        return STRING("");
    return STRING(buffer);
}

// Either pointer may be NULL to leave that value out. TRUE means that at least one requested value
// was stored; with both pointers NULL the result is FALSE.
BOOL GetPerformanceCounter(LONGLONG* counter, LONGLONG* frequency)
{
    BOOL got = FALSE;
    LARGE_INTEGER value;
    if (counter && QueryPerformanceCounter(&value)) {
        *counter = value.QuadPart;
        got = TRUE;
    }
    if (frequency) {
        if (QueryPerformanceFrequency(&value)) {
            *frequency = value.QuadPart;
            return TRUE;
        }
    }
    return got;
}

}  // namespace OSYS
