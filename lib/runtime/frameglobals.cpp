/*
 * Defines the frame's process-wide state with its values before start-up.
 */
#include "runtime/frameglobals.h"

HINSTANCE gInstance = NULL;
HMODULE gResourceModule = NULL;
DWORD gMainThreadId = 0;
int gLocale = 9;
STRING gStartDir;
STRING gProgramDir;
STRING gAppName;
STRING gAppVersion;
