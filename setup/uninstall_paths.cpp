// The checks that keep the removal inside what the product owns: names taken from the
// uninstall record stay below their folder, no link is followed, and no folder of the
// system or of a user profile is ever deleted as a tree.
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include <vector>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/safename.h"
#include "base/stringarray.h"
#include "base/unicode.h"
#include "runtime/quendal.h"
#include "setup/uninstall.h"

namespace {

BOOL IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

// Brings paths to the one form the checks below compare: "C:\App\" becomes "C:\App", and "C:\"
// becomes "C:", which is what IsDriveRoot looks for.
STRING WithoutTrailingSeparators(const STRING& text)
{
    STRING result(text);
    while (result.Length() > 0 && IsSeparator(result[result.Length() - 1])) result.DropRight(1);
    return result;
}

// Expects a result of FullPath, where a drive root has already lost its backslash; "C:\" as such
// has length 3 and would not match.
BOOL IsDriveRoot(const STRING& full) { return full.Length() == 2 && full[1] == ':'; }

// "\\server\share" with nothing below it, and any "\\?\" or "\\.\" device path.
BOOL IsShareRoot(const STRING& full)
{
    const char* text = full.Text();
    if (full.Length() < 2 || !IsSeparator(text[0]) || !IsSeparator(text[1])) return FALSE;
    if (text[2] == '?' || text[2] == '.') return TRUE;
    // Separators are counted after the leading two: "\\server\share" has one and is a root,
    // "\\server\share\app" has two and is not.
    int separators = 0;
    for (const char* p = text + 2; *p; p++)
        if (IsSeparator(*p)) separators++;
    return separators < 2;
}

// TRUE when folder equals protectedfolder or holds it.
BOOL EqualsOrHolds(const STRING& folder, const STRING& protectedfolder)
{
    if (protectedfolder.IsEmpty()) return FALSE;
    const STRING_SIZE_T n = folder.Length();
    if (protectedfolder.Length() < n) return FALSE;
    if (_strnicmp(folder.Text(), protectedfolder.Text(), (size_t)n) != 0) return FALSE;
    // Equal leading text is not enough, the match must end at a component: "C:\Prog" does not hold
    // "C:\Program Files", because the character after the match is "r".
    return protectedfolder.Length() == n || IsSeparator(protectedfolder[n]);
}

void AddFolder(STRINGARRAY& folders, const STRING& path)
{
    // Entries go through FullPath like the folder they are compared with, so both sides have the
    // same form; a path that does not resolve is left out of the list.
    STRING full = SETUP::FullPath(path);
    if (full.NotEmpty()) folders.AddItem(full);
}

void AddEnvironmentFolder(STRINGARRAY& folders, const char* name)
{
    char value[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    // When the buffer is too small, the call returns the size it needs and no usable text, so both
    // that and 0 (variable not set) add nothing.
    if (n > 0 && n < sizeof value) AddFolder(folders, STRING(value));
}

// The folders that no removal may delete or hold, read afresh for every check: the worker
// may run for another user's profile paths than the ones at program start.
void ProtectedFolders(STRINGARRAY& folders)
{
    static const int csidls[] = {
        CSIDL_WINDOWS,
        CSIDL_SYSTEM,
        CSIDL_SYSTEMX86,
        CSIDL_PROGRAM_FILES,
        CSIDL_PROGRAM_FILESX86,
        CSIDL_PROGRAM_FILES_COMMON,
        CSIDL_PROGRAM_FILES_COMMONX86,
        CSIDL_PROFILE,
        CSIDL_DESKTOPDIRECTORY,
        CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_PERSONAL,
        CSIDL_COMMON_DOCUMENTS,
        CSIDL_APPDATA,
        CSIDL_LOCAL_APPDATA,
        CSIDL_COMMON_APPDATA,
        CSIDL_STARTMENU,
        CSIDL_COMMON_STARTMENU,
        CSIDL_PROGRAMS,
        CSIDL_COMMON_PROGRAMS,
        CSIDL_STARTUP,
        CSIDL_COMMON_STARTUP,
        CSIDL_FAVORITES,
        CSIDL_COMMON_FAVORITES,
        CSIDL_MYMUSIC,
        CSIDL_COMMON_MUSIC,
        CSIDL_MYPICTURES,
        CSIDL_COMMON_PICTURES,
        CSIDL_MYVIDEO,
        CSIDL_COMMON_VIDEO,
        CSIDL_SENDTO,
        CSIDL_RECENT,
        CSIDL_TEMPLATES,
        CSIDL_COMMON_TEMPLATES,
        CSIDL_COOKIES,
        CSIDL_HISTORY,
        CSIDL_INTERNET_CACHE,
        CSIDL_NETHOOD,
        CSIDL_PRINTHOOD,
        CSIDL_ADMINTOOLS,
        CSIDL_COMMON_ADMINTOOLS,
        CSIDL_CDBURN_AREA,
        CSIDL_FONTS,
    };
    char path[MAX_PATH];
    for (int csidl : csidls) {
        path[0] = 0;
        // A folder this system does not have makes the call fail and is skipped. Several sources
        // below name the same folder again; duplicates do no harm, since each entry is only
        // compared.
        if (SUCCEEDED(SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path)))
            AddFolder(folders, STRING(path));
    }
    UINT n = GetWindowsDirectoryA(path, sizeof path);
    if (n > 0 && n < sizeof path) AddFolder(folders, STRING(path));
    // Under terminal services GetWindowsDirectoryA may give a private folder of the user, so the
    // shared Windows folder is asked for separately.
    n = GetSystemWindowsDirectoryA(path, sizeof path);
    if (n > 0 && n < sizeof path) AddFolder(folders, STRING(path));
    n = GetSystemDirectoryA(path, sizeof path);
    if (n > 0 && n < sizeof path) AddFolder(folders, STRING(path));
    n = GetTempPathA(sizeof path, path);
    if (n > 0 && n < sizeof path) AddFolder(folders, STRING(path));
    // The 64-bit Program Files folder is visible to a 32-bit program only in the environment.
    static const char* const variables[] = {
        "ProgramFiles",
        "ProgramFiles(x86)",
        "ProgramW6432",
        "CommonProgramFiles",
        "CommonProgramW6432",
        "SystemRoot",
        "windir",
        "USERPROFILE",
        "ALLUSERSPROFILE",
        "PUBLIC",
        "APPDATA",
        "LOCALAPPDATA",
        "ProgramData",
    };
    for (const char* name : variables) AddEnvironmentFolder(folders, name);
    // The shell folders as this program's own placeholders see them.
    static const int codes[] = {0, 1, 2, 5, 6, 8, 10, 11, 12, 13};
    for (int code : codes) {
        STRING folder = OSYS::GetSystemPath(code);
        if (folder.NotEmpty()) AddFolder(folders, folder);
    }
}

// The folder that holds the user profiles: the parent of the current user's profile.
STRING ProfilesFolder()
{
    char path[MAX_PATH];
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_PROFILE, NULL, SHGFP_TYPE_CURRENT, path))) return STRING();
    STRING profile = SETUP::FullPath(STRING(path));
    int cut = -1;
    for (int i = profile.Length() - 1; i >= 0; i--) {
        if (IsSeparator(profile[i])) {
            cut = i;
            break;
        }
    }
    // "C:\Users\Ann" has its last separator at 8 and gives "C:\Users". A profile directly below
    // the drive, such as "C:\Ann", is cut at 2 and gives null: with the drive as profiles folder,
    // TreeRefusal would take every top-level folder for a profile.
    return cut > 2 ? profile.Left(cut) : STRING();
}

}  // namespace

