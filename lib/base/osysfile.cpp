/*
 * Turns path texts into normalized Windows names and carries out file operations on them.
 * Constructors given text go through BuildFromText or Join, which expand special words and
 * placeholders; the assignment operators normalize without expanding. Folder placeholders come
 * from one shared table, filled on first need and guarded by a lock. File operations pass the name
 * through WidePath, which converts it by its CodePage mark and extends long paths; the 8-bit
 * fsopen takes the bytes as they are. Code that works on bare char pointers loses the UTF-8 mark,
 * so it is set again afterwards.
 */
#include "base/osysfile.h"

#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/unicode.h"
#include "runtime/quendal.h"

namespace {

// ShellStringsInit takes eight of these slots, which leaves 24 for names set by callers;
// ShellStringSet returns FALSE once all are used.
const int SHELLSTRING_ENTRIES = 32;
const int COPY_BLOCK = 4096;

// One placeholder in two spellings: Name as it was set, such as "%APPDATA%", and AltName derived
// from it, "$(APPDATA)". An empty Name marks a free slot.
struct SHELLSTRING {
    STRING Name;
    STRING AltName;
    STRING Text;
};

// The copy and removal workers expand names too, so the table is filled and read under a
// lock; the critical section is recursive, which lets the filling call ShellStringSet.
struct SHELLTABLE {
    CRITSECT Lock;
    SHELLSTRING Entries[SHELLSTRING_ENTRIES];
    BOOL Filled = FALSE;
    // Set while the table is being filled: ShellStringSet calls ShellStringsInit again from inside
    // the filling, and this flag ends that recursion.
    BOOL Busy = FALSE;
};

// The table is built at the first call, so a FILENAME constructed during static initialization of
// another module finds it ready.
SHELLTABLE& ShellTable() {
    static SHELLTABLE table;
    return table;
}

// Holds the table lock for a scope, so that early returns leave it too.
class TABLELOCK {
public:
    TABLELOCK() { ShellTable().Lock.Enter(); }
    ~TABLELOCK() { ShellTable().Lock.Leave(); }
    TABLELOCK(const TABLELOCK&) = delete;
    TABLELOCK& operator=(const TABLELOCK&) = delete;
};

// The n > 0 test keeps an empty prefix from matching every text, since comparing zero characters
// reports equality.
BOOL BeginsNoCase(const STRING& text, const STRING& prefix) {
    STRING_SIZE_T n = prefix.Length();
    return n > 0 && text.Length() >= n && _strnicmp(text.Text(), prefix.Text(), n) == 0;
}

// Replaces a leading prefix (letter case ignored) by replacement.
void ReplacePrefix(STRING& text, const STRING& prefix, const STRING& replacement) {
    if (!BeginsNoCase(text, prefix)) return;
    STRING rest = text.Mid(prefix.Length());
    text = replacement;
    text.Append(rest);
}

}  // namespace

FILENAME::FILENAME() : STRING("") { ClearStatus(); }

FILENAME::FILENAME(const char* text) { BuildFromText(text); }

// BuildFromText sees bare bytes, so the UTF-8 mark is put on afterwards; WideName chooses its
// conversion by it.
FILENAME::FILENAME(const STRING& text) {
    BuildFromText(text.Text());
    if (text.CodePage == UNICODE_CPUTF8) CodePage = UNICODE_CPUTF8;
}

// The cached Status is copied along, so ModifyTime of the copy can answer without asking the file
// system.
FILENAME::FILENAME(const FILENAME& other) : STRING(other), Status(other.Status) {
    Logit("FILENAME::FILENAME returns %s\n", Printable());
}

FILENAME::FILENAME(const char* dir, const char* name) { Join(dir, name); }

FILENAME::FILENAME(const STRING& dir, const char* name) { JoinTagged(dir, STRING(name)); }

FILENAME::FILENAME(const char* dir, const STRING& name) { JoinTagged(STRING(dir), name); }

FILENAME::FILENAME(const STRING& dir, const STRING& name) { JoinTagged(dir, name); }

// Joins dir and subdir first, then name. A subdir of "." leaves no trace: "a", ".", "b" gives
// "a\.\b" and then "a\b". An absolute subdir drops dir, and an absolute name drops both.
FILENAME::FILENAME(const char* dir, const char* subdir, const char* name) {
    FILENAME inner(dir, subdir);
    Join(inner.Text(), name);
    Replace("\\.\\", "\\", 1);
    Normalize();
    Logit("FILENAME::FILENAME returns %s\n", Printable());
}

