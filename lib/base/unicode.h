// Code-page converter between 8-bit text and UTF-16, character by character.
//
// The process-wide converter knows the 8-bit code pages the program shows text in; each
// code page's table is built from the system's own conversion the first time it is used.
// Code pages 850 and 1000 are read as 1252, and so are the bytes below 32 of every code
// page but 437 (whose low bytes are the familiar glyphs).
#pragma once

#include "base/strings.h"

class UNICODE {
public:
    // The process-wide converter, created on first use.
    static UNICODE& Get();

    // One byte to UTF-16: U+007F for a byte without a mapping; '@' (after an assertion)
    // for an unknown code page.
    wchar_t ToWide(unsigned char ch, int codepage);
    // One UTF-16 unit to a byte; units the code page lacks go through the system's
    // wide-to-multibyte conversion.
    char FromWide(wchar_t wc, int codepage);

    // Converts len bytes of text into len UTF-16 units at out.
    void ToWide(const char* text, int len, int codepage, wchar_t* out);
    // Converts len UTF-16 units into len bytes at out.
    void FromWide(const wchar_t* wtext, int len, int codepage, char* out);

    // TRUE when the converter has a table for the code page (pseudo code pages included).
    static bool IsKnownCodePage(int codepage);

    // UTF-8, which no table serves: out becomes the UTF-8 form of len units (tagged UTF-8),
    // and FromUtf8 the UTF-16 form of len bytes; an invalid sequence gives U+FFFD.
    static void ToUtf8(const wchar_t* wtext, int len, STRING& out);
    static void FromUtf8(const char* text, int len, WSTRING& out);
    // The 8-bit form of len UTF-16 units: code page 1252 when it holds every character,
    // else UTF-8.
    static STRING TextFromWide(const wchar_t* wtext, int len);
    // text in codepage: a copy when it is already there or has only ASCII, else converted.
    static STRING InCodePage(const STRING& text, int codepage);
    // A file's text as loaded: UTF-16 or UTF-8 as DetectTextEncoding finds it is decoded (the
    // mark dropped) and kept in code page 1252 when that holds every letter, else in UTF-8;
    // any other text is left as it is. TRUE when it was decoded.
    static bool DecodeUtf8File(STRING& content);
    // The same in the system code page (tagged UNICODE_CPSYSTEM), else UTF-8: the form of a
    // name read from the system that the 8-bit functions would also find.
    static STRING SystemTextFromWide(const wchar_t* wtext, int len);
    // TRUE when len bytes are all below 0x80, so every code page reads them alike.
    static bool IsAscii(const char* text, int len);

    UNICODE(const UNICODE&) = delete;
    UNICODE& operator=(const UNICODE&) = delete;

private:
    UNICODE() = default;
};
