// STRING codecs: hexadecimal, base64 and backslash escapes.
#include "base/strings.h"

#include <string.h>

#include "runtime/quendal.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";
// The position of a character is its 6-bit value, and Base64Value is the inverse. A change to the
// order here has to be made there too.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Accepts both cases and gives 0 to 15, or -1 for any other character. FromHex and Unescape test
// for the negative value, so it must not become 0.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Each byte becomes two lowercase digits, high half first, so byte 0xAF gives "af" and the result
// is twice as long as the source.
STRING STRING::ToHex() const
{
    STRING result;
    const STRING_SIZE_T n = Length();
    if (!result.Make(n * 2, NULL)) return result;
    for (STRING_SIZE_T i = 0; i < n; i++) {
        // Without the unsigned cast a byte from 0x80 up could be negative, and the shift would
        // then index in front of kHexDigits.
        unsigned char b = (unsigned char)Buffer[i];
        result.Buffer[2 * i] = kHexDigits[b >> 4];
        result.Buffer[2 * i + 1] = kHexDigits[b & 15];
    }
    return result;
}

// A pair is read like "%2x": its leading hexadecimal digits count, so "4g" gives 4 and a pair
// that starts with no digit gives 0.
STRING STRING::FromHex() const
{
    STRING result;
    // Integer division drops an odd last character: "abc" gives the single byte 0xAB.
    const STRING_SIZE_T n = Length() / 2;
    if (!result.Make(n, NULL)) return result;
    for (STRING_SIZE_T i = 0; i < n; i++) {
        int hi = HexValue(Buffer[2 * i]), lo = HexValue(Buffer[2 * i + 1]);
        int value = hi < 0 ? 0 : (lo < 0 ? hi : hi * 16 + lo);
        result.Buffer[i] = (char)value;
    }
    return result;
}

// Turns three bytes into four characters and collects them in a line buffer that is flushed at 76
// characters, which is 57 source bytes. The flushes happen with or without crlf; crlf only decides
// whether CR LF follows each line, the last one included.
STRING STRING::Base64Encode(int crlf) const
{
    STRING result;
    // Gives the result a buffer up front, so that an empty source yields an empty string and not a
    // null one.
    result.EnsureBuffer();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(Buffer);
    const STRING_SIZE_T n = Length();
    char line[80];
    int used = 0;
    for (STRING_SIZE_T i = 0; i < n; i += 3) {
        // Packs up to three bytes into 24 bits, with missing ones left as zero. The single byte
        // "A" (0x41) gives 0x410000, whose first two groups are both 16, so the output is "QQ==".
        unsigned v = (unsigned)p[i] << 16;
        if (i + 1 < n) v |= (unsigned)p[i + 1] << 8;
        if (i + 2 < n) v |= p[i + 2];
        line[used++] = kBase64[(v >> 18) & 63];
        line[used++] = kBase64[(v >> 12) & 63];
        line[used++] = i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        line[used++] = i + 2 < n ? kBase64[v & 63] : '=';
        // Characters arrive in fours and 76 is a multiple of four, so the equality is met exactly
        // and the 80-byte buffer cannot overflow.
        if (used == 76) {
            result.AppendBytes(line, used);
            if (crlf) result.AppendBytes("\r\n", 2);
            used = 0;
        }
    }
    // A source whose length is a multiple of 57 was flushed completely above; the test keeps it
    // from getting an extra empty line.
    if (used > 0) {
        result.AppendBytes(line, used);
        if (crlf) result.AppendBytes("\r\n", 2);
    }
    return result;
}

STRING STRING::Base64Decode() const
{
    STRING result;
    result.EnsureBuffer();
    int group[4];
    int have = 0;
    for (STRING_SIZE_T i = 0; i < Length(); i++) {
        char c = Buffer[i];
        if (c == '=') {
            char out[2] = {(char)(group[0] << 2 | group[1] >> 4), (char)(group[1] << 4 | group[2] >> 2)};
            // Two characters carry 12 bits and so one whole byte, three carry 18 bits and so two.
            // For "QQ==" both values are 16, and 16 << 2 | 16 >> 4 is 65, the letter "A".
            if (have == 2) result.AppendBytes(out, 1);
            if (have == 3) result.AppendBytes(out, 2);
            break;
        }
        int v = Base64Value(c);
        // Characters outside the alphabet are passed over without disturbing the group, which is
        // how line ends inside the text are tolerated.
        if (v < 0) continue;
        group[have++] = v;
        if (have == 4) {
            char out[3] = {(char)(group[0] << 2 | group[1] >> 4), (char)(group[1] << 4 | group[2] >> 2),
                           (char)(group[2] << 6 | group[3])};
            result.AppendBytes(out, 3);
            have = 0;
        }
    }
    return result;
}

