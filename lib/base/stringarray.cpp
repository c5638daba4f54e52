#include "base/stringarray.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "runtime/quendal.h"

namespace {

const int LOAD_LINE_BUFFER = 32767;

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

int STRINGARRAY::Load(const char* path, int unescape) {
    FILENAME name(path);
    Logit("STRINGARRAY::Load %s (%ld bytes)\n", name.Printable(), static_cast<long>(name.Size()));
    int lines = 0;
    FILE* file = FILENAME::fsopen(name, "r", -1);
    if (file) {
        char* buffer = static_cast<char*>(malloc(LOAD_LINE_BUFFER + 1));
        if (buffer) {
            STRING line("");
            BOOL pending = FALSE;
            while (fgets(buffer, LOAD_LINE_BUFFER + 1, file)) {
                size_t got = strlen(buffer);
                BOOL complete = got > 0 && buffer[got - 1] == '\n';
                line.Append(buffer, static_cast<STRING_SIZE_T>(complete ? got - 1 : got));
                pending = TRUE;
                if (!complete) continue;
                InsertItem(lines++, unescape ? line.Unescape(0) : line);
                line = "";
                pending = FALSE;
            }
            if (pending && line.NotEmpty()) InsertItem(lines++, unescape ? line.Unescape(0) : line);
            free(buffer);
        }
        fclose(file);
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
