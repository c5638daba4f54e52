// The code-page converter and the UTF-16 string WSTRING.
#include "base/unicode.h"

#include <string.h>

#include <windows.h>

#include "base/textencoding.h"
#include "runtime/quendal.h"

namespace {

// Code pages with a table of their own. 850 and 1000 use the 1252 table; UNICODE_CPSYSTEM
// has a table built from the system ANSI code page.
const int kCodePages[] = {UNICODE_CPSYSTEM, 437, 737, 852, 866, 874, 1250, 1251, 1252,
                          1253, 1254, 1255, 1256, 1257, 1258};
constexpr int kTableCount = sizeof(kCodePages) / sizeof(kCodePages[0]);

// The glyphs that code page 437 shows for its bytes below 32.
const wchar_t k437Low[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Stands in ToWide for a byte that has no character. It equals the unit of byte 127, which sorts
// ahead of the higher bytes that share it, so Lookup still turns 0x7F into byte 127.
constexpr wchar_t UNMAPPED = 0x007F;
// The "@" that ToWide writes for each byte when the code page has no table.
constexpr wchar_t UNKNOWNCP = 0x0040;

struct REVERSE {
    wchar_t Unit;
    unsigned char Byte;
};

struct TABLE {
    volatile LONG State;  // 0 not built, 1 being built, 2 ready
    wchar_t ToWide[256];
    REVERSE FromWide[256];  // sorted by unit, then byte
};

// Runs parallel to kCodePages, so an index from TableIndex fits both. As a global it starts
// zeroed, which puts each State at "not built".
TABLE gTables[kTableCount];

int TableIndex(int codepage)
{
    if (codepage == 850 || codepage == 1000) codepage = 1252;
    for (int i = 0; i < kTableCount; i++)
        if (kCodePages[i] == codepage) return i;
    return -1;
}

// Asks Windows for the character of each single byte, then sorts the pairs by unit so that Lookup
// can search them by halves.
void BuildTable(TABLE& table, int codepage)
{
    const UINT system = codepage == UNICODE_CPSYSTEM ? CP_ACP : (UINT)codepage;
    for (int b = 0; b < 256; b++) {
        wchar_t w = UNMAPPED;
        if (b < 32) {
            // Bytes below 32 stand for themselves without asking the system, except in code page
            // 437, which gets its glyphs.
            w = codepage == 437 ? k437Low[b] : (wchar_t)b;
        } else {
            char c = (char)b;
            // The flag makes the call fail for a byte the code page does not define. The unit is
            // then set again, so nothing depends on what a failed call left in it.
            if (MultiByteToWideChar(system, MB_ERR_INVALID_CHARS, &c, 1, &w, 1) != 1) w = UNMAPPED;
        }
        table.ToWide[b] = w;
        table.FromWide[b].Unit = w;
        table.FromWide[b].Byte = (unsigned char)b;
    }
    // Insertion sort keeps the lowest byte first among bytes that share a unit.
    for (int i = 1; i < 256; i++) {
        REVERSE item = table.FromWide[i];
        int j = i - 1;
        while (j >= 0 && table.FromWide[j].Unit > item.Unit) {
            table.FromWide[j + 1] = table.FromWide[j];
            j--;
        }
        table.FromWide[j + 1] = item;
    }
}

// The table of a known code page, built on first use; NULL for an unknown code page.
TABLE* GetTable(int codepage)
{
    int idx = TableIndex(codepage);
    if (idx < 0) return NULL;
    TABLE& table = gTables[idx];
    if (table.State == 2) return &table;
    // Only the thread that changes State from 0 to 1 builds the table; others arriving meanwhile
    // give up their time slice until it is 2.
    if (InterlockedCompareExchange(&table.State, 1, 0) == 0) {
        BuildTable(table, kCodePages[idx]);
        // Must come after the build. The interlocked write makes the finished table visible to a
        // thread that reads State as 2.
        InterlockedExchange(&table.State, 2);
    } else {
        while (table.State != 2) ::Sleep(0);
    }
    return &table;
}

// Byte for unit in the table, or -1 when the code page lacks it.
int Lookup(const TABLE& table, wchar_t unit)
{
    // Narrows down to the first entry whose unit is not smaller, so among bytes that share a unit
    // the lowest one wins. If all units are smaller, the search ends on entry 255 and the
    // comparison gives -1.
    int lo = 0, hi = 255;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (table.FromWide[mid].Unit < unit)
            lo = mid + 1;
        else
            hi = mid;
    }
    return table.FromWide[lo].Unit == unit ? table.FromWide[lo].Byte : -1;
}

// The fallback of FromWide for a unit without an exact byte. With no flags set, Windows may choose
// a similar character.
char SystemFromWide(wchar_t unit, int codepage)
{
    if (unit < 33) return (char)unit;
    UINT system;
    switch (codepage) {
    // These pages use the system's OEM code page here, not their own number, so the substitute
    // depends on the machine.
    case 437: case 737: case 852: case 866: system = CP_OEMCP; break;
    case 850: case 1000: case 1252: case UNICODE_CPSYSTEM: system = CP_ACP; break;
    default: system = (UINT)codepage; break;
    }
    char out[8];
    int n = WideCharToMultiByte(system, 0, &unit, 1, out, sizeof(out), NULL, NULL);
    // Only a one-byte answer can fill one position of the output; a failure or a longer answer
    // becomes "?".
    return n == 1 ? out[0] : '?';
}

void UnknownCodePage(int codepage)
{
    AssertFormat(0, "idx!=-1", __FILE__, __LINE__, 0, "codepage :%d", codepage);
}

}  // namespace

