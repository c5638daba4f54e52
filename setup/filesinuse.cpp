/*
 * Finds out whether a file is held open in a way that blocks deleting it, and asks the Restart
 * Manager which program holds it. The two questions are answered independently, and a failure on
 * the way to the name ends in an empty string.
 */
#include "setup/filesinuse.h"

#include <restartmanager.h>

#include <string>

#include "runtime/quendal.h"

namespace {

// The GetProcAddress results are cast through void*, so the compiler checks nothing: these must
// match the library's signatures exactly.
typedef DWORD(WINAPI* PFNRMSTART)(DWORD*, DWORD, WCHAR*);
typedef DWORD(WINAPI* PFNRMREGISTER)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
typedef DWORD(WINAPI* PFNRMLIST)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
typedef DWORD(WINAPI* PFNRMEND)(DWORD);

}  // namespace

namespace SETUP {

STRING NarrowName(const std::wstring& name)
{
    // The length includes the terminator, so "abc" gives 4. A character outside code page 1252
    // becomes "?", and a failed conversion gives an empty string.
    int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, NULL, 0, "?", NULL);
    std::string out((size_t)(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, &out[0], n, "?", NULL);
    return STRING(out.c_str(), 1252);
}

BOOL IsFileInUse(const std::wstring& file)
{
    // Asks for DELETE and shares everything, so it fails with a sharing violation when another
    // handle was opened without FILE_SHARE_DELETE.
    HANDLE handle = CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return FALSE;
    }
    // Other errors, such as a missing file, count as not in use.
    return GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION;
}

STRING FileHolder(const std::wstring& file)
{
    // Loaded when needed: a holder's name is a courtesy, never a reason not to start.
    HMODULE module = LoadLibraryExW(L"rstrtmgr.dll", NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return STRING("");
    PFNRMSTART start = (PFNRMSTART)(void*)GetProcAddress(module, "RmStartSession");
    PFNRMREGISTER add = (PFNRMREGISTER)(void*)GetProcAddress(module, "RmRegisterResources");
    PFNRMLIST list = (PFNRMLIST)(void*)GetProcAddress(module, "RmGetList");
    PFNRMEND end = (PFNRMEND)(void*)GetProcAddress(module, "RmEndSession");
    STRING holder("");
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {0};
    if (start && add && list && end && start(&session, 0, key) == ERROR_SUCCESS) {
        LPCWSTR files[1] = {file.c_str()};
        RM_PROCESS_INFO info[4];
        UINT needed = 0, count = 4;
        DWORD reasons = 0;
        // With more than four holders RmGetList returns ERROR_MORE_DATA and the name stays empty;
        // otherwise the first one is used.
        if (add(session, 1, files, 0, NULL, 0, NULL) == ERROR_SUCCESS &&
            list(session, &needed, &count, info, &reasons) == ERROR_SUCCESS && count > 0 && info[0].strAppName[0])
            holder = NarrowName(info[0].strAppName);
        // Must run before FreeLibrary, since end points into the module.
        end(session);
    }
    FreeLibrary(module);
    Logit("SETUP::FileHolder %s\n", holder.Printable());
    return holder;
}

}  // namespace SETUP
