// The installation mode: loads "setup.cfg", checks the prerequisites it names, picks the
// product hook and the target directory, and runs the installation wizard.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "sdk/setuphook.h"
#include "setup/main.h"
#include "setup/setupdialog.h"
#include "setup/setupkeys.h"

// Registry paths below HKEY_LOCAL_MACHINE.
#define INSTALL_UNINSTALLKEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define INSTALL_SHAREDTOOLSKEY "Software\\Microsoft\\Shared Tools"
#define INSTALL_APPPATHSKEY "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"
#define INSTALL_DEVICEMANAGER "CEAppMgr.exe"

// The built-in product hooks, chosen by "AppName" and "AppVersion".
enum PRODUCTHOOK { PRODUCTHOOK_NONE, PRODUCTHOOK_LEGACY, PRODUCTHOOK_VERSION5, PRODUCTHOOK_VERSION6 };

namespace SETUP {

// Fills table with the seven installation steps and the end entry; the rest is zeroed.
void BuildInstallSteps(SETUPSTEP* table, int count);

// TRUE unless a "dao360" item of "CheckDll" names a database engine that this Windows
// version needs and that cannot be loaded.
BOOL CheckPrerequisites();
// TRUE when the database engine library loads from a place that the values under the
// key sharedtools (HKEY_LOCAL_MACHINE) name. Only absolute paths inside the Windows folder
// or the Program Files folder are loaded; the library is released at once.
BOOL ProbeDatabaseEngine(const char* sharedtools = INSTALL_SHAREDTOOLSKEY);
// Reads the registered path of the mobile-device application manager (the default value of
// apppaths\name) into gCeAppMgrPath. TRUE when it names an existing file; on FALSE
// gCeAppMgrPath holds what was read (null when nothing).
BOOL FindDeviceManager(const char* apppaths = INSTALL_APPPATHSKEY, const char* name = INSTALL_DEVICEMANAGER);

// The built-in product hook that "AppName" and "AppVersion" ask for, while no hook module
// replaced the built-in dummy; PRODUCTHOOK_NONE otherwise. Stores the defaults of both keys.
PRODUCTHOOK ChooseProductHook();
// The hook function of a built-in product hook; NULL when this build has none for it.
PFNNEWSETUPHOOK ProductHookFunction(PRODUCTHOOK hook);

// gInstallDir: the directory of the earlier installation recorded under uninstallkey\IniKey
// when it still exists, else the one that "InstallPath" gives.
void ChooseInstallDir(const char* uninstallkey = INSTALL_UNINSTALLKEY);
// Deletes the files of "DeleteAfterExtract" from gInstallDir; missing files are no error.
void DeleteExtractedFiles();

// text with the placeholders name1 and name2 (exact letter case) replaced in one pass, so
// that a value which itself holds a placeholder stays as it is.
STRING FillPlaceholders(const STRING& text, const char* name1, const STRING& value1, const char* name2,
                        const STRING& value2);

}  // namespace SETUP
