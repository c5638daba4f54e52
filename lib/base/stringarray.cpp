#include "base/stringarray.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/textencoding.h"
#include "base/unicode.h"
#include "runtime/quendal.h"

namespace {

int LowerAscii(int ch) { return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch; }

// Byte comparison with the letters A to Z read as lower case, as all text comparisons of the
// system do.
int CompareNoCase(const char* a, const char* b) {
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; pa++, pb++) {
        int ca = LowerAscii(*pa);
        int cb = LowerAscii(*pb);
        if (ca != cb || ca == 0) return ca - cb;
    }
}

BOOL BeginsNoCase(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++) {
        if (LowerAscii(static_cast<unsigned char>(*text)) !=
            LowerAscii(static_cast<unsigned char>(*prefix)))
            return FALSE;
    }
    return TRUE;
}

const wchar_t* WidePrintable(const WSTRING& text) {
    return text.Text() ? text.Text() : L"<NULL>";
}

}  // namespace

STRINGARRAY::STRINGARRAY(int maxitems) : DYNARRAY<STRING>(maxitems, 64) {
    SetTypeName("STRINGARRAY");
}

STRINGARRAY::STRINGARRAY(const STRING& source, const char* separators, int maxitems)
    : DYNARRAY<STRING>(maxitems, 64) {
    SetTypeName("STRINGARRAY");
    LogitLevel(1, "STRINGARRAY::STRINGARRAY source= %s, token= %s\n", source.Printable(),
               separators ? separators : "<NULL>");
    if (source.IsNull()) return;
    const char* text = source.Text();
    const STRING_SIZE_T length = source.Length();
    STRING_SIZE_T start = 0;
    for (STRING_SIZE_T i = 0; i <= length; i++) {
        if (i < length && !(separators && text[i] && strchr(separators, text[i]))) continue;
        AddItem(STRING(text + start, i - start, source.CodePage));
        start = i + 1;
    }
}

int STRINGARRAY::Compare(const STRING& a, const STRING& b, int flags) {
    if (flags & 1) return a.ToInt() - b.ToInt();
    if (flags & 0x10) return CompareNoCase(a.Printable(), b.Printable());
    return strcmp(a.Printable(), b.Printable());
}

int STRINGARRAY::Load(const STRING& path, int unescape) { return Load(path.Text(), unescape); }

// The file is read whole and split here rather than line by line through the C library: a
// line buffer reused for the next line kept the largest line's block size in every later
// line, a NUL byte silently ended a line there, and UTF-16 text (what Notepad saves) fell
// apart into bytes. Each line now gets a buffer of its own size, a line holding a NUL is
// refused with a log line, and the text is decoded as its byte-order mark or UTF-8 form says.
int STRINGARRAY::Load(const char* path, int unescape) {
    FILENAME name(path);
    Logit("STRINGARRAY::Load %s (%ld bytes)\n", name.Printable(), static_cast<long>(name.Size()));
    int lines = 0;
    BINARY bytes;
    if (bytes.Load(name, "rb")) {
        // An 8-bit file is read in code page 1252; UTF-8 and UTF-16 text stays in 1252 when that
        // holds every letter, else in UTF-8, so that no letter of a line is lost.
        int encoding = TEXTENCODING_CODEPAGE;
        STRING text = DecodeText(bytes, UNICODE_CPUTF8, &encoding);
        if (encoding == TEXTENCODING_CODEPAGE) {
            text = DecodeText(bytes, STRING_DEFAULT_CODEPAGE, &encoding);
        } else {
            WSTRING wide(text);
            text = UNICODE::TextFromWide(wide.Text() ? wide.Text() : L"", wide.Length());
        }
        bytes.Free();
        if (encoding != TEXTENCODING_CODEPAGE)
            Logit("STRINGARRAY::Load %s is %s\n", name.Printable(), TextEncodingName(encoding));
        const char* body = text.Text();
        const STRING_SIZE_T length = text.Length();
        STRING_SIZE_T start = 0;
        for (int number = 1; body && start < length; number++) {
            const char* feed = static_cast<const char*>(memchr(body + start, '\n', (size_t)(length - start)));
            STRING_SIZE_T end = feed ? (STRING_SIZE_T)(feed - body) : length;
            STRING_SIZE_T next = feed ? end + 1 : length;
            // Text mode took CR LF as a line end; the CR belongs to the end, not the line.
            if (feed && end > start && body[end - 1] == '\r') end--;
            if (memchr(body + start, 0, (size_t)(end - start))) {
                Logit("STRINGARRAY::Load line %d of %s holds a NUL byte, refused\n", number,
                      name.Printable());
            } else {
                STRING line(body + start, end - start, text.CodePage);
                if (unescape) {
                    STRING kept;
                    STRING resolved = line.Unescape(0, &kept);
                    if (kept.NotEmpty())
                        Logit("STRINGARRAY::Load line %d of %s: %s\n", number, name.Printable(),
                              kept.Printable());
                    InsertItem(lines++, resolved);
                } else {
                    InsertItem(lines++, line);
                }
            }
            start = next;
        }
    }
    Logit("STRINGARRAY::Load returns %d, %s\n", lines, OSYS::GetLastErrorString().Printable());
    return lines;
}

int STRINGARRAY::IndexOf(const STRING& text, int mode) const { return IndexOf(text.Text(), mode); }

int STRINGARRAY::IndexOf(const char* text, int mode) const {
    const char* wanted = text ? text : "<NULL>";
    Lock(-1);
    int found = -1;
    for (int i = 0; i < ItemCount && found < 0; i++) {
        const STRING& item = *ppItems[i];
        BOOL match = FALSE;
        switch (mode) {
        case 0: match = text ? item == text : item.IsNull(); break;
        case 1: match = BeginsNoCase(item.Printable(), wanted); break;
        case 2: match = item.iPos(wanted) >= 0; break;
        case 3: match = item.ToInt() == atoi(wanted); break;
        default: break;
        }
        if (match) found = i;
    }
    Unlock();
    return found;
}

WSTRINGARRAY::WSTRINGARRAY(int maxitems) : DYNARRAY<WSTRING>(maxitems, 64) {
    SetTypeName("WSTRINGARRAY");
}

int WSTRINGARRAY::Compare(const WSTRING& a, const WSTRING& b, int flags) {
    if (flags & 1) return a.ToInt() - b.ToInt();
    const wchar_t* pa = WidePrintable(a);
    const wchar_t* pb = WidePrintable(b);
    if (flags & 0x10) {
        for (;; pa++, pb++) {
            int ca = *pa >= L'A' && *pa <= L'Z' ? *pa - L'A' + L'a' : *pa;
            int cb = *pb >= L'A' && *pb <= L'Z' ? *pb - L'A' + L'a' : *pb;
            if (ca != cb || ca == 0) return ca - cb;
        }
    }
    return wcscmp(pa, pb);
}
