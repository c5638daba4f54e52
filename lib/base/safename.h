// The one rule for names that the program joins to a folder it owns: shortcut and desktop
// entries of setup.cfg, and the names the removal reads back from the uninstall record.
#pragma once

#include <windows.h>

#include "base/strings.h"

// TRUE when the len bytes at text can stand as one file name inside a folder: not empty;
// no control character and none of \ / : * ? " < > |; not made of blanks and dots only
// (the system drops those at the end, so such a name means the folder itself or its
// parent); and not a device name (CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, CONIN$,
// CONOUT$), with any extension and blanks before it ("CON.txt", "nul .lnk").
BOOL IsSafeNameComponent(const char* text, int len);

// TRUE when name is a relative name that stays inside the folder it is joined to: with
// subfolders FALSE one safe component; with subfolders TRUE safe components separated by
// "\" or "/" (a single separator at the end is allowed, as for a folder).
BOOL IsSafeRelativeName(const STRING& name, BOOL subfolders);
