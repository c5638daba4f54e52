// Thin owners of Windows handles (registry keys, events, mutexes, critical sections, thread
// priority, loaded modules) and the OSYS functions for threads, processes, resource texts,
// shell folders and small system queries. Every operation logs what it does; failures are
// reported by the result, and a system call that fails on a valid handle is an assertion.
#pragma once

#include <windows.h>

#include <type_traits>

#include "base/strings.h"

// REGISTRY open modes.
constexpr int REGISTRY_OPENREAD = 256;     // an existing key, for reading
constexpr int REGISTRY_OPENWRITE = 257;    // an existing key, for writing
constexpr int REGISTRY_CREATE = 258;       // created when missing, full access

class REGISTRY {
public:
    HKEY hKey;      // the open key; 0 when opening failed
    HKEY hHive;     // the predefined root the key was opened under
    STRING Path;    // key path below the hive, set when the key opened

    // Opens, creating when missing, basekey\app under HKEY_LOCAL_MACHINE (user 0),
    // HKEY_CURRENT_USER (user 1) or the predefined key whose handle value user is.
    REGISTRY(const char* app, const char* basekey, INT_PTR user);
    // Opens basekey\name under hive with one of the REGISTRY_ modes.
    REGISTRY(HKEY hive, const char* basekey, const char* name, int mode);
    ~REGISTRY();
    REGISTRY(const REGISTRY&) = delete;
    REGISTRY& operator=(const REGISTRY&) = delete;

    // REG_SZ, written without its terminating zero.
    BOOL Write(const char* value, const char* text);
    // REG_BINARY.
    BOOL Write(const char* value, const void* bytes, int count);
    // REG_DWORD; any integer type (a literal 0 included) is taken as a number.
    template <class T, class = typename std::enable_if<std::is_integral<T>::value>::type>
    BOOL Write(const char* value, T number) { return WriteDword(value, (DWORD)number); }
    BOOL WriteDword(const char* value, DWORD number);
    // REG_SZ, without its terminating zero: a UTF-8 text through the wide function, so that
    // every letter is kept, any other as Write does.
    BOOL WriteText(const char* value, const STRING& text);

    // The whole value, any size; trailing zeros of a REG_SZ are dropped. On failure out is
    // unchanged.
    BOOL Read(const char* value, BINARY& out);
    // Into buffer of *size bytes; on success *size is the byte count and a zero byte follows
    // the data when there is room. On failure *size is 0.
    BOOL Read(const char* value, void* buffer, DWORD* size);
    // A REG_SZ or REG_EXPAND_SZ value read wide: in the system code page when that holds
    // every letter, else in UTF-8. On failure out is unchanged.
    BOOL ReadText(const char* value, STRING& out);

    BOOL DeleteValue(const char* value);
    // Deletes the subkey key of this key; with recursive its whole subtree.
    BOOL DeleteKey(const char* key, BOOL recursive = FALSE);
    void Close();

private:
    void Open(HKEY hive, const char* basekey, const char* app, REGSAM access, BOOL create);
};

// Unnamed manual-reset event.
class EVENTSEM {
public:
    HANDLE hev;

    explicit EVENTSEM(BOOL signalled = FALSE);
    ~EVENTSEM();
    EVENTSEM(const EVENTSEM&) = delete;
    EVENTSEM& operator=(const EVENTSEM&) = delete;

    BOOL Set();
    BOOL Reset();
    // milliseconds -1 waits without limit; TRUE when the event is set.
    BOOL Wait(int milliseconds = -1);
};

// Mutex, recursive for its owning thread.
class MUTEXSEM {
public:
    HANDLE hmux;

    explicit MUTEXSEM(BOOL owned = FALSE, const char* name = NULL);
    ~MUTEXSEM();
    MUTEXSEM(const MUTEXSEM&) = delete;
    MUTEXSEM& operator=(const MUTEXSEM&) = delete;

    // milliseconds -1 waits without limit. FALSE on timeout and also for an abandoned mutex,
    // which the caller then owns all the same.
    BOOL Obtain(int milliseconds = -1);
    BOOL Release();
};

class CRITSECT {
public:
    CRITICAL_SECTION* pCritSect;

    CRITSECT();
    ~CRITSECT();
    CRITSECT(const CRITSECT&) = delete;
    CRITSECT& operator=(const CRITSECT&) = delete;

    void Enter();
    void Leave();
};

// Raises the calling thread's priority for the lifetime of the object.
class RAISETHREADPRIORITY {
public:
    HANDLE hThread;         // pseudo handle of the calling thread
    int PrevPriority;
    BOOL RaiseOk;