UNICODE& UNICODE::Get()
{
    // One converter serves all callers and is constructed on the first call.
    static UNICODE converter;
    return converter;
}

bool UNICODE::IsKnownCodePage(int codepage)
{
    // UNICODE_CPFLAT and UNICODE_CPUTF8 have no table and are converted by other means, so they
    // are named separately.
    return codepage == UNICODE_CPFLAT || codepage == UNICODE_CPUTF8 || TableIndex(codepage) >= 0;
}

bool UNICODE::IsAscii(const char* text, int len)
{
    for (int i = 0; i < len; i++)
        if ((unsigned char)text[i] >= 0x80) return false;
    return true;
}

// Prefers code page 1252 and switches to UTF-8 as soon as one character would be lost, so callers
// must look at CodePage of the result. A null input gives a null string, and a negative len means
// up to the terminator.
STRING UNICODE::TextFromWide(const wchar_t* wtext, int len)
{
    if (!wtext) return STRING();
    if (len < 0) len = (int)wcslen(wtext);
    BOOL lossy = FALSE;
    // Forbidding best-fit characters makes lossy reliable: a Greek capital omega would otherwise
    // quietly become "O", whereas here it leads to UTF-8.
    int n = len > 0 ? WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wtext, len, NULL, 0, NULL, &lossy) : 0;
    if (len > 0 && (n <= 0 || lossy)) return STRING(wtext, len, UNICODE_CPUTF8);
    STRING text("", 1252);
    if (n > 0 && text.Make(n, NULL)) {
        WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wtext, len, text.Buffer, n, NULL, NULL);
        // With an explicit length the conversion writes no terminator, so it is added here.
        text.Buffer[n] = 0;
    }
    return text;
}

// ASCII text has the same bytes in the code pages used here, so for it only the label changes, as
// it does for text already in the target page. Other text is converted by way of UTF-16.
STRING UNICODE::InCodePage(const STRING& text, int codepage)
{
    if (text.IsNull() || text.CodePage == codepage || IsAscii(text.Buffer, text.StrLen)) {
        STRING copy(text);
        if (!copy.IsNull()) copy.CodePage = codepage;
        return copy;
    }
    return STRING(WSTRING(text), codepage);
}