FILENAME::FILENAME(const STRING& dir, const STRING& subdir, const STRING& name)
    : FILENAME(dir.Text(), subdir.Text(), name.Text()) {}

// Takes the text literally: unlike the constructors, assignment expands no placeholders. Join and
// Rename rely on this. The cached status belongs to the former name and is dropped.
FILENAME& FILENAME::operator=(const char* text) {
    STRING::operator=(text);
    ClearStatus();
    Normalize();
    return *this;
}

FILENAME& FILENAME::operator=(const STRING& text) {
    if (this == &text) return *this;
    STRING::operator=(text);
    ClearStatus();
    Normalize();
    return *this;
}

FILENAME& FILENAME::operator=(const FILENAME& other) {
    if (this == &other) return *this;
    STRING::operator=(other);
    Status = other.Status;
    Normalize();
    return *this;
}

// A zero st_mtime is the mark by which ModifyTime knows that nothing has been fetched yet.
void FILENAME::ClearStatus() { memset(&Status, 0, sizeof(Status)); }

// Brings a name to backslashes without trailing separators: "C:/work/" becomes "C:\work". Join can
// therefore put exactly one separator between its parts.
void FILENAME::Normalize() {
    EnsureBuffer();
    Replace("/", "\\", 1);
    STRING_SIZE_T length = Length();
    while (length > 0 && Text()[length - 1] == '\\') length--;
    Truncate(length);
}

// NULL counts as an empty text. The words in angle brackets are recognized only as the whole text,
// and are resolved before placeholders are expanded.
void FILENAME::BuildFromText(const char* text) {
    ClearStatus();
    STRING::operator=(text ? text : "");
    if (*this == "<self>") STRING::operator=(OSYS::GetProgramPath());
    if (*this == "<tmp>" || *this == "<temp>") {
        // _tempnam delivers a name without creating the file; the string is allocated by the
        // runtime and has to be freed here.
        char* fname = _tempnam(getenv("TEMP"), "");
        Assert(fname != NULL, "fname", __FILE__, __LINE__, NULL, 0);
        if (fname) {
            STRING::operator=(fname);
            free(fname);
        }
    }
    ExpandShellString();
    Normalize();
}

// An empty dir stands for ".", so "" and "a.txt" give ".\a.txt"; an empty name yields dir alone.
// An absolute name replaces dir altogether.
void FILENAME::Join(const char* dir, const char* name) {
    ClearStatus();
    if (!dir || !*dir) dir = ".";
    if (!name || !*name) {
        BuildFromText(dir);
    } else {
        // Constructing the part expands it before the test below, so a name such as "%APPDATA%\x"
        // is recognized as absolute once its folder is filled in.
        FILENAME namepart(name);
        if (namepart.IsAbsolute()) {
            STRING::operator=(namepart);
        } else {
            // Assigned rather than constructed, so dir is only normalized here; its placeholders
            // are expanded in the joined text below.
            FILENAME base;
            base = dir;
            STRING joined(base);
            joined.Append("\\");
            joined.Append(namepart);
            STRING::operator=(joined);
            ExpandShellString();
        }
    }
    Normalize();
    Logit("FILENAME::FILENAME returns %s\n", Printable());
}

// If either part is UTF-8, both are converted before joining, because one text can carry only one
// code page. An "ü" is the single byte FC in code page 1252 but C3 BC in UTF-8, and a mixture
// could not be converted back correctly.
void FILENAME::JoinTagged(const STRING& dir, const STRING& name) {
    if (dir.CodePage != UNICODE_CPUTF8 && name.CodePage != UNICODE_CPUTF8) {
        Join(dir.Text(), name.Text());
        return;
    }
    STRING widedir = UNICODE::InCodePage(dir, UNICODE_CPUTF8);
    STRING widename = UNICODE::InCodePage(name, UNICODE_CPUTF8);
    Join(widedir.Text(), widename.Text());
    CodePage = UNICODE_CPUTF8;
}

// The conversion comes first, since LongForm measures the length in wide characters.
WSTRING FILENAME::WidePath(const STRING& path) { return LongForm(WideName(path)); }

