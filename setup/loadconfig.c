/* The program's load-configuration directory. Its one purpose is the dependent-load flags:
   DLLs that system DLLs load on the program's behalf are then taken from the system folder
   only, never from the program's own folder (a download folder, say), before any search rule
   of the program itself applies. The toolchain's runtime does not provide the directory.
   Its size stays 64 bytes, the size every 32-bit loader accepts; it holds no SEH table and
   no security cookie, so neither is taken from it. */
#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

typedef struct LOADCONFIG32 {
    DWORD Size;
    DWORD TimeDateStamp;
    WORD MajorVersion;
    WORD MinorVersion;
    DWORD GlobalFlagsClear;
    DWORD GlobalFlagsSet;
    DWORD CriticalSectionDefaultTimeout;
    DWORD DeCommitFreeBlockThreshold;
    DWORD DeCommitTotalFreeThreshold;
    DWORD LockPrefixTable;
    DWORD MaximumAllocationSize;
    DWORD VirtualMemoryThreshold;
    DWORD ProcessHeapFlags;
    DWORD ProcessAffinityMask;
    WORD CSDVersion;
    WORD DependentLoadFlags;
    DWORD EditList;
    DWORD SecurityCookie;
} LOADCONFIG32;

typedef char LoadConfigIs64Bytes[sizeof(LOADCONFIG32) == 64 ? 1 : -1];

/* The linker finds the directory by this name. */
__attribute__((used)) const LOADCONFIG32 _load_config_used = {
    sizeof(LOADCONFIG32), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, LOAD_LIBRARY_SEARCH_SYSTEM32, 0, 0,
};