namespace {

// Notes an escape that is kept as written, for the log and for a caller that collects them.
void NoteKept(STRING* findings, const char* what, const char* at, STRING_SIZE_T len)
{
    if (!findings) return;
    // Several findings are joined in one string, separated by "; ".
    if (findings->NotEmpty()) findings->Append("; ");
    findings->Append(what);
    findings->Append(" \"");
    findings->Append(at, len);
    findings->Append("\" kept as written");
}

}  // namespace

// An escape this codec does not know is kept with its backslash: a value such as
// C:\Programme\Quillfern then still means the folder its writer meant.
STRING STRING::Unescape(int keepunknown, STRING* findings) const
{
    (void)keepunknown;
    STRING result;
    // A null string stays null, while an empty one gives an empty result.
    if (!Buffer) return result;
    result.CodePage = CodePage;
    // No escape grows: known ones shrink to one byte and others are copied as written. StrLen
    // bytes are therefore enough, and the length is then set back to 0 for appending.
    if (!result.Make(StrLen, NULL)) return result;
    result.Make(0, NULL);
    const STRING_SIZE_T n = StrLen;
    STRING_SIZE_T i = 0;
    BOOL kept = FALSE;
    while (i < n) {
        // Plain text up to the next backslash is copied in one piece. The variable run then stays
        // on the backslash, so the notes below can quote the escape from its start.
        STRING_SIZE_T run = i;
        while (run < n && Buffer[run] != '\\') run++;
        if (run > i) result.AppendBytes(Buffer + i, run - i);
        if (run >= n) break;
        i = run + 1;  // behind the backslash
        if (i >= n) {
            result.AppendBytes("\\", 1);
            NoteKept(findings, "backslash at the end", "\\", 1);
            kept = TRUE;
            break;
        }
        const char c = Buffer[i];
        char out;
        switch (c) {
        // Takes exactly one digit, so "\012" gives a zero byte followed by "12". The zero byte
        // survives because the append below is told its length.
        case '0': out = 0; break;
        case '\\': out = '\\'; break;
        case 'n': out = '\n'; break;
        case 'r': out = '\r'; break;
        case 't': out = '\t'; break;
        case 'z': out = 26; break;
        case 'x': {
            const char* xdigit = Buffer + i + 1;
            const STRING_SIZE_T avail = n - (i + 1);
            int hi = avail > 0 ? HexValue(xdigit[0]) : -1;
            int lo = avail > 1 ? HexValue(xdigit[1]) : -1;
            if (hi < 0 || lo < 0) {
                // Only the two characters "\x" are copied. Whatever follows is read again as
                // ordinary input, so a backslash right behind them still starts an escape of its
                // own.
                result.AppendBytes("\\x", 2);
                NoteKept(findings, "escape without two hexadecimal digits", Buffer + run,
                         avail >= 2 ? 4 : 2 + avail);
                kept = TRUE;
                i += 1;
                continue;
            }
            out = (char)(hi * 16 + lo);
            // Steps over the two digits; the shared step at the end of the loop passes the "x".
            i += 2;
            break;
        }
        default:
            // The backslash goes out here and the character itself through the shared append
            // below, so "\q" stays "\q".
            result.AppendBytes("\\", 1);
            NoteKept(findings, "unknown escape", Buffer + run, 2);
            kept = TRUE;
            out = c;
            break;
        }
        result.AppendBytes(&out, 1);
        i += 1;
    }
    // Logs only when the caller collects no findings, and once for the whole string however many
    // escapes were kept.
    if (kept && !findings) Logit("STRING::Unescape kept unknown escapes as written in: %s\n", Buffer);
    return result;
}
