// STRING text operations: searching, cutting, fields, editing in place, numbers.
#include "base/strings.h"

#include <stdlib.h>
#include <string.h>

#include "runtime/quendal.h"

namespace {

// Changes only A to Z. Bytes from 0x80 up are returned as they are, so a case-insensitive search
// still tells accented capitals from small letters.
inline unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Set of separator or trim characters; the terminator of the set is never a member.
struct CHARSET {
    // One flag for each byte value, so that a test costs a single lookup however long the set is.
    // A null set leaves every flag false.
    bool Member[256];
    explicit CHARSET(const char* chars)
    {
        memset(Member, 0, sizeof(Member));
        if (chars)
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(chars); *p; p++) Member[*p] = true;
    }
    // The cast keeps characters from 0x80 up from becoming a negative index.
    bool Has(char c) const { return Member[static_cast<unsigned char>(c)]; }
};

// Does the work for Pos and iPos and returns a byte offset or -1. The two tags tell NullCheck
// which operand was null.
int Search(const STRING& s, const char* text, int start, bool nocase, const char* tagbuffer, const char* tagstr)
{
    const char* hay = s.Buffer ? s.Buffer : NullCheck(NULL, tagbuffer);
    const char* needle = text ? text : NullCheck(NULL, tagstr);
    // A null string gives -1 even when NullCheck supplied a substitute for its buffer, because the
    // offsets below belong to the real buffer.
    if (!hay || !needle || !s.Buffer) return -1;
    if (start < 0) start = 0;
    // A start at or behind the end finds nothing, not even an empty text.
    if (start >= s.StrLen) return -1;
    const int n = (int)strlen(needle);
    // The last offset where the searched text still fits. It is negative when that text is longer
    // than the string, and neither loop then runs.
    const int last = s.StrLen - n;
    // The exact search lets memchr jump to the next possible first byte. An empty text has no
    // first byte, so it goes to the loop below, where it matches at start.
    if (!nocase && n > 0) {
        for (int i = start; i <= last;) {
            // The range ends at last, so a hit leaves room for all n bytes that memcmp reads: with
            // 10 bytes and n of 3, no offset above 7 is tried.
            const void* hit = memchr(hay + i, needle[0], (size_t)(last - i + 1));
            if (!hit) return -1;
            i = (int)(static_cast<const char*>(hit) - hay);
            if (memcmp(hay + i, needle, (size_t)n) == 0) return i;
            i++;
        }
        return -1;
    }
    for (int i = start; i <= last; i++) {
        int k = 0;
        if (nocase) {
            while (k < n && LowerAscii(hay[i + k]) == LowerAscii(needle[k])) k++;
        } else {
            while (k < n && hay[i + k] == needle[k]) k++;
        }
        if (k == n) return i;
    }
    return -1;
}

}  // namespace

int STRING::Pos(const char* text, int start) const
{
    return Search(*this, text, start, false, "Pos Buffer", "Pos str");
}

int STRING::iPos(const char* text, int start) const
{
    return Search(*this, text, start, true, "iPos Buffer", "iPos str");
}

// Returns 1 or 0, while *pos receives the offset, or -1 on a miss. A match at offset 0 therefore
// still counts as found.
int STRING::Find(const char* text, int* pos, int start) const
{
    int found = Pos(text, start);
    if (pos) *pos = found;
    return found >= 0;
}

int STRING::iFind(const char* text, int* pos, int start) const
{
    int found = iPos(text, start);
    if (pos) *pos = found;
    return found >= 0;
}

// A negative len means everything up to the end, and a len that is too large is cut: Mid(4, 10) of
// "abcdef" gives "ef". A pos outside the text gives an empty result, not a null one.
STRING STRING::Mid(STRING_SIZE_T pos, STRING_SIZE_T len) const
{
    STRING result;
    result.EnsureBuffer();
    // A part of a UTF-8 text is still UTF-8; other code pages give the usual 1252 result.
    if (CodePage == UNICODE_CPUTF8) result.CodePage = UNICODE_CPUTF8;
    if (Buffer && pos >= 0 && pos < StrLen) {
        // Comparing with the remaining length avoids the sum pos + len, which could overflow for a
        // very large len.
        if (len < 0 || len > StrLen - pos) len = StrLen - pos;
        result.Make(len, Buffer + pos);
    }
    return result;
}

