// BINARY buffers, the block cache, the null-text check, STRING construction, comparison,
// appending and formatting, and whole-file load and save.
#include "base/strings.h"

#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/unicode.h"
#include "runtime/quendal.h"

namespace {

// Most strings are short, so 96-byte blocks are recycled instead of going to the heap each
// time. After shutdown every block goes straight to the heap: static strings may still be
// destroyed then.
constexpr int CACHE_BLOCKSIZE = 96;
// At most 127 blocks of 96 bytes, 12192 bytes in all, wait for reuse; a block released beyond that
// goes to the heap.
constexpr int CACHE_MAXFREE = 127;

// The state moves forward through these values and does not go back. Zero is the static starting
// value, so strings built before main can already use the cache.
enum { CACHE_UNINIT = 0, CACHE_STARTING = 1, CACHE_OPEN = 2, CACHE_CLOSED = 3 };

// Guards gCacheFree and gCacheCount. The lock is created on first use, so CacheOpen has to succeed
// before anyone enters it.
CRITICAL_SECTION gCacheLock;
volatile LONG gCacheState = CACHE_UNINIT;
// Used as a stack: entries 0 to gCacheCount - 1 hold free blocks, and the last one released is the
// first handed out.
void* gCacheFree[CACHE_MAXFREE];
int gCacheCount = 0;

// Creates the lock on the first call, whichever thread makes it. False means that the cache has
// been closed and the caller must go to the heap.
bool CacheOpen()
{
    LONG state = gCacheState;
    if (state == CACHE_OPEN) return true;
    if (state == CACHE_CLOSED) return false;
    // The exchange lets a single thread through to create the lock; the others see CACHE_STARTING
    // and wait in the loop below.
    if (InterlockedCompareExchange(&gCacheState, CACHE_STARTING, CACHE_UNINIT) == CACHE_UNINIT) {
        InitializeCriticalSection(&gCacheLock);
        // Set after the lock exists, because a thread that reads CACHE_OPEN enters the lock
        // without further checks.
        InterlockedExchange(&gCacheState, CACHE_OPEN);
        return true;
    }
    // Another thread is creating the lock right now.
    while ((state = gCacheState) == CACHE_STARTING) ::Sleep(0);
    return state == CACHE_OPEN;
}

// The bytes of the block are not cleared, since a recycled one still holds old text; Make zeroes
// it. NULL means that malloc failed.
char* AllocBlock(STRING_SIZE_T size)
{
    if (size == CACHE_BLOCKSIZE && CacheOpen()) {
        void* block = NULL;
        EnterCriticalSection(&gCacheLock);
        // The state is read again under the lock, since it may have changed after CacheOpen
        // looked.
        if (gCacheState == CACHE_OPEN && gCacheCount > 0) block = gCacheFree[--gCacheCount];
        LeaveCriticalSection(&gCacheLock);
        if (block) return static_cast<char*>(block);
    }
    return static_cast<char*>(malloc(static_cast<size_t>(size)));
}

// size must be the size the block was allocated with (BufLen), because it alone decides whether
// the block may enter the cache. Cached blocks came from malloc too, so free suits either kind.
void ReleaseBlock(char* block, STRING_SIZE_T size)
{
    if (!block) return;
    if (size == CACHE_BLOCKSIZE && gCacheState == CACHE_OPEN) {
        bool kept = false;
        EnterCriticalSection(&gCacheLock);
        if (gCacheState == CACHE_OPEN && gCacheCount < CACHE_MAXFREE) {
            gCacheFree[gCacheCount++] = block;
            kept = true;
        }
        LeaveCriticalSection(&gCacheLock);
        if (kept) return;
    }
    free(block);
}

int gFailOnNull = 0;

// Reads QUENDALFAILONNULL; the last value seen stays in force when the variable goes away.
int FailOnNullSetting()
{
    char value[32];
    DWORD n = GetEnvironmentVariableA("QUENDALFAILONNULL", value, sizeof(value));
    // A result of sizeof(value) or more means that the text did not fit and value is not usable,
    // so the earlier setting stays. Text that is not a number counts as 0.
    if (n > 0 && n < sizeof(value)) gFailOnNull = atoi(value);
    return gFailOnNull;
}

// Tests against the whole allocation, not just the content, so a pointer to the terminator counts
// as inside too. Make and AppendBytes use this to follow a source that moves with the buffer.
inline bool InBuffer(const BINARY& b, const void* p)
{
    const char* c = static_cast<const char*>(p);
    return b.Buffer && c >= b.Buffer && c < b.Buffer + b.BufLen;
}

inline unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Letter case ignored for A to Z only; bytes compare unsigned, a shorter prefix first.
int CompareNoCase(const char* a, size_t alen, const char* b, size_t blen)
{
    size_t n = alen < blen ? alen : blen;
    for (size_t i = 0; i < n; i++) {
        // The bytes pass through unsigned char, so codes above 127 sort after ASCII whether or not
        // plain char is signed.
        int d = LowerAscii(a[i]) - LowerAscii(b[i]);
        if (d) return d;
    }
    return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

constexpr size_t FORMAT_BUFSIZE = 8192;

// Formats into buf when the result fits, else into a heap block that *heap receives (the
// caller frees it). Texts a user or maker wrote (a key of thousands of characters) end up
// in these results, so a long one is simply made; only a format the C library refuses is
// the program's own mistake. Returns the length and sets *text to the result.
int FormatInto(char (&buf)[FORMAT_BUFSIZE], char** heap, const char** text, const char* fmt,
               va_list args)
{
    *heap = NULL;
    *text = buf;
    va_list again;
    // The first vsnprintf uses up args, so the second pass for a long result needs its own copy.
    va_copy(again, args);
    int rc = vsnprintf(buf, sizeof(buf), fmt ? fmt : "", args);
    if (rc < 0) {
        va_end(again);
        AssertFormat(0, "rc>=0 && rc<sizeof(buf)-1", __FILE__, __LINE__, 0, "rc= %d", rc);
        buf[sizeof(buf) - 1] = 0;
        return (int)strlen(buf);
    }
    // rc is the full length without the terminator: 8191 still fits in buf, while 8192 needs a
    // heap block of 8193 bytes. fmt is not NULL here, because a null one was formatted as "" and
    // gave 0.
    if ((size_t)rc >= sizeof(buf)) {
        char* block = static_cast<char*>(malloc((size_t)rc + 1));
        if (block && vsnprintf(block, (size_t)rc + 1, fmt, again) == rc) {
            *heap = block;
            *text = block;
        } else {
            // block may be NULL here, which free accepts. *text still points to buf, which holds
            // the first 8191 characters from the first pass.
            free(block);
            Logit("STRING::Format result of %d characters cut to %d, no memory\n", rc,
                  (int)sizeof(buf) - 1);
            rc = (int)sizeof(buf) - 1;
        }
    }
    va_end(again);
    return rc;
}

}  // namespace

int SafeFormatV(char* buf, size_t size, const char* fmt, va_list args)
{
    if (!buf || size == 0) return -1;
    int rc = vsnprintf(buf, size, fmt ? fmt : "", args);
    // The terminator needs a byte as well: with size 16, a result of 15 characters fits, while one
    // of 16 returns -1 and leaves the first 15.
    if (rc < 0 || (size_t)rc >= size) {
        buf[size - 1] = 0;
        return -1;
    }
    return rc;
}

int SafeFormat(char* buf, size_t size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int rc = SafeFormatV(buf, size, fmt, args);
    va_end(args);
    return rc;
}

// Bit 1 counts only together with bit 0: settings 0 and 2 give "<NULL>", 1 gives NULL silently, 3
// asserts first. Callers must therefore be ready for NULL in the result.
const char* NullCheck(const char* p, const char* tag)
{
    if (p) return p;
    int setting = FailOnNullSetting();
    if (!(setting & 1)) return "<NULL>";
    if ((setting & 3) == 3) Assert(0, "p!=NULL", __FILE__, __LINE__, tag ? tag : "<none>");
    return NULL;
}

const wchar_t* NullCheckW(const wchar_t* p, const char* tag)
{
    if (p) return p;
    int setting = FailOnNullSetting();
    if (!(setting & 1)) return L"<NULL>";
    if ((setting & 3) == 3) Assert(0, "p!=NULL", __FILE__, __LINE__, tag ? tag : "<none>");
    return NULL;
}

// ---------------------------------------------------------------------------------------
// BINARY

BINARY::BINARY(int blocksize)
    : Buffer(NULL), StrLen(0), BufLen(0), BlockSize(blocksize), Flags(0)
{
}

// NULL data leaves the object null whatever len says, while non-null data with len 0 allocates a
// buffer and makes it empty.
BINARY::BINARY(const void* data, STRING_SIZE_T len, int blocksize)
    : Buffer(NULL), StrLen(0), BufLen(0), BlockSize(blocksize), Flags(0)
{
    if (data) Make(len, data);
}

// Flags are taken over before Make runs, because the wide flag decides how many terminator bytes
// it reserves. The copy allocates for the content length, not for the spare room of the other
// buffer.
BINARY::BINARY(const BINARY& other)
    : Buffer(NULL), StrLen(0), BufLen(0), BlockSize(other.BlockSize), Flags(other.Flags)
{
    if (other.Buffer) Make(other.StrLen, other.Buffer);
}

// Takes over the block without allocating, so it cannot fail. The source becomes null but keeps
// its block size and flags, so a wide buffer stays wide when it is filled again.
BINARY::BINARY(BINARY&& other) noexcept
    : Buffer(other.Buffer), StrLen(other.StrLen), BufLen(other.BufLen),
      BlockSize(other.BlockSize), Flags(other.Flags)
{
    other.Buffer = NULL;
    other.StrLen = 0;
    other.BufLen = 0;
}

// An existing block is reused when it is large enough. A null source makes this object null, while
// an empty one leaves it empty.
BINARY& BINARY::operator=(const BINARY& other)
{
    if (this == &other) return *this;
    BlockSize = other.BlockSize;
    Flags = other.Flags;
    if (!other.Buffer)
        Free();
    else
        Make(other.StrLen, other.Buffer);
    return *this;
}

BINARY& BINARY::operator=(BINARY&& other) noexcept
{
    if (this == &other) return *this;
    // The old block goes back first, while Buffer and BufLen still describe it.
    ReleaseBlock(Buffer, BufLen);
    Buffer = other.Buffer;
    StrLen = other.StrLen;
    BufLen = other.BufLen;
    BlockSize = other.BlockSize;
    Flags = other.Flags;
    other.Buffer = NULL;
    other.StrLen = 0;
    other.BufLen = 0;
    return *this;
}

BINARY::~BINARY()
{
    ReleaseBlock(Buffer, BufLen);
}

// BlockSize and Flags survive, so a later Make allocates with the granularity reached so far.
void BINARY::Free()
{
    ReleaseBlock(Buffer, BufLen);
    Buffer = NULL;
    StrLen = 0;
    BufLen = 0;
}

int BINARY::Make(STRING_SIZE_T len, const void* data)
{
    if (BlockSize <= 0) BlockSize = STRING_DEFAULT_BLOCKSIZE;
    if (len < 0) return TRUE;

    const STRING_SIZE_T extra = (Flags & STRINGFLAG_WIDE) ? 2 : 1;
    const char* source = static_cast<const char*>(data);
    // Data inside our own buffer must survive the reallocation below.
    ptrdiff_t sourceoffset = (source && InBuffer(*this, source)) ? source - Buffer : -1;

    // Compared by subtraction because len + extra itself could overflow 32 bits.
    if (len > INT32_MAX - extra) {
        Assert(0, "buffer", __FILE__, __LINE__, NULL);
        return FALSE;
    }
    const STRING_SIZE_T need = len + extra;
    // The buffer grows but is not shrunk here; shorter content stays in the block it has.
    if (BufLen < need) {
        // Rounds up to whole blocks with at least one byte to spare. With block size 96, 94 narrow
        // bytes need 95 and get 96, which the cache serves; 95 bytes need 96 and get 192. The
        // product is 64-bit so that the limit test below sees the true size.
        long long size = (long long)BlockSize * (need / BlockSize + 1);
        char* block = size <= INT32_MAX ? AllocBlock((STRING_SIZE_T)size) : NULL;
        if (!block) {
            Assert(0, "buffer", __FILE__, __LINE__, NULL);
            return FALSE;
        }
        const STRING_SIZE_T newsize = (STRING_SIZE_T)size;
        memset(block, 0, (size_t)newsize);
        if (Buffer) {
            // The old content is carried over even when data is given, because data may lie inside
            // it. The zeroed block supplies what follows.
            memcpy(block, Buffer, (size_t)(StrLen < newsize ? StrLen : newsize));
            ReleaseBlock(Buffer, BufLen);
        }
        Buffer = block;
        BufLen = newsize;
        // The old block has been released, so a source inside it is found again at the same offset
        // in the new one.
        if (sourceoffset >= 0) source = Buffer + sourceoffset;

        // The block size settled from here on takes effect at the next growth, not at this one.
        // With the flag set it follows half the buffer: 98304 bytes with block size 32768 give
        // 49152. Larger steps mean fewer reallocations during repeated appends; the cap is
        // 2097152.
        if (Flags & STRINGFLAG_DYNABLOCK) {
            int32_t blocksize = BlockSize > newsize / 2 ? BlockSize : newsize / 2;
            if (blocksize >= 2097152)
                blocksize = 2097152;
            else if (blocksize >= 4096)
                blocksize = (blocksize + 1023) / 1024 * 1024;
            if (blocksize != BlockSize) {
                BlockSize = blocksize;
                Logit("STRING::Make STRINGFLAG_DYNABLOCK new blocksize %d\n", (int)BlockSize);
            }
        } else if (newsize > 32768) {
            // The flag stays set from now on, and copies of this object inherit it together with
            // the block size.
            Flags |= STRINGFLAG_DYNABLOCK;
            if (BlockSize < 32768) {
                BlockSize = 32768;
                Logit("STRING::Make Upgrade String to STRINGFLAG_DYNABLOCK\n");
            }
        } else if (newsize >= 8192) {
            if (BlockSize < 4096) BlockSize = 4096;
        } else if (newsize >= 4096) {
            if (BlockSize < 2048) BlockSize = 2048;
        } else if (newsize >= 1024) {
            if (BlockSize < 1024) BlockSize = 1024;
        }
    }

    if (source) {
        Assert(BufLen >= need, "this->BufLen>=(len+extra)", __FILE__, __LINE__, NULL);
        // memmove, because source and Buffer may overlap when a string is set to a part of itself.
        memmove(Buffer, source, (size_t)len);
        // Clears what is left of longer old content. StrLen must still hold the old length here,
        // so it is updated afterwards.
        if (StrLen > len) memset(Buffer + len, 0, (size_t)(StrLen - len));
        memset(Buffer + len, 0, (size_t)extra);
    }
    StrLen = len;
    if (Flags & STRINGFLAG_WIDE) {
        // A two-byte terminator has to start at an even offset: length 6 puts it at bytes 6 and 7,
        // and an odd length 5 at bytes 4 and 5.
        STRING_SIZE_T even = len & ~1;
        Buffer[even] = 0;
        Buffer[even + 1] = 0;
    } else {
        Buffer[len] = 0;
    }
    return TRUE;
}

// Adds n bytes at the end; with NULL data the length grows and nothing is copied. Appending 0
// bytes to a null object makes it empty. When no memory can be had, the content stays as it was.
void BINARY::AppendBytes(const void* data, STRING_SIZE_T n)
{
    if (n < 0) return;
    const char* source = static_cast<const char*>(data);
    ptrdiff_t sourceoffset = (source && InBuffer(*this, source)) ? source - Buffer : -1;
    const STRING_SIZE_T old = Buffer ? StrLen : 0;
    // The margin of 16 keeps old + n and the terminator within 32 bits.
    if (n > INT32_MAX - 16 - old) {
        Assert(0, "buffer", __FILE__, __LINE__, NULL);
        return;
    }
    // The short way needs more than 8 spare bytes. Taking the other way does not by itself
    // reallocate: in a 96-byte block a total of 88 goes through Make, which finds that it fits.
    // Make also creates the first buffer.
    if (!(Buffer && old + n < BufLen - 8)) {
        if (!Make(old + n, NULL)) return;
        // Make may have moved the content, for instance when a string is appended to itself, so
        // the source pointer is rebuilt from its offset.
        if (sourceoffset >= 0) source = Buffer + sourceoffset;
    }
    if (source && n > 0) memmove(Buffer + old, source, (size_t)n);
    StrLen = old + n;
    Buffer[StrLen] = 0;
    if (Flags & STRINGFLAG_WIDE) Buffer[StrLen + 1] = 0;
}

void BINARY::Append(const BINARY& other)
{
    if (other.Buffer) AppendBytes(other.Buffer, other.StrLen);
}

void BINARY::InsertChars(STRING_SIZE_T howmany, STRING_SIZE_T pos, char ch)
{
    if (!Assert(howmany >= 0, "howmany>=0", __FILE__, __LINE__, NULL) || howmany < 0) return;
    if (howmany == 0 || !Buffer || pos < 0 || pos >= StrLen) return;
    // Make sets StrLen to the new length, but the move below needs the old one to know how long
    // the tail is.
    const STRING_SIZE_T old = StrLen;
    if (!Make(old + howmany, NULL)) return;
    // The tail moves up before the gap is filled, or the fill would overwrite it. Inserting 2 at
    // position 1 of "abcd" moves the 3 bytes "bcd" to position 3. Positions count bytes, in wide
    // buffers too.
    memmove(Buffer + pos + howmany, Buffer + pos, (size_t)(old - pos));
    memset(Buffer + pos, ch, (size_t)howmany);
}

int BINARY::Load(const char* path, const char* mode)
{
    // The size serves the log and the choice of block size; how much is read depends on the file
    // itself.
    long long size = -1;
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (path && GetFileAttributesExA(path, GetFileExInfoStandard, &info))
        size = ((long long)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    Logit("BINARY::Load %s (%d bytes)\n", path ? path : "<NULL>", (int)size);

    FILE* f = path ? FILENAME::fsopen(path, mode ? mode : "rb", -1) : NULL;
    if (f) {
        // Rounds the file size up to a multiple of 65536, so 100000 gives 131072 and a null buffer
        // gets room for that file in one allocation instead of growing chunk by chunk. The upper
        // limit keeps the rounded value within 32 bits.
        if (size > 0 && size <= INT32_MAX - 65536) BlockSize = (int32_t)((size + 65535) / 65536 * 65536);
        // Done after the file is open, so a failed open leaves the old content. It also makes sure
        // that an empty file gives an empty buffer, not a null one.
        Make(0, NULL);
        static const size_t CHUNK = 32768;
        char* chunk = static_cast<char*>(malloc(CHUNK));
        if (chunk) {
            for (;;) {
                size_t got = fread(chunk, 1, CHUNK, f);
                AppendBytes(chunk, (STRING_SIZE_T)got);
                // A chunk that is not full ends the loop. A file of exactly 65536 bytes takes a
                // third read, which gets 0 bytes and appends nothing.
                if (got < CHUNK) break;
            }
            free(chunk);
        }
        fclose(f);
        Logit("BINARY::Load returns %p, %d bytes, %s\n", (void*)f, (int)StrLen, "OK");
        return TRUE;
    }
    STRING error = OSYS::GetLastErrorString();
    Logit("BINARY::Load returns %p, %d bytes, %s\n", (void*)f, (int)Length(), error.Printable());
    return FALSE;
}

int BINARY::Save(const char* path, const char* mode) const
{
    path = NullCheck(path, "STRING::Save");
    Logit("BINARY::Save %s\n", path ? path : "<NULL>");
    FILE* f = path ? FILENAME::fsopen(path, mode ? mode : "wb", -1) : NULL;
    if (!f) {
        STRING error = OSYS::GetLastErrorString();
        Logit("BINARY::Save returns %p, %d bytes, %s\n", (void*)f, -1, error.Printable());
        return FALSE;
    }
    size_t written = 0;
    if (Buffer && StrLen > 0) written = fwrite(Buffer, 1, (size_t)StrLen, f);
    // Length() is 0 for a null buffer, so writing nothing counts as complete in that case.
    bool ok = written == (size_t)Length();
    // fflush hands the C library's buffer to Windows, then _commit asks Windows to put it on disk.
    // The order matters, and both need the file still open.
    if (fflush(f) == 0)
        _commit(_fileno(f));
    else
        ok = false;
    fclose(f);
    if (ok) {
        Logit("BINARY::Save returns %p, %d bytes, %s\n", (void*)f, (int)written, "OK");
    } else {
        STRING error = OSYS::GetLastErrorString();
        Logit("BINARY::Save returns %p, %d bytes, %s\n", (void*)f, (int)written, error.Printable());
    }
    // A file that could not be written completely is not reported as saved.
    return ok ? TRUE : FALSE;
}

// A null STRING arrives as a NULL path, which is handled like a file that cannot be opened.
int BINARY::Load(const STRING& path, const char* mode) { return Load(path.Text(), mode); }

int BINARY::Save(const STRING& path, const char* mode) const { return Save(path.Text(), mode); }

void BINARY::ShutdownBlockCache()
{
    // CacheOpen also starts a cache that was not used yet, so that it ends up closed and cannot be
    // opened later. A second call finds it closed and returns.
    if (!CacheOpen()) return;
    EnterCriticalSection(&gCacheLock);
    while (gCacheCount > 0) free(gCacheFree[--gCacheCount]);
    InterlockedExchange(&gCacheState, CACHE_CLOSED);
    LeaveCriticalSection(&gCacheLock);
    DeleteCriticalSection(&gCacheLock);
}

// ---------------------------------------------------------------------------------------
// STRING: construction and assignment

STRING::STRING() : BINARY(STRING_DEFAULT_BLOCKSIZE), CodePage(STRING_DEFAULT_CODEPAGE)
{
}

// NULL gives a null string, "" an empty one with a buffer.
STRING::STRING(const char* text, int codepage)
    : BINARY(STRING_DEFAULT_BLOCKSIZE), CodePage(codepage)
{
    if (text) Make((STRING_SIZE_T)strlen(text), text);
}

// With len >= 0 exactly that many bytes are taken, NUL bytes included.
STRING::STRING(const char* text, STRING_SIZE_T len, int codepage)
    : BINARY(STRING_DEFAULT_BLOCKSIZE), CodePage(codepage)
{
    if (text) Make(len < 0 ? (STRING_SIZE_T)strlen(text) : len, text);
}

STRING::STRING(int number) : BINARY(16), CodePage(STRING_DEFAULT_CODEPAGE)
{
    // Long enough for the longest int, "-2147483648", which takes 11 characters and the
    // terminator. Block size 16 holds it in a single block.
    char text[16];
    int n = SafeFormat(text, sizeof(text), "%d", number);
    Make(n, text);
}

STRING::STRING(const STRING& other) : BINARY(other), CodePage(other.CodePage)
{
}

// The base constructor moves just the BINARY fields, so other.CodePage can still be read after it.
STRING::STRING(STRING&& other) noexcept : BINARY(static_cast<BINARY&&>(other)), CodePage(other.CodePage)
{
}

// The bytes are taken over without conversion. The wide flag is dropped because a STRING ends in a
// single zero byte.
STRING::STRING(const BINARY& other) : BINARY(other.BlockSize), CodePage(STRING_DEFAULT_CODEPAGE)
{
    Flags = other.Flags & ~STRINGFLAG_WIDE;
    if (other.Buffer) Make(other.StrLen, other.Buffer);
}

STRING::STRING(const wchar_t* wtext, int length, int codepage)
    : BINARY(STRING_DEFAULT_BLOCKSIZE), CodePage(codepage)
{
    // Catches a code page passed where the length belongs: being negative, it would be taken as
    // "up to the terminator".
    Assert(length != UNICODE_CPSYSTEM && length != UNICODE_CPFLAT,
           "length!=UNICODE_CPSYSTEM && length!=UNICODE_CPFLAT", __FILE__, __LINE__, NULL);
    if (!wtext) return;
    if (length < 0) length = (int)wcslen(wtext);
    // A UTF-16 unit can take several bytes in UTF-8, so the length is not known here and ToUtf8
    // fills this object itself. For the other code pages the buffer is sized beforehand, at one
    // byte per unit.
    if (codepage == UNICODE_CPUTF8) {
        UNICODE::ToUtf8(wtext, length, *this);
        return;
    }
    if (!Make(length, NULL)) return;
    UNICODE::Get().FromWide(wtext, length, codepage, Buffer);
}

STRING::STRING(const WSTRING& wtext, int codepage)
    : BINARY(STRING_DEFAULT_BLOCKSIZE), CodePage(codepage)
{
    if (wtext.IsNull()) return;
    int length = wtext.Length();
    if (codepage == UNICODE_CPUTF8) {
        UNICODE::ToUtf8(wtext.Text(), length, *this);
        return;
    }
    if (!Make(length, NULL)) return;
    UNICODE::Get().FromWide(wtext.Text(), length, codepage, Buffer);
}

STRING& STRING::operator=(const STRING& other)
{
    if (this == &other) return *this;
    BINARY::operator=(other);
    CodePage = other.CodePage;
    return *this;
}

STRING& STRING::operator=(STRING&& other) noexcept
{
    if (this == &other) return *this;
    BINARY::operator=(static_cast<BINARY&&>(other));
    CodePage = other.CodePage;
    return *this;
}

// CodePage stays as it was. text may point into this string's own buffer, since Make allows for
// that.
STRING& STRING::operator=(const char* text)
{
    if (!text)
        Free();
    else
        Make((STRING_SIZE_T)strlen(text), text);
    return *this;
}

// ---------------------------------------------------------------------------------------
// STRING: element access and comparison

namespace {
// Gives callers of a failed index access somewhere to write, so that the program can go on after
// the assertion. All strings share it.
char gScratch;

void IndexFailed(const char* condition, int line, STRING_SIZE_T i, const STRING& s)
{
    AssertFormat(0, condition, __FILE__, line, 0, "i= %d, len= %d, buf= %s", (int)i, (int)s.StrLen,
                 s.Printable());
    // Wipes what an earlier failed access may have written, so the caller reads 0.
    gScratch = 0;
}
}  // namespace

// The terminator at index StrLen is out of range here, and a null string has no valid index.
// CharPtr accepts StrLen as well, for pointers to the end of the text.
char& STRING::operator[](STRING_SIZE_T i)
{
    if (Buffer && i >= 0 && i < StrLen) return Buffer[i];
    IndexFailed("i>=0 && i<this->StrLen", __LINE__, i, *this);
    return gScratch;
}

char STRING::operator[](STRING_SIZE_T i) const
{
    if (Buffer && i >= 0 && i < StrLen) return Buffer[i];
    IndexFailed("i>=0 && i<this->StrLen", __LINE__, i, *this);
    return 0;
}

char* STRING::CharPtr(STRING_SIZE_T i)
{
    if (Buffer && i >= 0 && i <= StrLen) return Buffer + i;
    IndexFailed("i>=0 && i<=this->StrLen", __LINE__, i, *this);
    return &gScratch;
}

const char* STRING::CharPtr(STRING_SIZE_T i) const
{
    if (Buffer && i >= 0 && i <= StrLen) return Buffer + i;
    IndexFailed("i>=0 && i<=this->StrLen", __LINE__, i, *this);
    return &gScratch;
}

// Null equals null and nothing else, not even "". Unlike the ordering operators, this does not
// read a null operand as "<NULL>".
bool STRING::operator==(const char* text) const
{
    if (!Buffer || !text) return !Buffer && !text;
    return CompareNoCase(Buffer, (size_t)StrLen, text, strlen(text)) == 0;
}

bool STRING::operator==(const STRING& other) const
{
    if (!Buffer || !other.Buffer) return !Buffer && !other.Buffer;
    return CompareNoCase(Buffer, (size_t)StrLen, other.Buffer, (size_t)other.StrLen) == 0;
}

namespace {
// Ordering with letter case ignored; a null operand reads "<NULL>", or sorts first when the
// null check hands the NULL on.
int OrderStrings(const STRING& a, const STRING& b)
{
    const char* p1 = a.Buffer ? a.Buffer : NullCheck(NULL, "stricmp p1");
    const char* p2 = b.Buffer ? b.Buffer : NullCheck(NULL, "stricmp p2");
    // Reached with a NULL when bit 0 of the setting is on: a null against a text gives -1, two
    // nulls give 0.
    if (!p1 || !p2) return (p1 ? 1 : 0) - (p2 ? 1 : 0);
    // The stored length is used where there is one, so NUL bytes inside a string take part in the
    // comparison.
    size_t l1 = a.Buffer ? (size_t)a.StrLen : strlen(p1);
    size_t l2 = b.Buffer ? (size_t)b.StrLen : strlen(p2);
    return CompareNoCase(p1, l1, p2, l2);
}
}  // namespace

bool STRING::operator<(const STRING& other) const { return OrderStrings(*this, other) < 0; }

bool STRING::operator>(const STRING& other) const { return OrderStrings(*this, other) > 0; }

// ---------------------------------------------------------------------------------------
// STRING: appending and formatting

void STRING::Append(const char* text, STRING_SIZE_T len)
{
    if (!text) {
        text = NullCheck(text, "STRING::Append op1");
        if (!text) return;
        // The len passed in belonged to the missing text, so "<NULL>" is measured afresh.
        len = -1;
    }
    if (len < 0) len = (STRING_SIZE_T)strlen(text);
    AppendBytes(text, len);
}

void STRING::Append(const STRING& other)
{
    if (!other.Buffer) return;
    // UTF-8 holds every letter, so a text joined with a UTF-8 one becomes UTF-8 as a whole.
    if (other.CodePage == UNICODE_CPUTF8 && CodePage != UNICODE_CPUTF8) {
        // ASCII bytes are the same in UTF-8, so changing the code page is enough.
        if (!Buffer || UNICODE::IsAscii(Buffer, StrLen)) {
            CodePage = UNICODE_CPUTF8;
        } else {
            // The conversion goes through UTF-16 and must come before CodePage changes, while the
            // bytes still match the old code page.
            STRING converted(WSTRING(*this), UNICODE_CPUTF8);
            Make(converted.StrLen, converted.Buffer);
            CodePage = UNICODE_CPUTF8;
        }
    }
    // The opposite case: this text is UTF-8 and the other is not, so just the added part is
    // converted. It can get longer: e acute is one byte in code page 1252 and two in UTF-8.
    if (CodePage == UNICODE_CPUTF8 && other.CodePage != UNICODE_CPUTF8 && !UNICODE::IsAscii(other.Buffer, other.StrLen)) {
        STRING converted(WSTRING(other), UNICODE_CPUTF8);
        AppendBytes(converted.Buffer, converted.StrLen);
        return;
    }
    // Two strings with different 8-bit code pages are joined byte for byte, and the result keeps
    // the code page of this one.
    AppendBytes(other.Buffer, other.StrLen);
}

void STRING::FormatV(const char* fmt, va_list args)
{
    char buf[FORMAT_BUFSIZE];
    char* heap;
    const char* text;
    // The result is complete before Make touches the buffer, so an argument may be this string's
    // own text.
    int n = FormatInto(buf, &heap, &text, fmt, args);
    Make(n, text);
    free(heap);
}

void STRING::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

int STRING::AppendFormatV(const char* fmt, va_list args)
{
    char buf[FORMAT_BUFSIZE];
    char* heap;
    const char* text;
    // Formatted apart from the buffer as in FormatV, so the string can be appended to itself
    // through an argument.
    int n = FormatInto(buf, &heap, &text, fmt, args);
    AppendBytes(text, n);
    free(heap);
    return n;
}

int STRING::AppendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = AppendFormatV(fmt, args);
    va_end(args);
    return n;
}

namespace {
// Appends the right operand of ||: a null one reads "<NULL>" unless the null check says not.
void AppendRight(STRING& result, const char* text, STRING_SIZE_T len)
{
    if (!text) {
        text = NullCheck(NULL, "STR::op2||");
        if (!text) return;
        len = -1;
    }
    result.Append(text, len);
}
}  // namespace

STRING operator||(const STRING& left, const char* right)
{
    STRING result(left);
    // Changes the label, not the bytes: unless the left text is UTF-8, the result counts as code
    // page 1252.
    if (result.CodePage != UNICODE_CPUTF8) result.CodePage = STRING_DEFAULT_CODEPAGE;
    AppendRight(result, right, -1);
    return result;
}

STRING operator||(const char* left, const STRING& right)
{
    // A NULL pointer on the left reads "<NULL>" here, unless the setting hands the NULL on and the
    // result starts as null.
    STRING result(left ? left : NullCheck(NULL, "STR::op1||"));
    // A UTF-8 right operand goes through STRING::Append, which settles the code page of the
    // result; AppendRight would add the bare bytes.
    if (right.Buffer && right.CodePage == UNICODE_CPUTF8) {
        result.Append(right);
        return result;
    }
    AppendRight(result, right.Buffer, right.StrLen);
    return result;
}

STRING operator||(const STRING& left, const STRING& right)
{
    STRING result(left);
    if (result.CodePage != UNICODE_CPUTF8) result.CodePage = STRING_DEFAULT_CODEPAGE;
    if (right.Buffer && (right.CodePage == UNICODE_CPUTF8 || result.CodePage == UNICODE_CPUTF8)) {
        // With nothing on the left there is no text to convert, so the result takes the right
        // operand's code page and its bytes unchanged.
        if (!result.Buffer) result.CodePage = right.CodePage;
        result.Append(right);
        return result;
    }
    // Reached when neither text needs UTF-8 handling or the right one is null, in which case
    // AppendRight supplies "<NULL>" as the setting allows.
    AppendRight(result, right.Buffer, right.StrLen);
    return result;
}
