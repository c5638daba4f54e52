#include "services/unzipper.h"

#include <zip.h>
#include <zlib.h>

#include <string.h>
#include <wchar.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/unicode.h"
#include "gui/msgbox.h"
#include "resources/textids.h"
#include "runtime/quendal.h"

BOOL (*gpfnUnzipperAsk)(HWND window, const STRING& title, const STRING& text) = DIDUZIVAZO::DestructiveYesNoMsgBox;

namespace {

constexpr size_t QUESTION_MAX = 1023;
constexpr size_t COPY_BUFFER = 256 * 1024;
constexpr zip_uint16_t EXTRA_TIMESTAMP = 0x5455;

unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

void ForwardSlashes(STRING& text)
{
    for (STRING_SIZE_T i = 0; i < text.Length(); ++i)
        if (text.Buffer[i] == '\\') text.Buffer[i] = '/';
}

// A null list becomes empty, so that every later use sees text.
STRING PrepareList(const STRING& list)
{
    STRING result = list.IsNull() ? STRING("") : list;
    ForwardSlashes(result);
    return result;
}

std::wstring Widen(const STRING& text)
{
    WSTRING wide(text);
    return std::wstring(wide.Text() ? wide.Text() : L"", (size_t)wide.Length());
}

std::wstring FromUtf8(const char* text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    if (n <= 1) return std::wstring();
    std::wstring result((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], n);
    result.resize((size_t)n - 1);
    return result;
}

// The name in code page 1252 when that holds every character; otherwise in UTF-8, so that the
// record keeps the real name. Never a look-alike: the best-fit mapping would turn a full-width
// "../" into a real parent reference.
STRING ListedName(const std::wstring& path)
{
    STRING name = UNICODE::TextFromWide(path.c_str(), (int)path.size());
    ForwardSlashes(name);
    return name;
}

// Archivers that pack "." (tar.exe, bsdtar) name every entry "./..."; that prefix names the
// archive's root, so it is dropped before any other check.
void DropCurrentDirectoryPrefix(std::wstring& path)
{
    size_t skip = 0;
    while (path.compare(skip, 2, L"./") == 0) {
        skip += 2;
        while (skip < path.size() && path[skip] == L'/') ++skip;
    }
    if (skip) path.erase(0, skip);
}

void DropCurrentDirectoryPrefix(STRING& name)
{
    STRING_SIZE_T skip = 0;
    while (skip + 1 < name.Length() && name.Buffer[skip] == '.' && name.Buffer[skip + 1] == '/') {
        skip += 2;
        while (skip < name.Length() && name.Buffer[skip] == '/') ++skip;
    }
    if (skip) name.DropLeft(skip);
}

bool EndsWithSeparator(const std::wstring& path)
{
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// directory + "\\" + entry path with backslashes; *relstart receives where the entry path
// begins.
std::wstring JoinTarget(const std::wstring& directory, const std::wstring& entry, size_t* relstart)
{
    std::wstring path = directory;
    if (!EndsWithSeparator(path)) path += L'\\';
    *relstart = path.size();
    for (wchar_t c : entry) path += (c == L'/') ? L'\\' : c;
    return path;
}

std::wstring LongForm(const std::wstring& path)
{
    WSTRING form = FILENAME::LongForm(WSTRING(path.c_str(), (int)path.size()));
    return std::wstring(form.Text() ? form.Text() : L"", (size_t)form.Length());
}

bool PathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The rule for a missing target directory: every directory named by the text before a
// separator is made, except the one before index 2 (a drive letter and colon); the last
// component is made together with the entry.
void CreateTargetParents(const std::wstring& directory)
{
    for (size_t i = 0; i < directory.size(); ++i) {
        if ((directory[i] == L'\\' || directory[i] == L'/') && i != 2 && i > 0)
            CreateDirectoryW(LongForm(directory.substr(0, i)).c_str(), NULL);
    }
}

// Makes the target directory and every directory of the entry path below it.
void CreateEntryDirectories(const std::wstring& path, size_t relstart)
{
    for (size_t i = relstart > 0 ? relstart - 1 : 0; i < path.size(); ++i) {
        if (path[i] == L'\\' && i > 0) CreateDirectoryW(LongForm(path.substr(0, i)).c_str(), NULL);
    }
}

bool IsDeviceName(const wchar_t* component, size_t length)
{
    size_t n = 0;
    while (n < length && component[n] != L'.') ++n;
    while (n > 0 && component[n - 1] == L' ') --n;
    wchar_t base[8];
    if (n < 3 || n > 7) return false;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = component[i];
        base[i] = (c >= L'a' && c <= L'z') ? (wchar_t)(c - 32) : c;
    }
    base[n] = 0;
    static const wchar_t* const fixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* name : fixed)
        if (wcscmp(base, name) == 0) return true;
    if (n == 4 && (wcsncmp(base, L"COM", 3) == 0 || wcsncmp(base, L"LPT", 3) == 0)) {
        wchar_t d = base[3];
        // Windows also takes the superscript digits one to three as port numbers.
        return (d >= L'1' && d <= L'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
    }
    return false;
}

class ZIPFILE {
public:
    zip_file_t* File;
    explicit ZIPFILE(zip_file_t* file) : File(file) {}
    ~ZIPFILE() { if (File) zip_fclose(File); }
    ZIPFILE(const ZIPFILE&) = delete;
    ZIPFILE& operator=(const ZIPFILE&) = delete;
};

// The archive's attribute bits for a Windows file; 0 when the archive says nothing usable.
DWORD ArchiveAttributes(zip_uint8_t opsys, zip_uint32_t external)
{
    const DWORD dosbits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE;
    switch (opsys) {
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_OS_2:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
        return external & dosbits;
    case ZIP_OPSYS_UNIX: {
        // Unix archivers keep the mode in the high half and often the DOS bits in the low byte.
        DWORD attributes = external & dosbits;
        zip_uint32_t mode = external >> 16;
        if (mode != 0 && (mode & 0200) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
        return attributes;
    }
    default:
        return 0;
    }
}

// The DOS stamps (date << 16 | time) of the central directory, in its order; empty when the
// directory cannot be read plainly (a ZIP64 archive), and then libzip's own time is used.
// The stamps are read here because libzip converts them with the C runtime's mktime, which
// gives up after 2038 and depends on how the runtime reads the time zone.
std::vector<uint32_t> ReadDosStamps(const std::wstring& path, zip_int64_t count)
{
    std::vector<uint32_t> stamps;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return stamps;
    LARGE_INTEGER size;
    std::vector<unsigned char> tail;
    if (GetFileSizeEx(file, &size) && size.QuadPart >= 22 && size.QuadPart < 0xFFFFFFFFLL) {
        DWORD length = (DWORD)(size.QuadPart < 65557 ? size.QuadPart : 65557);
        tail.resize(length);
        DWORD got = 0;
        SetFilePointer(file, (LONG)(size.QuadPart - length), NULL, FILE_BEGIN);
        if (!ReadFile(file, tail.data(), length, &got, NULL) || got != length) tail.clear();
    }
    auto u16 = [](const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); };
    auto u32 = [&](const unsigned char* p) { return u16(p) | (u16(p + 2) << 16); };
    size_t end = tail.size() >= 22 ? tail.size() - 22 + 1 : 0;
    while (end-- > 0) {
        const unsigned char* p = &tail[end];
        if (p[0] != 'P' || p[1] != 'K' || p[2] != 5 || p[3] != 6) continue;
        uint32_t entries = u16(p + 10), cdsize = u32(p + 12), cdoffset = u32(p + 16);
        if (entries == 0xFFFF || cdoffset == 0xFFFFFFFFu || (zip_int64_t)entries != count ||
            (long long)cdoffset + cdsize > size.QuadPart)
            break;
        std::vector<unsigned char> cd(cdsize);
        DWORD got = 0;
        SetFilePointer(file, (LONG)cdoffset, NULL, FILE_BEGIN);
        if (!ReadFile(file, cd.data(), cdsize, &got, NULL) || got != cdsize) break;
        size_t at = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            if (at + 46 > cd.size() || u32(&cd[at]) != 0x02014b50u) {
                stamps.clear();
                break;
            }
            stamps.push_back((u16(&cd[at + 14]) << 16) | u16(&cd[at + 12]));
            at += 46 + u16(&cd[at + 28]) + u16(&cd[at + 30]) + u16(&cd[at + 32]);
        }
        break;
    }
    CloseHandle(file);
    return stamps;
}