// Gives drive and UNC paths of 248 or more characters the "\\?\" prefix, which lifts the usual
// length limit. Relative paths and those already starting with "\\?\" or "\\.\" are returned
// unchanged, as is the input when a step fails.
WSTRING FILENAME::LongForm(const WSTRING& path) {
    const int kPlainLimit = 248;
    const wchar_t* text = path.Text();
    int length = path.Length();
    if (!text || length < kPlainLimit) return path;
    bool drive = length >= 3 && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
    bool unc = (text[0] == L'\\' || text[0] == L'/') && (text[1] == L'\\' || text[1] == L'/') && text[2] != L'?' &&
               text[2] != L'.';
    if (!drive && !unc) return path;
    // The prefix switches off the system's own path parsing, so "/", "." and ".." must be resolved
    // beforehand. Called with size 0, the function returns the needed size including the
    // terminator.
    DWORD n = GetFullPathNameW(text, 0, NULL, NULL);
    if (n == 0) return path;
    WSTRING full(L"");
    // Sized in bytes, two per character. The longer prefix has 7 characters, so 8 extra are
    // enough: a drive path of 300 characters gives n = 301 and room for 309, of which 4 + 300 + 1
    // are used.
    if (!full.Bin.Make((int)(n + 8) * 2, NULL)) return path;
    wchar_t* out = reinterpret_cast<wchar_t*>(full.Bin.Buffer);
    const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    size_t skip = unc ? 1 : 0;   // "\\server" becomes "\\?\UNC\server"
    wcscpy(out, prefix);
    size_t start = wcslen(prefix);
    wchar_t* fullpath = (wchar_t*)calloc(n + 1, sizeof(wchar_t));
    if (!fullpath) return path;
    DWORD got = GetFullPathNameW(text, n + 1, fullpath, NULL);
    // On success the count excludes the terminator; a buffer that is too small makes the call
    // return the required size instead, which is above n.
    if (got == 0 || got > n) {
        free(fullpath);
        return path;
    }
    wcscpy(out + start, fullpath + skip);
    free(fullpath);
    // StrLen counts bytes, without the terminator.
    full.Bin.StrLen = (int)wcslen(out) * 2;
    return full;
}

// Text marked UTF-8 is converted as such, other text from the system code page. An empty text, or
// one that cannot be converted, gives an empty wide string.
WSTRING FILENAME::WideName(const STRING& path) {
    if (path.IsNull()) return WSTRING();
    if (path.CodePage == UNICODE_CPUTF8) return WSTRING(path);
    WSTRING wide(L"");
    // With an explicit length the conversion neither counts nor writes a terminator, which is why
    // one is added below.
    int n = path.Length() > 0 ? MultiByteToWideChar(CP_ACP, 0, path.Text(), path.Length(), NULL, 0) : 0;
    if (n > 0 && wide.Bin.Make(n * 2, NULL)) {
        wchar_t* out = reinterpret_cast<wchar_t*>(wide.Bin.Buffer);
        MultiByteToWideChar(CP_ACP, 0, path.Text(), path.Length(), out, n);
        out[n] = 0;
    }
    return wide;
}

// TRUE only for the call that did the filling. Another thread arriving meanwhile waits at the lock
// and then finds Filled set.
BOOL FILENAME::ShellStringsInit() {
    TABLELOCK lock;
    SHELLTABLE& table = ShellTable();
    if (table.Filled || table.Busy) return FALSE;
    table.Busy = TRUE;
    Logit("FILENAME::ShellStringsInit\n");
    static const struct {
        const char* Name;
        int Code;
    } folders[] = {
        {"%USERHOME%", 6},       {"%USERPROFILE%", 6},    {"%USERDOCUMENTS%", 14},
        {"%USERDESKTOP%", 8},    {"%APPDATA%", 5},        {"%ALLUSERAPPDATA%", 13},
        {"%ALLUSERPROFILE%", 12}, {"%USERPICTURES%", 7},
    };
    for (const auto& folder : folders)
        ShellStringSet(folder.Name, OSYS::GetSystemPath(folder.Code).Text());
    table.Filled = TRUE;
    table.Busy = FALSE;
    Logit("FILENAME::ShellStringsInit done\n");
    return TRUE;
}

