// setup.exe loads the libraries of windows, drawing, the shell, COM and sockets when it first
// calls one of their functions, not at its start: a run without windows (a very silent
// removal, a maintenance command) spares their start-up, which under Wine costs more than
// the rest of such a run. The entries and their stubs are made at build time
// (cmake/delayimports.py); this is the stubs' resolver, on kernel32 alone.
#include <windows.h>

namespace {

struct DELAYED {
    const char* Dll;
    const char* Name;
    FARPROC* Slot;
};

struct LOADED {
    const char* Dll;
    HMODULE Module;
};

// Only from the system folder: nothing planted beside the program is taken. A system without
// the restricted search (Windows 7 before its update refuses the flag) gets the full name.
HMODULE LoadSystemLibrary(const char* dll)
{
    HMODULE module = LoadLibraryExA(dll, NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n + 1 + (UINT)lstrlenA(dll) >= MAX_PATH) return NULL;
    lstrcatA(path, "\\");
    lstrcatA(path, dll);
    return LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A handful of libraries, taken under the lock: the copy's worker and the wizard's thread
// may both make a first call at once.
LOADED gLoaded[16];
SRWLOCK gLoadedLock = SRWLOCK_INIT;

HMODULE Library(const char* dll)
{
    AcquireSRWLockExclusive(&gLoadedLock);
    HMODULE module = NULL;
    bool found = false;
    for (LOADED& loaded : gLoaded) {
        if (loaded.Dll == dll) {
            module = loaded.Module;
            found = true;
            break;
        }
        if (!loaded.Dll) {
            module = LoadSystemLibrary(dll);
            if (module) {
                loaded.Module = module;
                loaded.Dll = dll;
            }
            found = true;
            break;
        }
    }
    if (!found) module = LoadSystemLibrary(dll);
    ReleaseSRWLockExclusive(&gLoadedLock);
    return module;
}

}  // namespace

extern "C" const DELAYED QuendalDelayTable[];

// Called by the stub of entry index with the caller's arguments untouched; returns where
// the call goes on. A function the system lacks ends the program as its missing import would
// have ended it at the start.
extern "C" FARPROC QuendalResolveDelayed(int index)
{
    const DELAYED& entry = QuendalDelayTable[index];
    HMODULE module = Library(entry.Dll);
    FARPROC function = module ? GetProcAddress(module, entry.Name) : NULL;
    if (!function) {
        OutputDebugStringA(entry.Name);
        ExitProcess(ERROR_PROC_NOT_FOUND);
    }
    *entry.Slot = function;
    return function;
}
