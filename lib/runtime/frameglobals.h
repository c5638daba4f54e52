// Process-wide state of the application frame. The frame sets these during start-up; the
// values here are what lower layers see before (or without) it.
#pragma once

#include <windows.h>

#include "base/strings.h"

// The program's own module instance.
extern HINSTANCE gInstance;
// Module that texts and dialog templates are loaded from; gInstance until the language
// module is loaded.
extern HMODULE gResourceModule;
// Thread that runs the frame and every user interface.
extern DWORD gMainThreadId;
// Primary language id of the user interface: 7 German, 9 English, 12 French, 14 Hungarian.
extern int gLocale;
// Current directory at program start.
extern STRING gStartDir;
// Directory of the running program file; the current directory after start-up.
extern STRING gProgramDir;
// Application name ("Setup") and version ("1.00").
extern STRING gAppName;
extern STRING gAppVersion;