bool DosStampTime(uint32_t stamp, FILETIME* filetime)
{
    FILETIME local;
    SYSTEMTIME localsystem, utc;
    if (!DosDateTimeToFileTime((WORD)(stamp >> 16), (WORD)stamp, &local) || !FileTimeToSystemTime(&local, &localsystem))
        return false;
    // The stamp is the packing machine's wall-clock time; read it as this machine's local time
    // on that date, as every archiver on Windows does.
    if (!TzSpecificLocalTimeToSystemTime(NULL, &localsystem, &utc)) return false;
    return SystemTimeToFileTime(&utc, filetime) != FALSE;
}

}  // namespace

UNZIPPER::UNZIPPER(const STRING& archive, const STRING& asklist, const STRING& protectlist)
    : Archive(archive), AskList(PrepareList(asklist)), ProtectList(PrepareList(protectlist)),
      WalkIndex(0), Total(0), Owner(NULL), LastFailure(FAILED_NONE), LastError(0), NewOnly(FALSE), Zip(NULL)
{
    for (int i = 0;; ++i) {
        STRING item = ProtectList.Token(i, "|");
        if (item.IsNull()) break;
        PROTECTENTRY entry;
        entry.Pattern = item.Token(0, ";", TOKEN_NOTNULL);
        entry.Wildcard = entry.Pattern.Pos("*") >= 0 || entry.Pattern.Pos("?") >= 0;
        Protect.push_back(entry);
    }
    for (int i = 0;; ++i) {
        STRING item = AskList.Token(i, "|");
        if (item.IsNull()) break;
        ASKENTRY entry;
        entry.Name = item.Token(0, ";", TOKEN_NOTNULL);
        entry.Description = item.Token(1, ";");
        Questions.push_back(entry);
    }

    int error = FALSE;
    std::wstring path = Widen(Archive);
    zip_error_t ziperror;
    zip_error_init(&ziperror);
    zip_source_t* source = zip_source_win32w_create(path.c_str(), 0, -1, &ziperror);
    if (source) {
        Zip = zip_open_from_source(source, ZIP_RDONLY, &ziperror);
        if (!Zip) zip_source_free(source);
    }
    if (!Zip) {
        Logit("UNZIPPER::UNZIPPER archive=%s cannot be opened: %s\n", Archive.Printable(),
              zip_error_strerror(&ziperror));
        error = TRUE;
    }
    zip_error_fini(&ziperror);

    zip_int64_t count = Zip ? zip_get_num_entries(Zip, 0) : 0;
    if (Zip && count == 0) {
        // libzip takes an empty file for an empty archive; it is no archive at all.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
            data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) {
            Logit("UNZIPPER::UNZIPPER archive=%s is an empty file\n", Archive.Printable());
            error = TRUE;
        }
    }
    if (Zip && count > 0) DosStamps = ReadDosStamps(path, count);
    Entries.reserve((size_t)(count > 0 ? count : 0));
    ByName.reserve((size_t)(count > 0 ? count : 0));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(Zip, (zip_uint64_t)i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            error = TRUE;
            break;
        }
        ENTRY entry;
        entry.Path = FromUtf8(st.name);
        for (wchar_t& c : entry.Path)
            if (c == L'\\') c = L'/';
        DropCurrentDirectoryPrefix(entry.Path);
        // The walk ends at the first empty name, so a nameless entry cannot be listed; a
        // bare "./" is the root, which needs nothing made.
        if (entry.Path.empty()) continue;
        entry.Name = ListedName(entry.Path);
        entry.Size = (st.valid & ZIP_STAT_SIZE) ? (long long)st.size : 0;
        entry.Index = (unsigned long long)i;
        Total += entry.Size;
        if (entry.Path.back() == L'/') Folders.emplace(entry.Path.substr(0, entry.Path.size() - 1), Entries.size());
        ByName.emplace(std::string(entry.Name.Text(), (size_t)entry.Name.Length()), Entries.size());
        Entries.push_back(std::move(entry));
    }
    if (error) {
        // A damaged archive is outside input, not a fault of the program: nothing of it is
        // walked, and the caller asks Readable() before it relies on the listing.
        Entries.clear();
        ByName.clear();
        Total = 0;
    }
    Listed = !error;
    Logit("UNZIPPER::UNZIPPER archive=%s, entries=%d, total=%lld, error=%d\n", Archive.Printable(),
          (int)Entries.size(), Total, error);
}

