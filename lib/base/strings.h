// Text and byte buffers: BINARY (owned bytes), STRING (8-bit text with a code page) and
// WSTRING (UTF-16 text), plus the bounded formatter used for fixed buffers.
//
// A STRING can be null (Buffer NULL) as well as empty (Buffer set, StrLen 0). Operations
// that need the text of a null string read "<NULL>" instead, unless the environment
// variable QUENDALFAILONNULL says otherwise. Comparisons ignore letter case.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(__MINGW_PRINTF_FORMAT)
#define QUENDAL_PRINTF(fmtarg, firstarg) __attribute__((format(__MINGW_PRINTF_FORMAT, fmtarg, firstarg)))
#elif defined(__GNUC__)
#define QUENDAL_PRINTF(fmtarg, firstarg) __attribute__((format(printf, fmtarg, firstarg)))
#else
#define QUENDAL_PRINTF(fmtarg, firstarg)
#endif

typedef int32_t STRING_SIZE_T;

// BINARY::Flags
constexpr uint32_t STRINGFLAG_DYNABLOCK = 2;    // block size adapts to the buffer size
constexpr uint32_t STRINGFLAG_WIDE = 0x10;      // content is UTF-16, terminator is two bytes

// STRING::Token flags
constexpr int TOKEN_REST = 1;                   // field runs to the end of the text
constexpr int TOKEN_NOTNULL = 0x10000;          // a missing field gives "" instead of null

// Pseudo code pages
constexpr int UNICODE_CPSYSTEM = -2;            // the system ANSI code page
constexpr int UNICODE_CPFLAT = -3;              // each byte value is its own UTF-16 code point
constexpr int UNICODE_CPUTF8 = 65001;           // UTF-8: texts and names no 8-bit code page holds

constexpr int STRING_DEFAULT_BLOCKSIZE = 96;
constexpr int STRING_DEFAULT_CODEPAGE = 1252;

// Bounded printf-style formatting: always terminates buf (when size > 0). Returns the length
// of the result, or -1 when it did not fit; the output is then cut to size - 1 characters.
int SafeFormatV(char* buf, size_t size, const char* fmt, va_list args);
int SafeFormat(char* buf, size_t size, const char* fmt, ...) QUENDAL_PRINTF(3, 4);

// The text an operation uses for a possibly NULL text p: p itself, else "<NULL>"; when bit 0
// of QUENDALFAILONNULL is set, NULL is handed on (after the assertion "p!=NULL" when bit 1
// is set too). tag names the operation in that assertion.
const char* NullCheck(const char* p, const char* tag);
const wchar_t* NullCheckW(const wchar_t* p, const char* tag);

class STRING;

class BINARY {
public:
    char* Buffer;               // content plus terminator; NULL when null
    STRING_SIZE_T StrLen;       // content bytes, terminator excluded
    STRING_SIZE_T BufLen;       // bytes allocated for Buffer; 0 when null
    int32_t BlockSize;          // allocation granularity; <= 0 means 96
    uint32_t Flags;             // STRINGFLAG_*

    explicit BINARY(int blocksize = 0);
    BINARY(const void* data, STRING_SIZE_T len, int blocksize = 0);
    BINARY(const BINARY& other);
    BINARY(BINARY&& other) noexcept;
    BINARY& operator=(const BINARY& other);
    BINARY& operator=(BINARY&& other) noexcept;
    ~BINARY();

    // Gives the buffer back; the object becomes null.
    void Free();

    // Sets the content length to len: with data, copies len bytes of data; without, keeps the
    // existing content up to len bytes. len < 0 only settles the block size. Returns FALSE
    // (content unchanged) when no memory can be had.
    int Make(STRING_SIZE_T len, const void* data);

    void AppendBytes(const void* data, STRING_SIZE_T n);
    void Append(const BINARY& other);
    // Inserts howmany copies of ch before pos; nothing unless 0 <= pos < StrLen.
    void InsertChars(STRING_SIZE_T howmany, STRING_SIZE_T pos, char ch);

    // Replaces the content by the whole file; FALSE when it cannot be opened (content unchanged).
    int Load(const char* path, const char* mode = "rb");
    int Load(const STRING& path, const char* mode = "rb");
    // Writes the content to the file (a null buffer writes nothing); FALSE when the file cannot
    // be opened or not all bytes reach it.
    int Save(const char* path, const char* mode = "wb") const;
    int Save(const STRING& path, const char* mode = "wb") const;

    STRING_SIZE_T Length() const { return Buffer ? StrLen : 0; }
    bool IsNull() const { return Buffer == NULL; }
    bool IsEmpty() const { return Length() == 0; }
    bool NotEmpty() const { return !IsEmpty(); }

    // Empties the 96-byte block cache at program end; afterwards every buffer uses the heap.
    static void ShutdownBlockCache();
};

class WSTRING;

class STRING : public BINARY {
public:
    int32_t CodePage;

    STRING();
    STRING(const char* text, int codepage = STRING_DEFAULT_CODEPAGE);
    STRING(const char* text, STRING_SIZE_T len, int codepage);
    explicit STRING(int number);
    STRING(const STRING& other);
    STRING(STRING&& other) noexcept;
    explicit STRING(const BINARY& other);
    // Converts UTF-16 text (length -1: up to the terminator) into the code page.
    explicit STRING(const wchar_t* wtext, int length = -1, int codepage = STRING_DEFAULT_CODEPAGE);
    explicit STRING(const WSTRING& wtext, int codepage = STRING_DEFAULT_CODEPAGE);
    STRING& operator=(const STRING& other);
    STRING& operator=(STRING&& other) noexcept;
    STRING& operator=(const char* text);