// A negative n reaches Mid as a negative length and gives the whole text.
STRING STRING::Left(STRING_SIZE_T n) const { return Mid(0, n); }

STRING STRING::Right(STRING_SIZE_T n) const
{
    // Negative when n exceeds the length; the start is then 0 and Mid cuts the count, so the whole
    // text comes back.
    STRING_SIZE_T pos = Length() - n;
    return Mid(pos > 0 ? pos : 0, n);
}

// Fields count from 0 and neighbouring separators enclose an empty field: in "a;;b" field 1 is
// empty and field 2 is "b". A field that does not exist gives a null result, which lets a caller
// tell it from an empty one, unless TOKEN_NOTNULL is set.
STRING STRING::Token(int index, const char* separators, int flags) const
{
    STRING result;
    if (Buffer) {
        const CHARSET set(separators);
        STRING_SIZE_T cur = 0;
        bool found = true;
        // Each round moves cur just behind the next separator. A separator at the very end still
        // opens a last, empty field, since cur may then equal StrLen.
        for (int k = 0; k < index && found; k++) {
            while (cur < StrLen && !set.Has(Buffer[cur])) cur++;
            if (cur >= StrLen)
                found = false;
            else
                cur++;
        }
        if (found) {
            STRING_SIZE_T end = cur;
            // A value in the low 16 bits makes the field run to the end of the text, later
            // separators included: field 1 of "a;b;c" is then "b;c".
            if (flags & 0xFFFF)
                end = StrLen;
            else
                while (end < StrLen && !set.Has(Buffer[end])) end++;
            result = Mid(cur, end - cur);
        }
    }
    if ((flags & TOKEN_NOTNULL) && result.IsNull()) result.EnsureBuffer();
    return result;
}

void STRING::Trim(char how, const char* chars)
{
    // Folds the side letter to upper case, so "l", "r" and "b" work as well.
    if (how >= 'a' && how <= 'z') how = (char)(how - 32);
    if (!Assert(how == 'L' || how == 'R' || how == 'B', "how=='L' || how=='R' || how=='B'", __FILE__,
                __LINE__, NULL))
        return;
    // The test is repeated so that the outcome does not hang on what Assert returns.
    if (!(how == 'L' || how == 'R' || how == 'B') || !Buffer) return;
    const CHARSET set(chars);
    if (how == 'L' || how == 'B') {
        STRING_SIZE_T lead = 0;
        while (lead < StrLen && set.Has(Buffer[lead])) lead++;
        if (lead > 0) {
            // The ranges may overlap, hence memmove. For "  ab" two bytes move to the front, the
            // two behind them are cleared and the length becomes 2, so the text stays terminated.
            memmove(Buffer, Buffer + lead, (size_t)(StrLen - lead));
            memset(Buffer + StrLen - lead, 0, (size_t)lead);
            StrLen -= lead;
        }
    }
    // Runs after the left side, so a text made only of trim characters is already empty here and
    // the loop stops at once.
    if (how == 'R' || how == 'B') {
        while (StrLen > 0 && set.Has(Buffer[StrLen - 1])) Buffer[--StrLen] = 0;
    }
}

