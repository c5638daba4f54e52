/*
 * Works out how a block of text bytes is encoded and converts it to an 8-bit STRING in the code
 * page the caller wants. Detection looks for a byte-order mark and otherwise walks the input
 * sequence by sequence. Decoding takes the detected encoding and mark length and either copies the
 * bytes or goes by way of UTF-16, where both Unicode branches meet in one helper. Nothing is kept
 * between calls.
 */
#include "base/textencoding.h"

#include <string.h>

#include <windows.h>

#include "base/unicode.h"

namespace {

// Length of the UTF-8 sequence at p (at most avail bytes), or 0 when it is not one: no
// overlong forms, no surrogates, nothing above U+10FFFF.
int Utf8Sequence(const unsigned char* p, int avail) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    int n;
    unsigned min;
    unsigned value;
    // C0 and C1 could only start overlong forms, and bytes above F4 only values beyond U+10FFFF,
    // so none of them is a lead byte. The minimum catches the other overlong forms: E0 80 80 gives
    // 0, which is below 0x800.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; min = 0x80; value = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; min = 0x800; value = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; min = 0x10000; value = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the input is invalid, which makes DetectTextEncoding take
    // an input without a mark as 8-bit text.
    if (avail < n) return 0;
    for (int i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C3 A4 gives 3 << 6 | 0x24, which is 0xE4.
        value = value << 6 | (p[i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return n;
}

STRING FromUtf16(const wchar_t* units, int count, int codepage) {
    // Returns an empty, non-null string without looking at units, which may be null when there is
    // nothing to convert.
    if (count <= 0) return STRING("", 0, codepage);
    return STRING(units, count, codepage);
}

}  // namespace

int DetectTextEncoding(const char* bytes, int len, int* marklength) {
    if (marklength) *marklength = 0;
    if (!bytes || len <= 0) return TEXTENCODING_CODEPAGE;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    if (len >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        if (marklength) *marklength = 3;
        return TEXTENCODING_UTF8BOM;
    }
    if (len >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        if (marklength) *marklength = 2;
        return TEXTENCODING_UTF16LE;
    }
    if (len >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        if (marklength) *marklength = 2;
        return TEXTENCODING_UTF16BE;
    }
    bool multibyte = false;
    for (int i = 0; i < len;) {
        int n = Utf8Sequence(p + i, len - i);
        if (n == 0) return TEXTENCODING_CODEPAGE;
        if (n > 1) multibyte = true;
        i += n;
    }
    return multibyte ? TEXTENCODING_UTF8 : TEXTENCODING_CODEPAGE;
}

const char* TextEncodingName(int encoding) {
    switch (encoding) {
    case TEXTENCODING_UTF8: return "UTF-8";
    case TEXTENCODING_UTF8BOM: return "UTF-8 with byte-order mark";
    case TEXTENCODING_UTF16LE: return "UTF-16LE";
    case TEXTENCODING_UTF16BE: return "UTF-16BE";
    default: return "8-bit";
    }
}

STRING DecodeText(const BINARY& bytes, int codepage, int* encoding) {
    int mark = 0;
    const int len = bytes.Length();
    // Runs before the null test, so that *encoding is set for a null input too.
    int found = DetectTextEncoding(bytes.Buffer, len, &mark);
    if (encoding) *encoding = found;
    if (bytes.IsNull()) return STRING();
    const char* body = bytes.Buffer + mark;
    const int bodylen = len - mark;
    if (found == TEXTENCODING_CODEPAGE) return STRING(body, bodylen, codepage);
    if (found == TEXTENCODING_UTF16LE || found == TEXTENCODING_UTF16BE) {
        const int count = bodylen / 2;
        WSTRING wide;
        wide.Bin.Make(count * 2, body);
        wchar_t* units = reinterpret_cast<wchar_t*>(wide.Bin.Buffer);
        // Swaps the two bytes of each unit, so 0x4100 becomes 0x0041. This happens in the copy
        // held by wide and leaves the caller's bytes alone.
        if (found == TEXTENCODING_UTF16BE && units)
            for (int i = 0; i < count; i++) units[i] = (wchar_t)((units[i] >> 8 & 0xFF) | (units[i] & 0xFF) << 8);
        return FromUtf16(units, count, codepage);
    }
    // UTF-8, with or without the mark; a mark before invalid bytes still says UTF-8, and
    // the system's conversion then puts U+FFFD where a sequence is broken.
    if (bodylen == 0) return STRING("", 0, codepage);
    // The first call only measures the units needed; the second one below fills the buffer.
    int count = MultiByteToWideChar(CP_UTF8, 0, body, bodylen, NULL, 0);
    // If the system cannot convert, the bytes are kept unchanged under the requested code page.
    if (count <= 0) return STRING(body, bodylen, codepage);
    WSTRING wide;
    wide.Bin.Make(count * 2, NULL);
    wchar_t* units = reinterpret_cast<wchar_t*>(wide.Bin.Buffer);
    if (!units) return STRING();
    MultiByteToWideChar(CP_UTF8, 0, body, bodylen, units, count);
    return FromUtf16(units, count, codepage);
}