    // Raw text pointer: NULL for a null string. Use Printable() where "<NULL>" is wanted.
    const char* Text() const { return Buffer; }
    // Text for logs and messages: "<NULL>" for a null string, never NULL.
    const char* Printable() const { return Buffer ? Buffer : "<NULL>"; }

    char& operator[](STRING_SIZE_T i);
    char operator[](STRING_SIZE_T i) const;
    char* CharPtr(STRING_SIZE_T i);
    const char* CharPtr(STRING_SIZE_T i) const;

    bool operator==(const char* text) const;
    bool operator==(const STRING& other) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator!=(const STRING& other) const { return !(*this == other); }
    bool operator<(const STRING& other) const;
    bool operator>(const STRING& other) const;

    using BINARY::Append;
    // Appends len bytes of text (-1: up to its terminator); a NULL text appends "<NULL>".
    void Append(const char* text, STRING_SIZE_T len = -1);
    // Appends the other string; a null string appends nothing.
    void Append(const STRING& other);
    void AppendChar(char ch) { AppendBytes(&ch, 1); }

    // Results of any length are made (a result that cannot get memory is cut to 8191).
    void Format(const char* fmt, ...) QUENDAL_PRINTF(2, 3);
    void FormatV(const char* fmt, va_list args);
    int AppendFormat(const char* fmt, ...) QUENDAL_PRINTF(2, 3);
    int AppendFormatV(const char* fmt, va_list args);

    // Index of text at or after start; -1 when absent or start >= StrLen.
    int Pos(const char* text, int start = 0) const;
    int iPos(const char* text, int start = 0) const;
    // TRUE when found; pos, when given, receives the index or -1.
    int Find(const char* text, int* pos = NULL, int start = 0) const;
    int iFind(const char* text, int* pos = NULL, int start = 0) const;

    // Never null: an empty string when nothing is in range.
    STRING Left(STRING_SIZE_T n) const;
    STRING Right(STRING_SIZE_T n) const;
    STRING Mid(STRING_SIZE_T pos, STRING_SIZE_T len = -1) const;

    // The index-th field between any of the separator characters; null when there is none.
    STRING Token(int index, const char* separators, int flags = 0) const;
    STRING Line(int index, int flags = 0) const { return Token(index, "\n", flags); }

    // how: 'L' leading, 'R' trailing, 'B' both (lower case accepted).
    void Trim(char how, const char* chars);
    void Replace(const char* from, const char* to, int casesensitive);
    void Insert(const char* text, STRING_SIZE_T pos);
    void Delete(STRING_SIZE_T howmany, STRING_SIZE_T pos);
    void DropLeft(STRING_SIZE_T howmany);
    void DropRight(STRING_SIZE_T howmany);
    void Truncate(STRING_SIZE_T newlength);
    void ToLower();
    void ToUpper();
    int ToInt() const;
    double ToDouble() const;
    void Default(const STRING& value);
    void EnsureBuffer();

    STRING ToHex() const;
    // Pairs of characters as bytes; a pair is read by its leading hexadecimal digits (0 when none).
    STRING FromHex() const;
    STRING Base64Encode(int crlf) const;
    STRING Base64Decode() const;
    // Resolves \0 \\ \n \r \t \z \xHH; a null string gives a null result. Any other
    // backslash sequence, a "\x" without two hexadecimal digits and a backslash at the end
    // stay as written (keepunknown no longer changes that). Each of them is described in
    // findings when given (joined by "; "), else logged.
    STRING Unescape(int keepunknown, STRING* findings = NULL) const;
};

// Concatenation: a null left operand contributes nothing, a null right one "<NULL>".
STRING operator||(const STRING& left, const char* right);
STRING operator||(const char* left, const STRING& right);
STRING operator||(const STRING& left, const STRING& right);

class WSTRING {
public:
    BINARY Bin;                 // UTF-16 content, STRINGFLAG_WIDE set

    WSTRING();
    // Copies len UTF-16 units (-1: up to the terminator); NULL gives a null string.
    WSTRING(const wchar_t* wtext, int len = -1);
    WSTRING(const char* text, int codepage);
    WSTRING(const char* text, int len, int codepage);
    explicit WSTRING(const STRING& text);
    WSTRING(const WSTRING& other);
    WSTRING(WSTRING&& other) noexcept;
    virtual ~WSTRING();
    WSTRING& operator=(const WSTRING& other);
    WSTRING& operator=(WSTRING&& other) noexcept;
    WSTRING& operator=(const wchar_t* wtext);

    // Raw text pointer: NULL for a null string.
    const wchar_t* Text() const { return reinterpret_cast<const wchar_t*>(Bin.Buffer); }
    int Length() const { return Bin.Buffer ? Bin.StrLen / 2 : 0; }
    bool IsNull() const { return Bin.Buffer == NULL; }
    bool IsEmpty() const { return Length() == 0; }
    bool NotEmpty() const { return !IsEmpty(); }

    void Append(const wchar_t* wtext, int len = -1);
    // Index in UTF-16 units of wtext at or after start; -1 when absent or start >= Length().
    int Pos(const wchar_t* wtext, int start = 0) const;
    void Replace(const wchar_t* from, const wchar_t* to);
    int ToInt() const;

private:
    void Assign(const wchar_t* wtext, int len);
    void AssignConverted(const char* text, int len, int codepage);
};