void STRING::Replace(const char* from, const char* to, int casesensitive)
{
    // An empty search text is refused, because it would match at every position without moving on.
    if (!from || !*from || !Buffer) return;
    if (!to) to = "<NULL>";
    if (strcmp(from, to) == 0) return;
    // Either text may live in this string's own buffer, which the loop rewrites.
    const STRING fromcopy(from), tocopy(to);
    from = fromcopy.Buffer;
    to = tocopy.Buffer;
    const STRING_SIZE_T flen = fromcopy.StrLen, tlen = tocopy.StrLen;

    // One pass into a new buffer: moving the tail for every match made a text with many
    // matches (an agreement's line ends) cost the square of its length.
    int at = casesensitive ? Pos(from, 0) : iPos(from, 0);
    if (at < 0) return;
    // Counting first gives the result its exact size in one allocation.
    long long matches = 0;
    // Steps behind each whole match exactly as the copying loop does, so that both see the same
    // matches: "aa" occurs once in "aaa".
    for (int probe = at; probe >= 0;) {
        matches++;
        const STRING_SIZE_T behind = probe + flen;
        probe = behind < StrLen ? (casesensitive ? Pos(from, behind) : iPos(from, behind)) : -1;
    }
    // Computed in 64 bits because many matches can exceed the int range. Ten bytes with three
    // matches that grow from 2 to 3 bytes give 13.
    const long long size = (long long)StrLen + matches * ((long long)tlen - flen);
    // The margin of 16 keeps size + 16, used for the block size below, within 32 bits.
    if (size > INT32_MAX - 16) {
        Logit("STRING::Replace result would exceed 2 GB, text left as it was\n");
        return;
    }
    STRING result;
    result.CodePage = CodePage;
    // One block with the spare bytes that appending wants behind the content.
    result.BlockSize = (int32_t)(size + 16 > STRING_DEFAULT_BLOCKSIZE ? size + 16 : STRING_DEFAULT_BLOCKSIZE);
    // A failed allocation returns before this string has been touched, so its text stays whole.
    if (!result.Make((STRING_SIZE_T)size, NULL)) return;
    result.Make(0, NULL);
    STRING_SIZE_T done = 0;
    // Copies the text between matches, then the replacement. The search reads the unchanged
    // source, so replaced text is never searched again.
    while (at >= 0) {
        result.AppendBytes(Buffer + done, at - done);
        result.AppendBytes(to, tlen);
        done = at + flen;
        at = done < StrLen ? (casesensitive ? Pos(from, done) : iPos(from, done)) : -1;
    }
    result.AppendBytes(Buffer + done, StrLen - done);
    // When the result and its terminator fit, they are copied back and the buffer keeps its
    // address; otherwise the new buffer is taken over.
    if (result.StrLen < BufLen) {
        memcpy(Buffer, result.Buffer, (size_t)result.StrLen);
        // Clears what is left of a longer old text along with the terminator: going from 13 to 10
        // bytes clears offsets 10 to 13.
        memset(Buffer + result.StrLen, 0, (size_t)(StrLen > result.StrLen ? StrLen - result.StrLen + 1 : 1));
        StrLen = result.StrLen;
        Buffer[StrLen] = 0;
    } else {
        // Saved before the assignment, so that the string keeps at least its former block size and
        // does not lose STRINGFLAG_DYNABLOCK.
        const int32_t blocksize = BlockSize;
        const uint32_t flags = Flags;
        *this = static_cast<STRING&&>(result);
        if (BlockSize < blocksize) BlockSize = blocksize;
        Flags |= flags & STRINGFLAG_DYNABLOCK;
    }
}

// Accepts positions from 0 to the length and ignores others; the length itself means append. A
// null text changes nothing.
void STRING::Insert(const char* text, STRING_SIZE_T pos)
{
    if (!Assert(!text || text != Buffer, "text!=this->Buffer", __FILE__, __LINE__, NULL)) return;
    if (!text || (Buffer && text == Buffer)) return;
    if (pos < 0 || pos > Length()) return;
    if (pos == Length()) {
        Append(text, -1);
        return;
    }
    // The text may point into the middle of this buffer, which Make can move and the memmove
    // shifts, so it is copied first.
    const STRING copy(text);
    const STRING_SIZE_T n = copy.StrLen, old = StrLen;
    if (n == 0 || !Make(old + n, NULL)) return;
    // The tail moves up before the gap is filled. Inserting "XY" at 1 into "abcd" moves "bcd" to
    // offset 3 and gives "aXYbcd".
    memmove(Buffer + pos + n, Buffer + pos, (size_t)(old - pos));
    memcpy(Buffer + pos, copy.Buffer, (size_t)n);
}

void STRING::Delete(STRING_SIZE_T howmany, STRING_SIZE_T pos)
{
    if (!Assert(howmany >= 0, "howmany>=0", __FILE__, __LINE__, NULL) || howmany < 0) return;
    if (howmany == 0 || !Buffer || pos < 0 || pos >= StrLen) return;
    // A count that reaches or passes the end cuts the text at pos. Written as a subtraction, the
    // test cannot overflow.
    if (howmany >= StrLen - pos) {
        Truncate(pos);
        return;
    }
    // For Delete(2, 1) on "abcdef" the three bytes "def" move to offset 1, and the last two bytes
    // are cleared, which leaves "adef".
    memmove(Buffer + pos, Buffer + pos + howmany, (size_t)(StrLen - pos - howmany));
    memset(Buffer + StrLen - howmany, 0, (size_t)howmany);
    StrLen -= howmany;
}

