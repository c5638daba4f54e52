// Normalized Windows path names, single-file operations and whole-tree operations.
#pragma once

#include <windows.h>
#include <stdio.h>
#include <sys/stat.h>

#include "base/strings.h"

class STRINGARRAY;

// A path in normal form: "/" replaced by "\", trailing "\" removed. The constructors from
// text and the joining constructors also resolve "<self>", "<temp>"/"<tmp>" and the shell
// placeholders ("%APPDATA%", "$(APPDATA)", "~\", "%USERNAME%", ...); assignment only
// normalizes.
class FILENAME : public STRING {
public:
    FILENAME();
    FILENAME(const char* text);
    FILENAME(const STRING& text);
    FILENAME(const FILENAME& other);
    // name joined to dir; an absolute name stands alone, an empty dir counts as ".".
    FILENAME(const char* dir, const char* name);
    FILENAME(const STRING& dir, const char* name);
    FILENAME(const char* dir, const STRING& name);
    FILENAME(const STRING& dir, const STRING& name);
    FILENAME(const STRING& dir, const STRING& subdir, const STRING& name);
    FILENAME(const char* dir, const char* subdir, const char* name);
    ~FILENAME() = default;

    FILENAME& operator=(const char* text);
    FILENAME& operator=(const STRING& text);
    FILENAME& operator=(const FILENAME& other);

    BOOL Exists();
    BOOL IsDirectory();
    BOOL IsFile();
    BOOL IsAbsolute() const;
    // INVALID_FILE_ATTRIBUTES when they cannot be read.
    DWORD GetAttributes();
    BOOL SetAttributes(DWORD attributes);
    BOOL SetReadOnly(BOOL flag);
    // -1 when the file cannot be examined.
    long long Size();
    // Seconds since 1970 from the cached status, read afresh when refresh is set or the
    // cached time is 0; 0 when the file cannot be examined.
    long long ModifyTime(BOOL refresh = FALSE);
    BOOL Delete();
    BOOL MakeDir();
    BOOL RemoveDir();
    // Text before the last separator ("." when there is none) / after it.
    FILENAME DirPart() const;
    FILENAME NamePart() const;
    // Moves the file to newname's name part inside the file's own directory.
    BOOL Rename(const FILENAME& newname, BOOL deletefirst);
    // Without overwrite an existing dest makes the result FALSE and nothing is touched.
    BOOL Copy(const FILENAME& dest, BOOL overwrite);

    // share -1 derives the sharing mode from mode; NULL on failure.
    // The UTF-16 form of path: a UTF-8 name as UTF-8, any other in the system code page, as
    // the 8-bit functions read it.
    static WSTRING WideName(const STRING& path);
    // WideName in the form the wide file functions take: LongForm of it.
    static WSTRING WidePath(const STRING& path);
    // An absolute drive or UNC path too long for the plain functions (248 characters and
    // more, the limit of CreateDirectory) in its "\\?\" form, made full first because that
    // form takes every character literally; any other path unchanged.
    static WSTRING LongForm(const WSTRING& path);

    static FILE* fsopen(const char* path, const char* mode, int share = -1);
    static FILE* fsopen(const STRING& path, const char* mode, int share = -1);

    // Fills the process-wide placeholder table once; TRUE when this call did the work.
    static BOOL ShellStringsInit();
    // Stores text for the placeholder name (exact letter case) or in the first free entry.
    static BOOL ShellStringSet(const char* name, const char* text);
    // Expands placeholders in place and brings the text to normal form.
    void ExpandShellString();

private:
    void Normalize();
    void BuildFromText(const char* text);
    void Join(const char* dir, const char* name);
    // Join, keeping the name in UTF-8 when either part is.
    void JoinTagged(const STRING& dir, const STRING& name);
    void ClearStatus();

    struct _stat64 Status;
};

// FILENAME(path).Exists().
BOOL FileExists(const char* path);
BOOL FileExists(const STRING& path);

namespace OSYS {

// Creates every missing directory along path (below the share of a UNC name); TRUE when
// path is a directory at the end.
BOOL CreateDirectoryPath(const STRING& path);

// Counts the files matching FILENAME(dir, pattern) and, when list is given, appends their
// names (dir, "\" and the name as found: no placeholder is expanded in names from disk). With
// recursive, matching subdirectories (not beginning with ".") are listed first and then added
// and counted themselves; subdirectories that are reparse points (junctions, directory links)
// are added and counted as entries but never descended into.
int ListFiles(const STRING& dir, const STRING& pattern, STRINGARRAY* list, BOOL recursive);

// Copies the listed files and directories below from to the same places below to, walking
// the list from its end; TRUE when no copy failed.
BOOL CopyFileList(const STRING& from, const STRING& to, STRINGARRAY& list, BOOL noreplace);

BOOL CopyTree(const STRING& from, const STRING& to, const STRING& pattern, BOOL recursive,
              BOOL noreplace);

// Deletes the matching files, then the directories (contents before parents, dir last); a
// junction or directory link is removed as a link, never through what it points to. Returns
// the number of directories it tried to remove.
int DeleteTree(const STRING& dir, const STRING& pattern, BOOL recursive);

}  // namespace OSYS
