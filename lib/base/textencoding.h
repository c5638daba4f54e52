// How the bytes of a text file are encoded, and their text as the program's 8-bit STRING.
//
// Makers and users save the same kind of file from different editors: Notepad writes
// UTF-16 or UTF-8 with a byte-order mark, other editors UTF-8 without one, older ones the
// ANSI code page. Every reader of such files decodes them here, so they all agree.
#pragma once

#include "base/strings.h"

enum TEXTENCODING {
    TEXTENCODING_CODEPAGE = 0,  // 8-bit text in a code page; taken byte for byte
    TEXTENCODING_UTF8 = 1,      // UTF-8 without a byte-order mark
    TEXTENCODING_UTF8BOM = 2,   // UTF-8 after the mark EF BB BF
    TEXTENCODING_UTF16LE = 3,   // UTF-16 after the mark FF FE
    TEXTENCODING_UTF16BE = 4,   // UTF-16 after the mark FE FF
};

// The encoding of len bytes: a byte-order mark decides; without one, bytes that are valid
// UTF-8 and hold at least one sequence of more than one byte count as UTF-8, all others as
// 8-bit text. *marklength (when given) receives the length of the mark in bytes.
int DetectTextEncoding(const char* bytes, int len, int* marklength);

// The name of an encoding for log lines ("UTF-16LE", ...).
const char* TextEncodingName(int encoding);

// The text of bytes as an 8-bit STRING in codepage, the mark left out: 8-bit text is kept
// byte for byte, UTF-8 and UTF-16 are converted (characters the code page lacks become what
// its conversion makes of them). A last odd byte of UTF-16 is dropped. *encoding (when
// given) receives what DetectTextEncoding found. A null input gives a null result.
STRING DecodeText(const BINARY& bytes, int codepage, int* encoding);
