// Screen fonts.
#pragma once

#include <windows.h>

#include "base/strings.h"

// Windows character set for a code page: 0 ANSI, 255 OEM, 238, 204, 161, 1 for -1, and
// fallback for a code page the table does not know.
int CharsetFromCodePage(int codepage, int fallback);

// A font of points size on the screen. The 8-bit face name is in the system ANSI code page.
// The caller owns the returned font (DeleteObject); NULL when it cannot be created.
HFONT CreateDisplayFont(const char* face, int points, BOOL bold, BOOL italic, BOOL fixed,
                        int codepage);
HFONT CreateDisplayFont(const wchar_t* face, int points, BOOL bold, BOOL italic, BOOL fixed,
                        int codepage);
