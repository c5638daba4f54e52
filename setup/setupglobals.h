// Process-wide state shared by every part of the setup engine, alive for the whole run.
#pragma once

#include "base/hash.h"
#include "base/strings.h"
#include "sdk/setuphook.h"

// Event functions of the product hook module. Before the module is bound they point at the
// built-in defaults; binding replaces them by the module's exports (either may be NULL);
// releasing the module sets them to NULL. The install driver may put a built-in product hook
// into fpNewSetupHook.
extern PFNSETUPHOOK fpSetupHook;
extern PFNNEWSETUPHOOK fpNewSetupHook;

// The key=value table of "setup.cfg".
extern HASH gSetupConfig;
// Target installation directory.
extern STRING gInstallDir;
// "AppName", a blank and "AppVersion".
extern STRING gProductTitle;
// Installation type chosen on the type page: "0", "1" or "2".
extern STRING gInstallType;
// Path of the mobile-device application manager when the product installs onto a handheld.
extern STRING gCeAppMgrPath;
// Folder of the program group the installation created.
extern STRING gProgramGroupDir;
// "1" when the program group was created for all users.
extern STRING gCommonGroup;

namespace SETUP {

// The built-in SetupHook: accepts every event.
BOOL SETUPHOOK_CALL SetupHookDummy(int event, const char* text);
// The built-in NewSetupHook: only logs the event.
int SETUPHOOK_CALL NewSetupHookDummy(int event, int value, void* text1, void* text2, void* text3,
                                     void* data);
// TRUE when a product's hook (a hook module's or a built-in product's) has replaced a dummy.
BOOL HasProductHook();

}  // namespace SETUP
