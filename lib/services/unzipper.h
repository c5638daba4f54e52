// Reader of the product archives: lists a ZIP archive once and extracts its entries one at a
// time into a target directory under the installer's overwrite policy (a protection list
// whose existing files are never replaced, and a question list whose existing files are only
// replaced when the user agrees).
//
// The archive stays open for the life of the reader. Entry names are outside input: a name
// that would write outside the target directory or onto a device is never written.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/strings.h"

struct zip;
struct zip_stat;

// Asks whether an existing file may be replaced; TRUE means replace. Defaults to
// DIDUZIVAZO::DestructiveYesNoMsgBox; tests put an answering function here.
extern BOOL (*gpfnUnzipperAsk)(HWND window, const STRING& title, const STRING& text);

class UNZIPPER {
public:
    STRING Archive;         // path of the archive as given
    STRING AskList;         // question list, "\\" replaced by "/"; never null
    STRING ProtectList;     // protection list, "\\" replaced by "/"; never null
    int WalkIndex;          // position of the entry walk
    long long Total;        // sum of the uncompressed sizes of all listed entries
    HWND Owner;             // owner of the overwrite questions; NULL: the active window
    // Why the last Extract failed: the archive's data (damaged, or larger than the entry
    // declares), the target (LastError then holds the system's error code) or, with NewOnly,
    // a file that is already there.
    enum FAILURE { FAILED_NONE, FAILED_ARCHIVE, FAILED_OVERSIZED, FAILED_TARGET, FAILED_EXISTS };
    FAILURE LastFailure;
    DWORD LastError;
    // When set, Extract writes a file only where there is none yet: an existing one fails with
    // FAILED_EXISTS before anything is asked, written or replaced. For a caller that took the
    // file for new without looking.
    BOOL NewOnly;

    // Lists the archive. When it cannot be listed (missing, empty, cut, damaged) that is
    // logged, Readable() is FALSE and the walk yields no entries.
    UNZIPPER(const STRING& archive, const STRING& asklist, const STRING& protectlist);
    ~UNZIPPER();
    UNZIPPER(const UNZIPPER&) = delete;
    UNZIPPER& operator=(const UNZIPPER&) = delete;

    // Restarts the walk: name receives the first entry's name ("/" separators), the result is
    // its uncompressed size. An empty archive gives the empty name and 0.
    long long GetFirst(STRING& name);
    // The entry at the walk position, then the position advances; after the last entry the
    // name is empty and the result 0.
    long long GetNext(STRING& name);
    int Count() const { return (int)Entries.size(); }
    // FALSE when the archive could not be opened and listed completely.
    BOOL Readable() const { return Listed; }

    // Extracts the named entry below directory, unless a protection entry or the user's answer
    // keeps an existing file. Returns 1 on success (a kept file included), 0 on failure.
    // extracted, when given, receives 1 when the entry was handed to extraction, 0 otherwise.
    int Extract(const STRING& name, const STRING& directory, int* extracted = NULL);
    // The file the last Extract wrote, as written: size, last write time (a FILETIME) and
    // CRC-32. Valid is FALSE after any other outcome (a folder, a kept file, a failure).
    struct WRITTENFILE {
        BOOL Valid = FALSE;
        long long Size = 0;
        unsigned long long Time = 0;
        DWORD Crc = 0;
    };
    WRITTENFILE Written;

    // Wildcard match of a whole name, letters compared without regard to case: "*" matches
    // any run (also across "/"), "?" one character, "[...]" one of a set with ranges "a-z"
    // and negation by a leading "!" or "^".
    static BOOL MatchPattern(const char* pattern, const char* name);
    // FALSE for an entry path (with "/" separators) that is empty, absolute, has a drive,
    // a UNC prefix or a stream colon, a "." or ".." component, or a device name.
    static BOOL IsSafeEntryPath(const wchar_t* path);
    // The file (or folder, for a directory entry) that Extract(name, directory) writes;
    // empty for a name that is never written.
    std::wstring TargetPath(const STRING& name, const STRING& directory) const;
    // The name beside path under which process pid writes the replacement of an existing file.
    static std::wstring SideName(const std::wstring& path, DWORD pid);

private:
    struct ENTRY {
        STRING Name;            // as listed: code page 1252, "/" separators
        std::wstring Path;      // the archive's own name in UTF-16, "/" separators
        long long Size;
        unsigned long long Index;
    };
    struct PROTECTENTRY {
        STRING Pattern;
        bool Wildcard;
    };
    struct ASKENTRY {
        STRING Name;
        STRING Description;     // null when the entry has none
    };

    const ENTRY* FindEntry(const STRING& name) const;
    BOOL Ask(const STRING& shown);
    // Both return 0 on success. path is the target file; the entry's own part of it starts
    // at relstart.
    int ExtractEntry(const ENTRY& entry, const std::wstring& path, size_t relstart);
    int WriteEntryFile(const ENTRY& entry, const std::wstring& path, size_t relstart);
    void ApplyFolderTime(const ENTRY& entry, const std::wstring& path);
    // FALSE when the archive gives the entry no time; filetime is then unchanged.
    bool ModifyTime(const ENTRY& entry, const struct zip_stat& st, FILETIME* filetime) const;

    zip* Zip;
    BOOL Listed = FALSE;
    std::vector<ENTRY> Entries;
    std::unordered_map<std::string, size_t> ByName;
    std::vector<uint32_t> DosStamps;                    // by archive index
    std::unordered_map<std::wstring, size_t> Folders;   // folder entries by path without the "/"
    std::vector<PROTECTENTRY> Protect;
    std::vector<ASKENTRY> Questions;
    std::vector<char> Buffer;
    std::wstring ReadyDirectory;    // target directory last found or made, looked up once
    // The folder whose time was set last, kept open: the files of an archive come folder by
    // folder, and each one written moves its folder's time again.
    HANDLE TimedFolder = INVALID_HANDLE_VALUE;
    std::wstring TimedFolderPath;
};