UNZIPPER::~UNZIPPER()
{
    if (Zip) zip_discard(Zip);
    if (TimedFolder != INVALID_HANDLE_VALUE) CloseHandle(TimedFolder);
}

long long UNZIPPER::GetFirst(STRING& name)
{
    WalkIndex = 0;
    return GetNext(name);
}

long long UNZIPPER::GetNext(STRING& name)
{
    if (WalkIndex < 0 || WalkIndex >= (int)Entries.size()) {
        name = "";
        return 0;
    }
    const ENTRY& entry = Entries[(size_t)WalkIndex++];
    name = entry.Name;
    return entry.Size;
}

const UNZIPPER::ENTRY* UNZIPPER::FindEntry(const STRING& name) const
{
    size_t length = (size_t)name.Length();
    // The caller normally extracts the entry the walk has just returned.
    if (WalkIndex > 0 && WalkIndex <= (int)Entries.size()) {
        const ENTRY& last = Entries[(size_t)WalkIndex - 1];
        if ((size_t)last.Name.Length() == length && memcmp(last.Name.Text(), name.Text(), length) == 0)
            return &last;
    }
    auto found = ByName.find(std::string(name.Text() ? name.Text() : "", length));
    if (found != ByName.end()) return &Entries[found->second];
    for (const ENTRY& entry : Entries)
        if (entry.Name == name) return &entry;
    return NULL;
}