// Accepts UTF-8 with or without a mark, and UTF-16 with one. For 8-bit or null content it returns
// false and leaves content as it was.
bool UNICODE::DecodeUtf8File(STRING& content)
{
    if (content.IsNull()) return false;
    int encoding = TEXTENCODING_CODEPAGE;
    // Decoding to UTF-8 first loses no character; the choice between 1252 and UTF-8 is left to
    // TextFromWide below.
    STRING decoded = DecodeText(content, UNICODE_CPUTF8, &encoding);
    if (encoding == TEXTENCODING_CODEPAGE) return false;
    WSTRING wide(decoded);
    // The empty literal keeps content that held only a mark from becoming a null string.
    STRING text = TextFromWide(wide.Text() ? wide.Text() : L"", wide.Length());
    // The assignment below replaces the whole string, so the caller's block size is carried over
    // first.
    text.BlockSize = content.BlockSize;
    content = text;
    return true;
}

// Works like TextFromWide, but with the system ANSI code page and the label UNICODE_CPSYSTEM. The
// same text can therefore come back in different encodings on different machines.
STRING UNICODE::SystemTextFromWide(const wchar_t* wtext, int len)
{
    if (!wtext) return STRING();
    if (len < 0) len = (int)wcslen(wtext);
    BOOL lossy = FALSE;
    int n = len > 0 ? WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wtext, len, NULL, 0, NULL, &lossy) : 0;
    // A failed measuring call is treated like a lossy one, and the text goes to UTF-8.
    if (len > 0 && (n <= 0 || lossy)) return STRING(wtext, len, UNICODE_CPUTF8);
    STRING text("", UNICODE_CPSYSTEM);
    if (n > 0 && text.Make(n, NULL)) {
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wtext, len, text.Buffer, n, NULL, NULL);
        text.Buffer[n] = 0;
    }
    return text;
}

void UNICODE::ToUtf8(const wchar_t* wtext, int len, STRING& out)
{
    out.CodePage = UNICODE_CPUTF8;
    // Here a negative len counts as empty and does not mean "up to the terminator", so callers
    // pass the real length.
    int n = len > 0 ? WideCharToMultiByte(CP_UTF8, 0, wtext, len, NULL, 0, NULL, NULL) : 0;
    if (!out.Make(n, NULL)) return;
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wtext, len, out.Buffer, n, NULL, NULL);
    out.Buffer[n] = 0;
}

void UNICODE::FromUtf8(const char* text, int len, WSTRING& out)
{
    int n = len > 0 ? MultiByteToWideChar(CP_UTF8, 0, text, len, NULL, 0) : 0;
    // Bin counts bytes and n counts UTF-16 units, hence the doubling. The terminator written below
    // needs one more unit behind the content.
    if (!out.Bin.Make(n * 2, NULL)) return;
    wchar_t* w = reinterpret_cast<wchar_t*>(out.Bin.Buffer);
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, len, w, n);
    w[n] = 0;
}

wchar_t UNICODE::ToWide(unsigned char ch, int codepage)
{
    wchar_t w;
    // Goes through the array version, so one character follows the same rules as a whole text.
    ToWide(reinterpret_cast<const char*>(&ch), 1, codepage, &w);
    return w;
}

char UNICODE::FromWide(wchar_t wc, int codepage)
{
    char c;
    FromWide(&wc, 1, codepage, &c);
    return c;
}

void UNICODE::ToWide(const char* text, int len, int codepage, wchar_t* out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (codepage == UNICODE_CPFLAT) {
        // In this code page the byte value is the unit value; FromWide does the reverse and keeps
        // the low eight bits.
        for (int i = 0; i < len; i++) out[i] = p[i];
        return;
    }
    const TABLE* table = GetTable(codepage);
    if (!table) {
        // Reported once per call, not per character. The output is still filled completely, so the
        // caller never reads unset units.
        if (len > 0) UnknownCodePage(codepage);
        for (int i = 0; i < len; i++) out[i] = UNKNOWNCP;
        return;
    }
    for (int i = 0; i < len; i++) out[i] = table->ToWide[p[i]];
}

void UNICODE::FromWide(const wchar_t* wtext, int len, int codepage, char* out)
{
    if (codepage == UNICODE_CPFLAT) {
        for (int i = 0; i < len; i++) out[i] = (char)(wtext[i] & 0xFF);
        return;
    }
    const TABLE* table = GetTable(codepage);
    for (int i = 0; i < len; i++) {
        // Without a table each unit goes to SystemFromWide, so an unknown code page is not
        // reported in this direction.
        int b = table ? Lookup(*table, wtext[i]) : -1;
        out[i] = b >= 0 ? (char)b : SystemFromWide(wtext[i], codepage);
    }
}