// Replaces the text of a name already present, otherwise takes the first free slot. FALSE for an
// empty name or a full table.
BOOL FILENAME::ShellStringSet(const char* name, const char* text) {
    // The standard folders must be in place first; filled later, they would overwrite a value the
    // caller sets here for the same name.
    ShellStringsInit();
    Logit("FILENAME::ShellStringSet %s %s\n", name ? name : "<NULL>", text ? text : "<NULL>");
    if (!name || !*name) return FALSE;
    TABLELOCK lock;
    SHELLSTRING* entry = NULL;
    for (SHELLSTRING& candidate : ShellTable().Entries) {
        if (candidate.Name.NotEmpty() && strcmp(candidate.Name.Text(), name) == 0) {
            entry = &candidate;
            break;
        }
    }
    for (int i = 0; !entry && i < SHELLSTRING_ENTRIES; i++) {
        if (ShellTable().Entries[i].Name.IsEmpty()) entry = &ShellTable().Entries[i];
    }
    if (!entry) return FALSE;
    entry->Name = name;
    entry->Text = text;
    // Strips the percent signs at both ends to form the second spelling: "%APPDATA%" becomes
    // "APPDATA" and then "$(APPDATA)".
    STRING bare(name);
    STRING_SIZE_T length = bare.Length();
    while (length > 0 && bare[length - 1] == '%') length--;
    bare.Truncate(length);
    length = 0;
    while (length < bare.Length() && bare[length] == '%') length++;
    bare.DropLeft(length);
    entry->AltName = "$(";
    entry->AltName.Append(bare);
    entry->AltName.Append(")");
    return TRUE;
}