BOOL UNZIPPER::MatchPattern(const char* pattern, const char* name)
{
    const char* p = pattern;
    const char* n = name;
    const char* starp = NULL;   // pattern just behind the last "*"
    const char* starn = NULL;   // name position that "*" is to swallow next
    while (*n) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return TRUE;
            starp = p;
            starn = n;
            continue;
        }
        bool matched = false;
        const char* next = p + 1;
        unsigned char c = LowerAscii((unsigned char)*n);
        if (*p == '?') {
            matched = true;
        } else if (*p == '[' && strchr(p + 1, ']')) {
            const char* s = p + 1;
            bool negate = (*s == '!' || *s == '^');
            if (negate) ++s;
            bool inset = false;
            bool first = true;
            // A "]" right after the opening (or the negation) is a member, not the end.
            while (*s && (first || *s != ']')) {
                unsigned char lo = LowerAscii((unsigned char)*s);
                unsigned char hi = lo;
                if (s[1] == '-' && s[2] && s[2] != ']') {
                    hi = LowerAscii((unsigned char)s[2]);
                    s += 3;
                } else {
                    ++s;
                }
                if (c >= lo && c <= hi) inset = true;
                first = false;
            }
            if (*s == ']') {
                matched = inset != negate;
                next = s + 1;
            } else {
                matched = c == '[';
            }
        } else if (*p) {
            matched = LowerAscii((unsigned char)*p) == c;
        }
        if (matched) {
            p = next;
            ++n;
        } else if (starp) {
            p = starp;
            n = ++starn;
        } else {
            return FALSE;
        }
    }
    while (*p == '*') ++p;
    return *p == 0;
}

BOOL UNZIPPER::IsSafeEntryPath(const wchar_t* path)
{
    if (!path || !*path || path[0] == L'/' || path[0] == L'\\') return FALSE;
    if (wcschr(path, L':')) return FALSE;
    const wchar_t* start = path;
    for (;;) {
        const wchar_t* end = start;
        while (*end && *end != L'/' && *end != L'\\') ++end;
        size_t length = (size_t)(end - start);
        bool last = (*end == 0) || (end[1] == 0);   // a trailing "/" marks a directory entry
        if (length == 0) return FALSE;
        // Windows drops trailing dots and blanks, so "..." and ". ." name the parent or this
        // directory too.
        size_t significant = length;
        while (significant > 0 && (start[significant - 1] == L'.' || start[significant - 1] == L' '))
            --significant;
        if (significant == 0) return FALSE;
        if (IsDeviceName(start, length)) return FALSE;
        if (last) return TRUE;
        start = end + 1;
    }
}