void STRING::DropLeft(STRING_SIZE_T howmany)
{
    if (!Assert(howmany >= 0, "howmany>=0", __FILE__, __LINE__, NULL) || howmany < 0 || !Buffer) return;
    if (howmany >= StrLen)
        Truncate(0);
    else
        Delete(howmany, 0);
}

void STRING::DropRight(STRING_SIZE_T howmany)
{
    if (!Assert(howmany >= 0, "howmany>=0", __FILE__, __LINE__, NULL) || howmany < 0 || !Buffer) return;
    // A count beyond the length empties the string instead of giving a negative length.
    Truncate(howmany >= StrLen ? 0 : StrLen - howmany);
}

// Only shortens; a newlength at or above the current length changes nothing. The bytes cut off are
// zeroed, which also terminates the text.
void STRING::Truncate(STRING_SIZE_T newlength)
{
    if (!Assert(newlength >= 0, "newlength>=0", __FILE__, __LINE__, NULL) || newlength < 0) return;
    if (!Buffer || newlength >= StrLen) return;
    memset(Buffer + newlength, 0, (size_t)(StrLen - newlength));
    StrLen = newlength;
}

void STRING::ToLower()
{
    if (!Buffer) {
        NullCheck(NULL, "ToLower");
        return;
    }
    // Touches A to Z only, so the bytes of multi-byte UTF-8 sequences stay intact.
    for (STRING_SIZE_T i = 0; i < StrLen; i++)
        if (Buffer[i] >= 'A' && Buffer[i] <= 'Z') Buffer[i] = (char)(Buffer[i] + 32);
}

void STRING::ToUpper()
{
    if (!Buffer) {
        NullCheck(NULL, "ToUpper");
        return;
    }
    for (STRING_SIZE_T i = 0; i < StrLen; i++)
        if (Buffer[i] >= 'a' && Buffer[i] <= 'z') Buffer[i] = (char)(Buffer[i] - 32);
}

namespace {
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Reads blanks, one sign and digits and stops at the first other character, so "12abc" gives 12
// and a text without digits gives 0.
int STRING::ToInt() const
{
    const char* p = Buffer ? Buffer : NullCheck(NULL, "atoi");
    if (!p) return 0;
    while (IsBlank(*p)) p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    // Unsigned arithmetic makes an overflow wrap in a defined way: "4294967297" gives 1.
    unsigned int value = 0;
    while (IsDigit(*p)) value = value * 10 + (unsigned)(*p++ - '0');
    return (int)(negative ? 0u - value : value);
}

double STRING::ToDouble() const
{
    const char* p = Buffer ? Buffer : NullCheck(NULL, "atof");
    if (!p) return 0.0;
    // Only the plain decimal form counts, so the prefix is measured here and handed to strtod
    // alone (which would also read hexadecimal and "inf").
    const char* begin = p;
    while (IsBlank(*p)) p++;
    if (*p == '-' || *p == '+') p++;
    const char* digits = p;
    while (IsDigit(*p)) p++;
    // One digit on either side of the point is enough, so "5." and ".5" are numbers and "." alone
    // gives 0.
    bool any = p > digits;
    if (*p == '.') {
        const char* frac = ++p;
        while (IsDigit(*p)) p++;
        any = any || p > frac;
    }
    if (!any) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '-' || *q == '+') q++;
        // The exponent counts only when a digit follows, so "2e" and "2e+" are read as 2.
        if (IsDigit(*q)) {
            while (IsDigit(*q)) q++;
            p = q;
        }
    }
    // The copy ends the text where the measured prefix ends. For "0x1F" strtod sees only "0".
    STRING prefix(begin, (STRING_SIZE_T)(p - begin), STRING_DEFAULT_CODEPAGE);
    return strtod(prefix.Buffer, NULL);
}

void STRING::Default(const STRING& value)
{
    // Tests for a null string, so one that is empty but not null keeps its value.
    if (!Buffer) *this = value;
}

void STRING::EnsureBuffer()
{
    // Turns a null string into an empty one; existing content is left alone.
    if (!Buffer) Make(0, NULL);
}