namespace SETUP {

STRING FinalPath(const STRING& path)
{
    // Asking only for attributes, with all sharing allowed, lets files in use be opened too. The
    // backup flag is required to open a directory, and without the open-reparse-point flag the
    // system follows links to their target.
    HANDLE handle = CreateFileW(FILENAME::WidePath(path).Text(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE) return STRING();
    // Long paths are allowed, so the size is asked first.
    std::vector<wchar_t> final(MAX_PATH * 2);
    DWORD n = GetFinalPathNameByHandleW(handle, final.data(), (DWORD)final.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the result is the length without the terminator, otherwise the size needed; a
    // value that reaches the buffer size therefore means that nothing usable was written.
    if (n >= final.size()) {
        final.resize((size_t)n + 1);
        n = GetFinalPathNameByHandleW(handle, final.data(), (DWORD)final.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    if (n == 0 || n >= final.size()) return STRING();
    // The text keeps its "\\?\" prefix, so it may only be compared with another result of this
    // function, not with one of FullPath.
    return WithoutTrailingSeparators(UNICODE::SystemTextFromWide(final.data(), (int)n));
}

BOOL ResolvesBelow(const STRING& path, const STRING& finalfolder)
{
    STRING target = FinalPath(path);
    // This test must come before the next: a path that cannot be opened passes even when the
    // folder does not resolve, while a path that opens is refused without a folder to measure it
    // against.
    if (target.IsEmpty()) return TRUE;
    if (finalfolder.IsEmpty()) return FALSE;
    const STRING folder = UNICODE::InCodePage(finalfolder, target.CodePage);
    const STRING_SIZE_T n = folder.Length();
    // With the folder "\\?\C:\App" n is 10: "\\?\C:\App\a" passes, the folder itself is too short,
    // and "\\?\C:\Apple\a" has no separator at 10.
    return target.Length() > n + 1 && IsSeparator(target[n]) &&
           _strnicmp(target.Text(), folder.Text(), (size_t)n) == 0;
}

BOOL ResolvesInside(const STRING& path, const STRING& folder)
{
    return ResolvesBelow(path, FinalPath(folder));
}

STRING RecordText(REGISTRY& key, const char* value)
{
    STRING text;
    if (!key.hKey || !key.ReadText(value, text) || text.IsNull()) return STRING();
    return text.IsEmpty() ? STRING() : text;
}

BOOL IsContainedName(const STRING& entry, BOOL subfolders) { return IsSafeRelativeName(entry, subfolders); }

STRING FullPath(const STRING& path)
{
    if (path.IsEmpty()) return STRING();
    const char* text = path.Text();
    // Relative and drive-relative names ("C:app") are refused because the system would complete
    // them from the current directory. A bare "C:" is refused as well, so the result for a drive
    // root cannot be passed in again.
    BOOL absolute = (path.Length() >= 3 && text[1] == ':' && IsSeparator(text[2])) ||
                    (IsSeparator(text[0]) && IsSeparator(text[1]));
    if (!absolute) return STRING();
    WSTRING wide = FILENAME::WideName(path);
    std::vector<wchar_t> full(MAX_PATH * 2);
    // Works on the text alone: "C:\App\..\Windows" becomes "C:\Windows", but links are not
    // followed and the path need not exist.
    DWORD n = GetFullPathNameW(wide.Text(), (DWORD)full.size(), full.data(), NULL);
    if (n >= full.size()) {
        full.resize((size_t)n + 1);
        n = GetFullPathNameW(wide.Text(), (DWORD)full.size(), full.data(), NULL);
    }
    if (n == 0 || n >= full.size()) return STRING();
    STRING result = WithoutTrailingSeparators(UNICODE::SystemTextFromWide(full.data(), (int)n));
    return result.IsEmpty() ? STRING() : result;
}

BOOL IsInsideFolder(const STRING& path, const STRING& folder)
{
    STRING fullpath = FullPath(path);
    // Bytes are compared below, so the folder is first brought into the code page of the path.
    STRING fullfolder = UNICODE::InCodePage(FullPath(folder), fullpath.CodePage);
    if (fullpath.IsEmpty() || fullfolder.IsEmpty()) return FALSE;
    const STRING_SIZE_T n = fullfolder.Length();
    return fullpath.Length() > n + 1 && IsSeparator(fullpath[n]) &&
           _strnicmp(fullpath.Text(), fullfolder.Text(), (size_t)n) == 0;
}

BOOL CrossesLink(const STRING& base, const STRING& relative)
{
    STRING current = WithoutTrailingSeparators(base);
    // The parts are joined byte for byte, so both must be in one code page.
    if (relative.CodePage == UNICODE_CPUTF8) current = UNICODE::InCodePage(current, UNICODE_CPUTF8);
    const char* text = relative.Printable();
    const char* begin = text;
    for (const char* p = text;; p++) {
        // The terminator ends a part just as a separator does, so the last name is checked too;
        // the test below skips the empty parts that doubled separators leave.
        if (*p && !IsSeparator(*p)) continue;
        if (p > begin) {
            current.Append("\\");
            current.Append(begin, (STRING_SIZE_T)(p - begin));
            // These are the attributes of the entry itself, not of a link's target. For "C:\App"
            // and "data\x.txt", first "C:\App\data" is asked, then "C:\App\data\x.txt".
            DWORD attributes = GetFileAttributesW(FILENAME::WidePath(current).Text());
            // Nothing can exist below a missing part, so the walk ends here.
            if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TRUE;
        }
        if (!*p) return FALSE;
        begin = p + 1;
    }
}

const char* TreeRefusal(const STRING& dir)
{
    STRING full = FullPath(dir);
    if (full.IsEmpty()) return "no absolute path";
    if (IsDriveRoot(full)) return "a drive root";
    if (IsShareRoot(full)) return "a share root";
    DWORD attributes = GetFileAttributesW(FILENAME::WidePath(full).Text());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return "a link";

    STRINGARRAY folders(128);
    ProtectedFolders(folders);
    for (int i = 0; i < folders.NumItems(); i++) {
        // Only the folder itself or one above a protected folder is refused here: "C:\Program
        // Files" is, "C:\Program Files\App" is not.
        if (EqualsOrHolds(full, *folders.Item(i))) {
            Logit("SETUP::TreeRefusal %s holds %s\n", full.Printable(), folders.Item(i)->Printable());
            return "a system or user folder";
        }
    }
    STRING profiles = ProfilesFolder();
    if (profiles.NotEmpty()) {
        if (EqualsOrHolds(full, profiles)) return "the profiles folder";
        // A profile's own folders lie directly in it, those of its application data one
        // level deeper ("AppData\Roaming"); any profile's, not only the current user's.
        if (EqualsOrHolds(profiles, full)) {
            STRING rest = full.Mid(profiles.Length() + 1);
            int depth = 0;
            for (int i = 0; !rest.Token(i, "\\").IsNull(); i++) depth++;
            if (depth == 1) return "a user profile";
            // Counted below "C:\Users": "Ann\Tools" has depth 2 and is refused, as is
            // "Ann\AppData\Roaming" with depth 3; "Ann\Tools\App" and "Ann\AppData\Roaming\App"
            // pass.
            if (depth == 2 || (depth == 3 && _stricmp(rest.Token(1, "\\").Printable(), "AppData") == 0))
                return "a folder of a user profile";
        }
    }
    return NULL;
}

}  // namespace SETUP