BOOL UNZIPPER::Ask(const STRING& shown)
{
    STRING title = OSYS::GetStringFromResource(IDS_OVERWRITE_TITLE);
    STRING format = OSYS::GetStringFromResource(IDS_OVERWRITE_QUESTION);
    // The description comes from the configuration, so it is inserted as text and never
    // read as a format.
    STRING text("", format.CodePage);
    const char* f = format.Printable();
    bool inserted = false;
    for (; *f; ++f) {
        if (f[0] == '%' && f[1] == '%') {
            text.AppendChar('%');
            ++f;
        } else if (f[0] == '%' && f[1] == 's' && !inserted) {
            text.Append(shown.IsNull() ? STRING("<NULL>") : shown);
            inserted = true;
            ++f;
        } else {
            text.AppendChar(*f);
        }
    }
    if ((size_t)text.Length() > QUESTION_MAX) {
        STRING_SIZE_T cut = (STRING_SIZE_T)QUESTION_MAX;
        // Never in the middle of a UTF-8 character.
        while (text.CodePage == UNICODE_CPUTF8 && cut > 0 && ((unsigned char)text.Buffer[cut] & 0xC0) == 0x80) --cut;
        text.Truncate(cut);
    }
    if (!gpfnUnzipperAsk) return TRUE;
    BOOL yes = gpfnUnzipperAsk(Owner ? Owner : GetActiveWindow(), title, text);
    Logit("UNZIPPER::Extract asked about %s, answer=%d\n", shown.Printable(), yes);
    return yes;
}

