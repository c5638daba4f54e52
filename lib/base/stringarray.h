// Arrays of STRING and WSTRING items.
#pragma once

#include "base/dynarray.h"
#include "base/strings.h"

class STRINGARRAY : public DYNARRAY<STRING> {
public:
    explicit STRINGARRAY(int maxitems = 64);
    // Splits source at every character of separators: n separators give n + 1 items,
    // empty ones included; a null source gives no items.
    STRINGARRAY(const STRING& source, const char* separators, int maxitems = 64);
    STRINGARRAY(const STRINGARRAY& other) = default;
    STRINGARRAY& operator=(const STRINGARRAY& other) = default;
    ~STRINGARRAY() override = default;

    // flags bit 0: numeric (a's decimal value minus b's); else 0x10: ignoring letter case;
    // else exact bytes.
    int Compare(const STRING& a, const STRING& b, int flags) override;

    // Puts the lines of a text file in front of the existing items; with unescape non-zero
    // each line is passed through Unescape(0). The file may be 8-bit text, UTF-8 or UTF-16
    // with a byte-order mark (see textencoding.h); lines end at LF or CR LF, a last line
    // without one counts when it is not empty, and a line holding a NUL byte is left out
    // with a log line. Returns the number of lines taken (0 when the file cannot be opened).
    int Load(const char* path, int unescape = 0);
    int Load(const STRING& path, int unescape = 0);

    // Index of the first matching item, else -1. Mode 0: equal ignoring case; 1: the item
    // begins with text; 2: the item contains text (both ignoring case); 3: equal as decimal
    // integers.
    int IndexOf(const char* text, int mode = 0) const;
    int IndexOf(const STRING& text, int mode = 0) const;
};

class WSTRINGARRAY : public DYNARRAY<WSTRING> {
public:
    explicit WSTRINGARRAY(int maxitems = 64);
    WSTRINGARRAY(const WSTRINGARRAY& other) = default;
    WSTRINGARRAY& operator=(const WSTRINGARRAY& other) = default;
    ~WSTRINGARRAY() override = default;

    int Compare(const WSTRING& a, const WSTRING& b, int flags) override;
};
