// Files that another program holds open: found before the copy or the removal gives up on
// them, and named with their holder where the platform can tell.
#pragma once

#include <windows.h>

#include <string>

#include "base/strings.h"

namespace SETUP {

// TRUE when file exists and another program holds it open so that it can be neither
// replaced nor deleted now.
BOOL IsFileInUse(const std::wstring& file);
// The program holding file open as the system's restart manager names it; empty when
// nothing is known.
STRING FileHolder(const std::wstring& file);

// A wide name as the program's texts hold it (code page 1252, "?" for what it lacks).
STRING NarrowName(const std::wstring& name);

}  // namespace SETUP