    // previous -1: restore the priority the thread has now.
    explicit RAISETHREADPRIORITY(int priority, int previous = -1);
    ~RAISETHREADPRIORITY();
    RAISETHREADPRIORITY(const RAISETHREADPRIORITY&) = delete;
    RAISETHREADPRIORITY& operator=(const RAISETHREADPRIORITY&) = delete;

    BOOL SetPriority(int priority);
};

// A module loaded at run time and one function looked up in it.
class DLLINTERFACE {
public:
    HMODULE hDll;
    FARPROC pFunction;          // the function named at load time
    char FunctionName[128];
    char DllName[128];          // the module path as loaded (cut to 127 characters)

    explicit DLLINTERFACE(const char* dllname = NULL, const char* function = NULL);
    ~DLLINTERFACE();
    DLLINTERFACE(const DLLINTERFACE&) = delete;
    DLLINTERFACE& operator=(const DLLINTERFACE&) = delete;

    // Unloads first. A bare name is searched in the program's folder and the system folders,
    // never in the current directory. TRUE when loaded and, if a function was named, found.
    // A NULL path only unloads and returns FALSE.
    BOOL Load(const char* path, const char* function = NULL);
    // The exported name, or for NULL the function found at load time; NULL when missing.
    FARPROC GetFunction(const char* name = NULL);
    void Unload();
};

// OSYS::StartProgram flags.
constexpr int STARTPROGRAM_SYNC = 1;        // wait for the end of the process
constexpr int STARTPROGRAM_HIDE = 2;
constexpr int STARTPROGRAM_MINIMIZED = 4;
constexpr int STARTPROGRAM_MAXIMIZED = 8;
constexpr int STARTPROGRAM_PUMP = 0x10;     // with SYNC: keep window messages flowing

namespace OSYS {

typedef unsigned(__stdcall* THREADPROC)(void* argument);

// Starts a thread with a 32 768-byte stack through the runtime's thread start; NULL on failure.
HANDLE CreateThread(THREADPROC function, void* argument);
// timeout in milliseconds, -1 without limit, 0 polls silently. TRUE when the thread has
// ended; its handle is then closed. FALSE leaves the handle open.
BOOL WaitThread(HANDLE hthread, int timeout);

// Starts program with args ("*" or "#" in front: minimized or hidden). exitcode, when given,
// is -8 unless a synchronous run could read the exit code. procinfo, when given, receives the
// handles, which the caller closes. TRUE when the process was created.
BOOL StartProgram(const char* program, const char* args, const char* workdir, const char* title,
                  int flags, PROCESS_INFORMATION* procinfo = NULL, int* exitcode = NULL);
// Builds StartProgram's command line: the program alone when args is NULL or empty, else the
// program (quoted unless it begins with a double quote), a blank and args.
STRING MakeCommandLine(const char* program, const char* args);
// Asks the shell to open the file or address; TRUE when the shell accepted it.
BOOL OpenDocument(const char* file, HWND window = NULL);
void Sleep(int milliseconds);
// Waits for a pause that is there for the user to see (a finished bar, steps of a bar). The
// environment value QUENDALPAUSES, a percentage (100 when unset), scales it; 0 skips it.
void Pause(int milliseconds);

// Hook for STARTPROGRAM_PUMP: dispatches up to max pending window messages of the calling
// thread. The window library replaces it; the default dispatches them itself.
extern void (*gpfnProcessMessages)(int max);

// String resource id of module ((HMODULE)-1: gResourceModule); "<STR-ERR>" when missing or
// empty.
STRING GetStringFromResource(int id, HMODULE module = (HMODULE)-1);
// System text for code (-4711: the calling thread's last error); "<no error>" when none.
STRING GetLastErrorString(int code = -4711);
// Shell folder by code, ending in "\\"; a null STRING when it cannot be read.
STRING GetSystemPath(int code);
// 0 Windows 9x, 1 NT before 2000, 2 2000, 3 XP, 4 5.2, 5 Vista, 6 Windows 7 and later.
int GetWinVersion();
// Sets (command) or removes (NULL) the current user's autostart value name. "<self>" or
// "<ownfile>" stands for the running program. TRUE on success.
BOOL SetAutostart(const char* name, const char* command);

// Null STRING when the name cannot be had.
STRING GetUserName();
// "<N/A>" when the name cannot be had.
STRING GetComputerName();
STRING GetProgramPath();
STRING GetCurrentDirectory();
BOOL SetCurrentDirectory(const char* path);
STRING GetDateString();
STRING GetTimeString();
// Either pointer may be NULL. TRUE when the frequency was delivered, otherwise TRUE when the
// counter was.
BOOL GetPerformanceCounter(LONGLONG* counter, LONGLONG* frequency);

}  // namespace OSYS