// ---------------------------------------------------------------------------------------
// WSTRING

WSTRING::WSTRING() : Bin(STRING_DEFAULT_BLOCKSIZE)
{
    // Bin stores the UTF-16 units as raw bytes, so its sizes are twice the character counts. Each
    // constructor that starts with a fresh Bin sets this flag.
    Bin.Flags = STRINGFLAG_WIDE;
}

WSTRING::WSTRING(const wchar_t* wtext, int len) : Bin(STRING_DEFAULT_BLOCKSIZE)
{
    Bin.Flags = STRINGFLAG_WIDE;
    // Catches a code page passed by mistake where this overload expects a length.
    Assert(len != UNICODE_CPSYSTEM && len != UNICODE_CPFLAT, "len!=UNICODE_CPSYSTEM && len!=UNICODE_CPFLAT",
           __FILE__, __LINE__, NULL);
    Assign(wtext, len);
}

WSTRING::WSTRING(const char* text, int codepage) : Bin(STRING_DEFAULT_BLOCKSIZE)
{
    Bin.Flags = STRINGFLAG_WIDE;
    AssignConverted(text, -1, codepage);
}

WSTRING::WSTRING(const char* text, int len, int codepage) : Bin(STRING_DEFAULT_BLOCKSIZE)
{
    Bin.Flags = STRINGFLAG_WIDE;
    AssignConverted(text, len, codepage);
}

WSTRING::WSTRING(const STRING& text) : Bin(STRING_DEFAULT_BLOCKSIZE)
{
    Bin.Flags = STRINGFLAG_WIDE;
    // Passes the stored length, so zero bytes inside the text are converted too. A null text
    // leaves this string null.
    if (text.Buffer) AssignConverted(text.Buffer, text.StrLen, text.CodePage);
}

WSTRING::WSTRING(const WSTRING& other) : Bin(other.Bin)
{
}

WSTRING::WSTRING(WSTRING&& other) noexcept : Bin(static_cast<BINARY&&>(other.Bin))
{
    // The source gets the flag back, so that it can be used as a wide string again after the move.
    other.Bin.Flags = STRINGFLAG_WIDE;
}

WSTRING::~WSTRING() = default;

WSTRING& WSTRING::operator=(const WSTRING& other)
{
    if (this != &other) Bin = other.Bin;
    return *this;
}

WSTRING& WSTRING::operator=(WSTRING&& other) noexcept
{
    if (this != &other) {
        Bin = static_cast<BINARY&&>(other.Bin);
        other.Bin.Flags = STRINGFLAG_WIDE;
    }
    return *this;
}

WSTRING& WSTRING::operator=(const wchar_t* wtext)
{
    Assign(wtext, -1);
    return *this;
}

// A null pointer makes the string null, and a negative len is measured up to the terminator.
void WSTRING::Assign(const wchar_t* wtext, int len)
{
    if (!wtext) {
        Bin.Free();
        return;
    }
    if (len < 0) len = (int)wcslen(wtext);
    // Keeps len * 2 and some spare bytes within 32 bits. A text that is too long leaves the old
    // content in place.
    if (len > INT32_MAX / 2 - 8) {
        Assert(0, "buffer", __FILE__, __LINE__, NULL);
        return;
    }
    Bin.Make(len * 2, wtext);
}

void WSTRING::AssignConverted(const char* text, int len, int codepage)
{
    if (!text) {
        Bin.Free();
        return;
    }
    if (len < 0) len = (int)strlen(text);
    if (len > INT32_MAX / 2 - 8) {
        Assert(0, "buffer", __FILE__, __LINE__, NULL);
        return;
    }
    // UTF-8 has no table, so ToWide would report it as unknown and fill the string with "@".
    if (codepage == UNICODE_CPUTF8) {
        UNICODE::FromUtf8(text, len, *this);
        return;
    }
    // The tables map each byte to exactly one unit, so the size is known without a measuring call.
    if (!Bin.Make(len * 2, NULL)) return;
    UNICODE::Get().ToWide(text, len, codepage, reinterpret_cast<wchar_t*>(Bin.Buffer));
}

