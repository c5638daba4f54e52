// The SOURCE folder as setupbuild reads it, and the order of its findings.
#include <algorithm>

#include "base/unicode.h"
#include "setupbuild/setupbuild.h"

namespace SETUPBUILD {

namespace {

// A FILETIME counts 100-nanosecond ticks from 1601, so the division gives whole seconds and
// 11644473600, the seconds from 1601 to 1970, is taken off: 116444736000000000 ticks give 0.
// Earlier times come out negative.
long long UnixTime(const FILETIME& time) {
    ULONGLONG ticks = (ULONGLONG)time.dwHighDateTime << 32 | time.dwLowDateTime;
    return (long long)(ticks / 10000000ULL) - 11644473600LL;
}

// Depth-first walk that adds a folder before its contents. prefix is the path inside the archive
// so far, empty at the top and otherwise ending in "/", so "sub/" and "a.txt" give "sub/a.txt". A
// folder that cannot be listed adds nothing.
void Scan(const std::wstring& folder, const std::wstring& prefix, ARCHIVESOURCE& archive, long long fixedtime,
          bool usefixed) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        ENTRY entry;
        entry.Path = folder + L"\\" + name;
        entry.Folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.Wide = prefix + name + (entry.Folder ? L"/" : L"");
        entry.Utf8 = ToUtf8(entry.Wide);
        STRING listed = UNICODE::TextFromWide(entry.Wide.c_str(), (int)entry.Wide.size());
        entry.Listed.assign(listed.Printable(), listed.IsNull() ? 0 : (size_t)listed.Length());
        entry.Time = usefixed ? fixedtime : UnixTime(found.ftLastWriteTime);
        archive.Entries.push_back(entry);
        // A junction or other reparse point is listed but not entered, since its target may lie
        // outside the tree or lead back into it.
        if (entry.Folder && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            Scan(entry.Path, entry.Wide, archive, fixedtime, usefixed);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

int FileRank(const std::string& file) {
    if (file == "setupbuild") return 0;
    if (file == "setup.cfg") return 1;
    return 2;
}

}  // namespace

// The same text for the same file and line is kept once, with the highest severity it was added
// with.
void REPORT::Add(const std::string& file, int line, SEVERITY severity, const std::string& text) {
    for (const FINDING& f : Findings)
        if (f.File == file && f.Line == line && f.Text == text) {
            if (severity > f.Severity) const_cast<FINDING&>(f).Severity = severity;
            return;
        }
    Findings.push_back({file, line, severity, text});
}

int REPORT::Count(SEVERITY severity) const {
    int n = 0;
    for (const FINDING& f : Findings)
        n += f.Severity == severity;
    return n;
}

std::vector<FINDING> REPORT::Sorted() const {
    std::vector<FINDING> sorted = Findings;
    // The sort is stable, so findings on the same line of a file stay in the order they were
    // added.
    std::stable_sort(sorted.begin(), sorted.end(), [](const FINDING& a, const FINDING& b) {
        if (FileRank(a.File) != FileRank(b.File)) return FileRank(a.File) < FileRank(b.File);
        if (a.File != b.File) return a.File < b.File;
        return a.Line < b.Line;
    });
    return sorted;
}

BOOL ReadBytes(const std::wstring& path, std::string* bytes) {
    bytes->clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    char block[65536];
    DWORD got = 0;
    BOOL ok = TRUE;
    // At the end of the file ReadFile succeeds with zero bytes, so ok is FALSE only after a real
    // failure; bytes then holds what was read before it.
    while ((ok = ReadFile(file, block, sizeof block, &got, NULL)) && got > 0)
        bytes->append(block, got);
    CloseHandle(file);
    return ok;
}

void ScanArchiveSource(const std::wstring& source, ARCHIVESOURCE& archive, long long fixedtime, bool usefixed) {
    std::wstring folder = source + L"\\" + FromUtf8(archive.Folder);
    DWORD attributes = GetFileAttributesW(folder.c_str());
    archive.Present = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!archive.Present) return;
    Scan(folder, L"", archive, fixedtime, usefixed);
    // The file system decides the order in which Scan finds entries; sorting by the UTF-8 bytes
    // fixes it. "sub/" still comes before "sub/a.txt", being its beginning.
    std::sort(archive.Entries.begin(), archive.Entries.end(),
              [](const ENTRY& a, const ENTRY& b) { return a.Utf8 < b.Utf8; });
}

std::string ToUtf8(const std::wstring& text) {
    // The conversion call fails for a length of 0, so empty text is answered here. Below, the
    // first call measures and the second fills.
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, NULL, NULL);
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0);
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n);
    return out;
}

// Changes A to Z only, without the locale, so the bytes of longer UTF-8 characters stay as they
// are.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

}  // namespace SETUPBUILD
