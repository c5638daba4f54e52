/* Stand-in for the database engine library "dao360.dll": Setup only checks that a library
   of this name loads, so it exports nothing. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