std::wstring UNZIPPER::TargetPath(const STRING& name, const STRING& directory) const
{
    STRING entryname = name.IsNull() ? STRING("") : name;
    ForwardSlashes(entryname);
    const ENTRY* entry = FindEntry(entryname);
    std::wstring relative = entry ? entry->Path : Widen(entryname);
    if (!IsSafeEntryPath(relative.c_str())) return std::wstring();
    size_t relstart = 0;
    std::wstring path = JoinTarget(Widen(directory), relative, &relstart);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring UNZIPPER::SideName(const std::wstring& path, DWORD pid)
{
    wchar_t suffix[24];
    // The system's formatter: the runtime's wide printf would add its whole engine to the
    // program for this one name.
    wsprintfW(suffix, L".~%lx.tmp", (unsigned long)pid);
    return path + suffix;
}

int UNZIPPER::Extract(const STRING& name, const STRING& directory, int* extracted)
{
    if (extracted) *extracted = 0;
    Written.Valid = FALSE;
    LastFailure = FAILED_NONE;
    LastError = 0;
    STRING entryname = name.IsNull() ? STRING("") : name;
    ForwardSlashes(entryname);
    bool prefixed = entryname.Length() >= 2;
    DropCurrentDirectoryPrefix(entryname);
    if (prefixed && entryname.Length() == 0) {
        Logit("UNZIPPER::Extract name=%s is the archive's root, nothing to make\n", name.Printable());
        return 1;
    }
    std::wstring dir = Widen(directory);

    if (dir != ReadyDirectory) {
        DWORD attributes = GetFileAttributesW(dir.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            CreateTargetParents(dir);
        else
            ReadyDirectory = dir;
    }

    const ENTRY* entry = FindEntry(entryname);
    std::wstring relative = entry ? entry->Path : Widen(entryname);
    if (!IsSafeEntryPath(relative.c_str()) || !IsSafeEntryPath(Widen(entryname).c_str())) {
        Logit("UNZIPPER::Extract name=%s refused: it would write outside %s\n", entryname.Printable(),
              directory.Printable());
        LastFailure = FAILED_ARCHIVE;
        return 0;
    }
    size_t relstart = 0;
    std::wstring target = JoinTarget(dir, relative, &relstart);
    if (target.size() >= 248) {
        // Beyond the plain functions' limit; the entry's own part stays as it was.
        size_t entrylength = target.size() - relstart;
        target = LongForm(target);
        relstart = target.size() >= entrylength ? target.size() - entrylength : 0;
    }

    int exists = -1;    // looked up once, when a list entry first needs it
    auto fileexists = [&]() {
        if (exists < 0) exists = PathExists(target) ? 1 : 0;
        return exists == 1;
    };
    bool keep = false;
    for (const PROTECTENTRY& protect : Protect) {
        bool match = protect.Wildcard ? MatchPattern(protect.Pattern.Printable(), entryname.Printable()) != FALSE
                                      : protect.Pattern == entryname;
        if (match && fileexists()) keep = true;
    }
    if (!keep) {
        for (const ASKENTRY& question : Questions) {
            if (!(question.Name == entryname) || !fileexists()) continue;
            if (!NewOnly && !Ask(question.Description.IsNull() ? entryname : question.Description)) keep = true;
            break;
        }
    }
    if (NewOnly && exists == 1) {
        Logit("UNZIPPER::Extract name=%s is there already\n", entryname.Printable());
        LastFailure = FAILED_EXISTS;
        return 0;
    }

    int result = 0;
    if (!keep) {
        if (extracted) *extracted = 1;
        if (entry) {
            result = ExtractEntry(*entry, target, relstart);
        } else {
            Logit("UNZIPPER::Extract name=%s not found in %s\n", entryname.Printable(), Archive.Printable());
            result = 1;
        }
    }
    Logit("UNZIPPER::Extract name=%s, dir=%s, keep=%d, result=%d\n", entryname.Printable(),
          directory.Printable(), (int)keep, result);
    if (result == 0) LastFailure = FAILED_NONE;
    else if (LastFailure == FAILED_NONE) LastFailure = FAILED_TARGET;
    return result == 0 ? 1 : 0;
}

int UNZIPPER::ExtractEntry(const ENTRY& entry, const std::wstring& path, size_t relstart)
{
    if (entry.Path.back() == L'/') {
        CreateEntryDirectories(path, relstart);
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
        ApplyFolderTime(entry, path);
        return 0;
    }
    int result = WriteEntryFile(entry, path, relstart);
    if (result == 0) {
        // Writing a file touches its folder; a folder the archive dates keeps the archive's time.
        size_t slash = entry.Path.rfind(L'/');
        if (slash != std::wstring::npos) {
            auto folder = Folders.find(entry.Path.substr(0, slash));
            size_t cut = path.rfind(L'\\');
            if (folder != Folders.end() && cut != std::wstring::npos)
                ApplyFolderTime(Entries[folder->second], path.substr(0, cut));
        }
    }
    return result;
}

bool UNZIPPER::ModifyTime(const ENTRY& entry, const zip_stat_t& st, FILETIME* filetime) const
{
    long long seconds;
    zip_uint16_t length = 0;
    const zip_uint8_t* field =
        zip_file_extra_field_get_by_id(Zip, entry.Index, EXTRA_TIMESTAMP, 0, &length, ZIP_FL_CENTRAL);
    if (field && length >= 5 && (field[0] & 1)) {
        // Unsigned, as the archivers of this century write it: good until 2106.
        seconds = (long long)((uint32_t)field[1] | ((uint32_t)field[2] << 8) | ((uint32_t)field[3] << 16) |
                              ((uint32_t)field[4] << 24));
    } else if (entry.Index < DosStamps.size()) {
        return DosStampTime(DosStamps[(size_t)entry.Index], filetime);
    } else if (st.valid & ZIP_STAT_MTIME) {
        seconds = (long long)st.mtime;
    } else {
        return false;
    }
    ULONGLONG ticks = (ULONGLONG)(seconds + 11644473600LL) * 10000000ULL;
    filetime->dwLowDateTime = (DWORD)ticks;
    filetime->dwHighDateTime = (DWORD)(ticks >> 32);
    return true;
}

void UNZIPPER::ApplyFolderTime(const ENTRY& entry, const std::wstring& path)
{
    zip_stat_t st;
    FILETIME filetime;
    if (zip_stat_index(Zip, entry.Index, 0, &st) != 0 || !ModifyTime(entry, st, &filetime)) return;
    if (path != TimedFolderPath || TimedFolder == INVALID_HANDLE_VALUE) {
        if (TimedFolder != INVALID_HANDLE_VALUE) CloseHandle(TimedFolder);
        // Every sharing mode: the handle must not stand in the way of anyone, the folder's
        // removal included.
        TimedFolder = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
        TimedFolderPath = path;
    }
    if (TimedFolder != INVALID_HANDLE_VALUE) SetFileTime(TimedFolder, NULL, NULL, &filetime);
}

int UNZIPPER::WriteEntryFile(const ENTRY& entry, const std::wstring& path, size_t relstart)
{
    zip_stat_t st;
    LastFailure = FAILED_ARCHIVE;
    if (zip_stat_index(Zip, entry.Index, 0, &st) != 0) return 1;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        Logit("UNZIPPER::Extract name=%s is encrypted\n", entry.Name.Printable());
        return 1;
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
        Logit("UNZIPPER::Extract name=%s uses method %d\n", entry.Name.Printable(), (int)st.comp_method);
        return 1;
    }
    ZIPFILE source(zip_fopen_index(Zip, entry.Index, 0));
    if (!source.File) {
        Logit("UNZIPPER::Extract name=%s cannot be read: %s\n", entry.Name.Printable(), zip_strerror(Zip));
        return 1;
    }
    LastFailure = FAILED_TARGET;

    // A new file is written in place. An existing one is replaced only once the whole entry
    // has been written beside it, so a failed extraction leaves the old file as it was.
    std::wstring written_to = path;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        CreateEntryDirectories(path, relstart);
        file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    }
    if (file == INVALID_HANDLE_VALUE && NewOnly &&
        (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        LastError = GetLastError();
        LastFailure = FAILED_EXISTS;
        Logit("UNZIPPER::Extract name=%s is there already\n", entry.Name.Printable());
        return 1;
    }
    if (file == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        written_to = SideName(path, GetCurrentProcessId());
        file = CreateFileW(written_to.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    }
    if (file == INVALID_HANDLE_VALUE) {
        LastError = GetLastError();
        Logit("UNZIPPER::Extract name=%s cannot be written, error=%lu\n", entry.Name.Printable(),
              (unsigned long)LastError);
        return 1;
    }

    if (Buffer.empty()) Buffer.resize(COPY_BUFFER);
    unsigned long long written = 0;
    // The reader checks the data against the archive's CRC-32 when it reaches the end and
    // fails the read otherwise, so a file read to its end has that CRC; it is summed here
    // only when the archive gives none.
    const bool knowncrc = (st.valid & ZIP_STAT_CRC) != 0;
    uLong crc = knowncrc ? (uLong)st.crc : crc32(0L, Z_NULL, 0);
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(source.File, Buffer.data(), Buffer.size());
        if (n == 0) break;
        if (n < 0) {
            LastFailure = FAILED_ARCHIVE;
            ok = false;
            break;
        }
        // The declared size is what the free space was checked against; an entry that
        // expands beyond it is stopped before it can fill the disk.
        if ((st.valid & ZIP_STAT_SIZE) && written + (unsigned long long)n > st.size) {
            LastFailure = FAILED_OVERSIZED;
            ok = false;
            break;
        }
        DWORD done = 0;
        if (!::WriteFile(file, Buffer.data(), (DWORD)n, &done, NULL) || done != (DWORD)n) {
            LastError = GetLastError();
            ok = false;
            break;
        }
        if (!knowncrc) crc = crc32(crc, reinterpret_cast<const Bytef*>(Buffer.data()), (uInt)n);
        written += (unsigned long long)n;
    }
    if (ok && (st.valid & ZIP_STAT_SIZE) && written != st.size) {
        LastFailure = FAILED_ARCHIVE;
        ok = false;
    }
    FILETIME filetime;
    // What was written is known here, so nobody needs to read the file back to measure it.
    bool timed = ok && ModifyTime(entry, st, &filetime) && SetFileTime(file, NULL, NULL, &filetime);
    if (ok && !timed) timed = GetFileTime(file, NULL, NULL, &filetime) != FALSE;
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(written_to.c_str());
        Logit("UNZIPPER::Extract name=%s failed after %llu bytes: %s\n", entry.Name.Printable(), written,
              zip_file_strerror(source.File));
        return 1;
    }
    if (written_to != path) {
        BOOL moved = MoveFileExW(written_to.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
        const DWORD blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        DWORD old = moved ? 0 : GetFileAttributesW(path.c_str());
        if (!moved && old != INVALID_FILE_ATTRIBUTES && (old & blocking)) {
            // A read-only, hidden or system file is replaced like any other.
            SetFileAttributesW(path.c_str(), old & ~blocking);
            moved = MoveFileExW(written_to.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
            if (!moved) {
                LastError = GetLastError();
                SetFileAttributesW(path.c_str(), old);
            }
        }
        if (!moved) {
            LastError = GetLastError();
            Logit("UNZIPPER::Extract name=%s cannot replace the existing file, error=%lu\n",
                  entry.Name.Printable(), (unsigned long)LastError);
            DeleteFileW(written_to.c_str());
            return 1;
        }
    }

    zip_uint8_t opsys = 0;
    zip_uint32_t external = 0;
    if (zip_file_get_external_attributes(Zip, entry.Index, 0, &opsys, &external) == 0) {
        DWORD attributes = ArchiveAttributes(opsys, external);
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            SetFileAttributesW(path.c_str(), attributes);
    }
    if (timed) {
        Written.Valid = TRUE;
        Written.Size = (long long)written;
        Written.Time = ((unsigned long long)filetime.dwHighDateTime << 32) | filetime.dwLowDateTime;
        Written.Crc = (DWORD)crc;
    }
    return 0;
}
