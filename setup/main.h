// The setup program's modes: maintenance commands, removal and installation.
#pragma once

#include <windows.h>

#include "base/strings.h"

namespace SETUP {

// Carries out the first maintenance switch of the command line ("ADMIN", "WRITEREG",
// "WRITEHEXREG", "DELETEREG", "COPYFILE", "DELETEFILE"). TRUE when one was found; *exitcode
// then holds its result. FALSE (and *exitcode unchanged) when none is present.
BOOL MaintenanceCommand(int* exitcode);

// The installation mode; its result is not the process exit code (the run's outcome is).
int InstallDriver();
// The removal mode, started with the program's own path. Returns the process exit code:
// the outcome's, or the exit code of the copy in the temporary folder that did the work.
int Uninstall(const STRING& program);

}  // namespace SETUP