// Folder placeholders count only at the start of the name, while the user and computer names are
// replaced wherever they stand. A name with neither leaves early, without touching the table.
void FILENAME::ExpandShellString() {
    EnsureBuffer();
    char first = Length() > 0 ? Text()[0] : 0;
    BOOL leading = first == '$' || first == '%' || first == '~';
    if (!leading && iPos("%USERNAME%") < 0 && iPos("%COMPUTERNAME%") < 0) {
        Normalize();
        return;
    }
    STRING old(*this);
    ShellStringsInit();
    Replace("/", "\\", 1);
    // "~\x" is rewritten to "%USERHOME%\x" and left to the table loop below. Slashes were turned
    // before, so "~/x" is covered as well.
    if (Length() >= 2 && Text()[0] == '~' && Text()[1] == '\\') {
        STRING rest = Mid(1);
        STRING::operator=("%USERHOME%");
        Append(rest);
    }
    if (iPos("%USERNAME%") >= 0) Replace("%USERNAME%", OSYS::GetUserName().Text(), 0);
    if (iPos("%COMPUTERNAME%") >= 0)
        Replace("%COMPUTERNAME%", OSYS::GetComputerName().Text(), 0);
    {
        TABLELOCK lock;
        for (const SHELLSTRING& entry : ShellTable().Entries) {
            // An entry without a text is passed over, so its placeholder stays in the name as
            // written.
            if (entry.Name.IsEmpty() || entry.Text.IsEmpty()) continue;
            // GetSystemPath ends its folders in a backslash; without this trimming "%APPDATA%\x"
            // would get two separators in a row.
            STRING folder(entry.Text);
            STRING_SIZE_T length = folder.Length();
            while (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
                length--;
            folder.Truncate(length);
            ReplacePrefix(*this, entry.Name, folder);
            ReplacePrefix(*this, entry.AltName, folder);
        }
    }
    Logit("FILENAME::ExpandShellString %s -> %s\n", old.Printable(), Printable());
    Normalize();
}

// TRUE for directories as well as files; IsFile tells them apart.
BOOL FILENAME::Exists() {
    if (Text() && GetFileAttributesW(WidePath(*this).Text()) != INVALID_FILE_ATTRIBUTES) return TRUE;
    STRING error = OSYS::GetLastErrorString();
    Logit("FILENAME::Exists '%s' returns %s\n", Printable(), error.Printable());
    return FALSE;
}

BOOL FILENAME::IsDirectory() {
    DWORD attributes = GetAttributes();
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also report a
    // missing path as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL FILENAME::IsFile() { return Exists() && !IsDirectory(); }

// Decides in Join whether dir is dropped. "C:x" and names starting with "~" or a single separator
// count as absolute. Reading text[1] is valid because the text has at least one character before
// its terminator.
BOOL FILENAME::IsAbsolute() const {
    const char* text = Text();
    if (!text || !*text) return FALSE;
    return text[0] == '\\' || text[0] == '/' || text[1] == ':' || text[0] == '~';
}

DWORD FILENAME::GetAttributes() {
    return Text() ? GetFileAttributesW(WidePath(*this).Text()) : INVALID_FILE_ATTRIBUTES;
}

BOOL FILENAME::SetAttributes(DWORD attributes) {
    return Text() && SetFileAttributesW(WidePath(*this).Text(), attributes);
}

// Reads the attributes first and changes one bit, so that hidden, system and the others are kept.
BOOL FILENAME::SetReadOnly(BOOL flag) {
    DWORD attributes = GetAttributes();
    if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
    if (flag)
        attributes |= FILE_ATTRIBUTE_READONLY;
    else
        attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    return SetAttributes(attributes);
}

// Asks the file system at each call, unlike ModifyTime; -1 when the file cannot be queried.
long long FILENAME::Size() {
    struct _stat64 status;
    if (!Text() || _wstat64(WidePath(*this).Text(), &status) != 0) return -1;
    return status.st_size;
}

// Answers from the cached status until refresh is set, so a later change of the file goes
// unnoticed without it. A failed query returns 0 and leaves the cache empty, so the next call
// tries again.
long long FILENAME::ModifyTime(BOOL refresh) {
    if (Status.st_mtime == 0 || refresh) {
        if (!Text() || _wstat64(WidePath(*this).Text(), &Status) != 0) ClearStatus();
    }
    return Status.st_mtime;
}

BOOL FILENAME::Delete() { return Text() && DeleteFileW(WidePath(*this).Text()); }

// Creates one level: the parent must exist, and a directory that is already there gives FALSE.
BOOL FILENAME::MakeDir() { return Text() && CreateDirectoryW(WidePath(*this).Text(), NULL); }

BOOL FILENAME::RemoveDir() { return Text() && RemoveDirectoryW(WidePath(*this).Text()); }

// Position of the last separator: "\" or "/", ":" at position 1, "~" at position 0; -1 when
// there is none.
static int LastSeparator(const STRING& text) {
    for (int i = text.Length() - 1; i >= 0; i--) {
        char ch = text.Text()[i];
        if (ch == '\\' || ch == '/' || (i == 1 && ch == ':') || (i == 0 && ch == '~')) return i;
    }
    return -1;
}

// The separator is kept in the cut because ":" and "~" belong to the directory: "C:file" gives
// "C:". A trailing backslash is then removed by the assignment, so "C:\a\b" gives "C:\a". A bare
// name gives ".".
FILENAME FILENAME::DirPart() const {
    FILENAME result;
    int separator = LastSeparator(*this);
    if (separator < 0)
        result = ".";
    else
        result = Left(separator + 1);
    return result;
}

FILENAME FILENAME::NamePart() const {
    FILENAME result;
    int separator = LastSeparator(*this);
    STRING name = separator < 0 ? STRING(*this) : Mid(separator + 1);
    STRING_SIZE_T skip = 0;
    while (skip < name.Length() && name[skip] == '\\') skip++;
    name.DropLeft(skip);
    result = name;
    return result;
}

// Uses only the name part of newname, so the file stays in its directory: "C:\a\x.txt" renamed to
// "D:\b\y.txt" becomes "C:\a\y.txt". This object keeps its old name.
BOOL FILENAME::Rename(const FILENAME& newname, BOOL deletefirst) {
    // Built by plain joining: the new name must not pick up placeholders a second time.
    STRING joined = DirPart();
    joined.Append("\\");
    joined.Append(newname.NamePart());
    FILENAME target;
    target = joined;
    // MoveFileW does not replace an existing file. The result is ignored, since a target that does
    // not exist is the normal case.
    if (deletefirst) target.Delete();
    return Text() && MoveFileW(WidePath(*this).Text(), WidePath(target).Text());
}

// dest is the full name of the new file, not a directory to copy into. A copy that fails midway
// returns FALSE and leaves what was written so far.
BOOL FILENAME::Copy(const FILENAME& dest, BOOL overwrite) {
    if (!Text() || !dest.Text()) return FALSE;
    if (!overwrite && GetFileAttributesW(WidePath(dest).Text()) != INVALID_FILE_ATTRIBUTES) return FALSE;
    // The source denies writers, so copying a file onto itself fails at the second open
    // instead of truncating it.
    FILE* source = fsopen(*this, "rb", -1);
    // Opened only once the source is open, so an unreadable source does not truncate an existing
    // target. The explicit share value avoids the exclusive default for writing.
    FILE* target = source ? fsopen(dest, "wb", _SH_DENYNO) : NULL;
    BOOL ok = source && target;
    if (ok) {
        char block[COPY_BLOCK];
        for (;;) {
            // A short block ends the loop: 10000 bytes are read as 4096, 4096 and 1808. A file of
            // exactly 8192 bytes takes a third read that returns 0. Whether a short read was the
            // end or an error is settled by ferror afterwards.
            size_t got = fread(block, 1, sizeof(block), source);
            size_t put = got ? fwrite(block, 1, got, target) : 0;
            if (put < got) {
                ok = FALSE;
                break;
            }
            if (got < sizeof(block)) break;
        }
        if (ferror(source)) ok = FALSE;
    }
    // Closing flushes the last buffered bytes, so a full disk may show up only here; the result
    // therefore counts towards success.
    if (target && fclose(target) != 0) ok = FALSE;
    if (source) fclose(source);
    return ok;
}

FILE* FILENAME::fsopen(const STRING& path, const char* mode, int share) {
    // A null argument is left to the char overload, which logs it and returns NULL.
    if (!mode || path.IsNull()) return fsopen(path.Text(), mode, share);
    // The wide open takes UTF-8 names and long paths; the share rules are the 8-bit open's.
    Logit("FILENAME::fsopen(%s, %s, %d)\n", path.Printable(), mode, share);
    const int requested = share;
    // The default depends on the mode: opens that can write shut out other readers and writers, a
    // plain read shuts out writers only.
    if (share == -1) {
        if (strchr(mode, 'w') || strchr(mode, 'a') || (strchr(mode, 'r') && strchr(mode, '+')))
            share = _SH_DENYRW;
        else
            share = strchr(mode, 'r') ? _SH_DENYWR : 0;
    }
    // Holds 15 characters and the terminator; a longer mode is cut.
    wchar_t widemode[16];
    size_t i = 0;
    for (; mode[i] && i < 15; i++) widemode[i] = (wchar_t)(unsigned char)mode[i];
    widemode[i] = 0;
    FILE* file = _wfsopen(WidePath(path).Text(), widemode, share);
    // Puts the position at the end at once, so that it is right even before the first write.
    if (file && strchr(mode, 'a')) fseek(file, 0, SEEK_END);
    Logit("FILENAME::fsopen(%s, %s, %d) returns f= %p, fd= %d\n", path.Printable(), mode, requested,
          static_cast<void*>(file), file ? _fileno(file) : -1);
    return file;
}

// Hands the bytes to the runtime unchanged, without code page conversion or long path prefix. A
// NULL path or mode gives NULL, with both calls still logged.
FILE* FILENAME::fsopen(const char* path, const char* mode, int share) {
    const char* shownpath = path ? path : "<NULL>";
    const char* shownmode = mode ? mode : "<NULL>";
    Logit("FILENAME::fsopen(%s, %s, %d)\n", shownpath, shownmode, share);
    // Kept for the closing log line, which shows the value passed in, such as -1, rather than the
    // one chosen.
    const int requested = share;
    FILE* file = NULL;
    if (path && mode) {
        if (share == -1) {
            if (strchr(mode, 'w') || strchr(mode, 'a'))
                share = _SH_DENYRW;
            else if (strchr(mode, 'r') && strchr(mode, '+'))
                share = _SH_DENYRW;
            else if (strchr(mode, 'r'))
                share = _SH_DENYWR;
            else
                share = 0;
        }
        file = _fsopen(path, mode, share);
        if (file && strchr(mode, 'a')) fseek(file, 0, SEEK_END);
    }
    Logit("FILENAME::fsopen(%s, %s, %d) returns f= %p, fd= %d\n", shownpath, shownmode, requested,
          static_cast<void*>(file), file ? _fileno(file) : -1);
    return file;
}

// Goes through the constructor, so placeholders are expanded and NULL counts as an empty name.
// Directories count as existing too.
BOOL FileExists(const char* path) { return FILENAME(path).Exists(); }

BOOL FileExists(const STRING& path) { return FILENAME(path).Exists(); }