void WSTRING::Append(const wchar_t* wtext, int len)
{
    if (!wtext) {
        wtext = NullCheckW(NULL, "STRING::Append op1");
        if (!wtext) return;
        // The given length belonged to the null text; a substitute from NullCheckW has to be
        // measured itself.
        len = -1;
    }
    if (len < 0) len = (int)wcslen(wtext);
    Bin.AppendBytes(wtext, len * 2);
}

int WSTRING::Pos(const wchar_t* wtext, int start) const
{
    const wchar_t* hay = Bin.Buffer ? Text() : NullCheckW(NULL, "Pos Buffer");
    const wchar_t* needle = wtext ? wtext : NullCheckW(NULL, "Pos str");
    if (!hay || !needle || !Bin.Buffer) return -1;
    if (start < 0) start = 0;
    const int length = Length();
    if (start >= length) return -1;
    const int n = (int)wcslen(needle);
    // Compares exact units, so case matters. An empty text matches at start, and one longer than
    // the string never enters the loop.
    for (int i = start; i <= length - n; i++)
        if (memcmp(hay + i, needle, (size_t)n * sizeof(wchar_t)) == 0) return i;
    return -1;
}

void WSTRING::Replace(const wchar_t* from, const wchar_t* to)
{
    if (!from || !*from || !Bin.Buffer) return;
    if (!to) to = L"<NULL>";
    if (wcscmp(from, to) == 0) return;
    // Both texts may lie in the buffer that is rewritten below, so they are copied before the
    // first change.
    const WSTRING fromcopy(from), tocopy(to);
    const int flen = fromcopy.Length(), tlen = tocopy.Length();

    int start = 0;
    for (;;) {
        int at = Pos(fromcopy.Text(), start);
        if (at < 0) break;
        const int old = Length();
        // Checked in 64 bits before the int sum below. Matches already replaced stay replaced when
        // the limit stops the loop.
        if ((long long)old - flen + tlen > INT32_MAX / 2 - 8) {
            Assert(0, "buffer", __FILE__, __LINE__, NULL);
            return;
        }
        const int newlen = old - flen + tlen;
        // The extra two bytes are for the terminator. The buffer pointer is fetched only
        // afterwards, because growing may move the buffer.
        if (newlen * 2 + 2 > Bin.BufLen && !Bin.Make(newlen * 2, NULL)) return;
        wchar_t* w = reinterpret_cast<wchar_t*>(Bin.Buffer);
        // The tail moves before the replacement is written, or a longer one would overwrite it.
        // Replacing "b" by "XY" in "abc" moves "c" from unit 2 to 3 and gives "aXYc".
        memmove(w + at + tlen, w + at + flen, (size_t)(old - at - flen) * sizeof(wchar_t));
        memcpy(w + at, tocopy.Text(), (size_t)tlen * sizeof(wchar_t));
        if (newlen < old) memset(w + newlen, 0, (size_t)(old - newlen) * sizeof(wchar_t));
        // Set by hand because Make is skipped when the buffer is large enough. The value is in
        // bytes.
        Bin.StrLen = newlen * 2;
        w[newlen] = 0;
        // Continuing behind the replacement lets the loop end when the new text contains the old
        // one, as with "a" to "aa".
        start = at + tlen;
    }
}

int WSTRING::ToInt() const
{
    const wchar_t* p = Bin.Buffer ? Text() : NullCheckW(NULL, "wtoi");
    if (!p) return 0;
    while (*p == L' ' || *p == L'\t') p++;
    bool negative = *p == L'-';
    if (*p == L'-' || *p == L'+') p++;
    // Follows the rules of STRING::ToInt: unsigned digits wrap on overflow, and the sign is
    // applied at the end, so "-2147483648" comes out right.
    unsigned int value = 0;
    while (*p >= L'0' && *p <= L'9') value = value * 10 + (unsigned)(*p++ - L'0');
    return (int)(negative ? 0u - value : value);
}
