#include "base/safename.h"

#include <string.h>

namespace {

BOOL IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? (char)(ch - 'a' + 'A') : ch; }

// The stem is the name up to its first dot, blanks before that dot left out.
BOOL IsDeviceStem(const char* text, int len) {
    int stem = 0;
    while (stem < len && text[stem] != '.') stem++;
    while (stem > 0 && text[stem - 1] == ' ') stem--;
    char upper[8];
    if (stem == 5 && (unsigned char)text[3] == 0xC2) {
        // The same superscript digits written in UTF-8, as names from the archive are.
        unsigned char digit = (unsigned char)text[4];
        return ((Upper(text[0]) == 'C' && Upper(text[1]) == 'O' && Upper(text[2]) == 'M') ||
                (Upper(text[0]) == 'L' && Upper(text[1]) == 'P' && Upper(text[2]) == 'T')) &&
               (digit == 0xB9 || digit == 0xB2 || digit == 0xB3);
    }
    if (stem < 3 || stem > 7) return FALSE;
    for (int i = 0; i < stem; i++) upper[i] = Upper(text[i]);
    upper[stem] = 0;
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : fixed)
        if (strcmp(upper, device) == 0) return TRUE;
    if (stem == 4 && (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0)) {
        unsigned char digit = (unsigned char)upper[3];
        // The superscript digits of the ANSI code page name the same ports.
        return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return FALSE;
}

}  // namespace

BOOL IsSafeNameComponent(const char* text, int len) {
    if (!text || len <= 0) return FALSE;
    BOOL meaningful = FALSE;
    for (int i = 0; i < len; i++) {
        unsigned char ch = (unsigned char)text[i];
        if (ch < 32 || strchr("\\/:*?\"<>|", ch)) return FALSE;
        if (ch != '.' && ch != ' ') meaningful = TRUE;
    }
    return meaningful && !IsDeviceStem(text, len);
}

BOOL IsSafeRelativeName(const STRING& name, BOOL subfolders) {
    if (name.IsEmpty()) return FALSE;
    const char* text = name.Text();
    const int len = name.Length();
    if (!subfolders) return IsSafeNameComponent(text, len);
    if (IsSeparator(text[0])) return FALSE;
    int begin = 0;
    for (int i = 0; i <= len; i++) {
        if (i < len && !IsSeparator(text[i])) continue;
        // A separator at the very end closes nothing.
        if (!(i == len && i == begin && i > 0) && !IsSafeNameComponent(text + begin, i - begin))
            return FALSE;
        begin = i + 1;
    }
    return TRUE;
}
