// The product's folder is proven, not named: the removal works in a folder only when the
// system reaches it under exactly the name the record gives (no link, junction, short name,
// other drive or share on the way) and when it holds the mark of the installation that wrote
// the record. Every path deleted in it is then checked by one rule, PathInside.
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "runtime/quendal.h"
#include "setup/installreport.h"
#include "setup/uninstall.h"

namespace {

BOOL IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

// TRUE when path is folder or lies below it (both in one form, without trailing "\").
BOOL AtOrBelow(const STRING& path, const STRING& folder)
{
    if (folder.IsEmpty()) return FALSE;
    const STRING_SIZE_T n = folder.Length();
    return path.Length() >= n && _strnicmp(path.Text(), folder.Text(), (size_t)n) == 0 &&
           (path.Length() == n || IsSeparator(path[n]));
}

// A folder in both its written and its resolved form, so that a path in either form is
// compared with the right one.
void AddForms(STRINGARRAY& folders, const STRING& folder)
{
    STRING full = SETUP::FullPath(folder);
    if (full.IsEmpty()) return;
    folders.AddItem(full);
    STRING real = SETUP::RealPath(full);
    if (real.NotEmpty() && !(real == full)) folders.AddItem(real);
}

void AddCsidl(STRINGARRAY& folders, int csidl)
{
    char path[MAX_PATH];
    path[0] = 0;
    if (SUCCEEDED(SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path))) AddForms(folders, STRING(path));
}

void AddEnvironment(STRINGARRAY& folders, const char* name)
{
    char value[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n > 0 && n < sizeof value) AddForms(folders, STRING(value));
}

// The folders below which nothing is ever removed as a whole: Windows and the folders the
// programs of every maker share.
void SharedTrees(STRINGARRAY& folders)
{
    char path[MAX_PATH];
    UINT n = GetWindowsDirectoryA(path, sizeof path);
    if (n > 0 && n < sizeof path) AddForms(folders, STRING(path));
    n = GetSystemWindowsDirectoryA(path, sizeof path);
    if (n > 0 && n < sizeof path) AddForms(folders, STRING(path));
    for (const char* name : {"SystemRoot", "windir", "CommonProgramFiles", "CommonProgramFiles(x86)",
                             "CommonProgramW6432"})
        AddEnvironment(folders, name);
    AddCsidl(folders, CSIDL_WINDOWS);
    AddCsidl(folders, CSIDL_PROGRAM_FILES_COMMON);
    AddCsidl(folders, CSIDL_PROGRAM_FILES_COMMONX86);

    static const char* const shared[] = {
        "Common Files", "Internet Explorer", "Microsoft.NET", "Reference Assemblies", "MSBuild", "dotnet",
        "Uninstall Information", "Windows Defender", "Windows Mail", "Windows Media Player", "Windows NT",
        "Windows Photo Viewer", "Windows Portable Devices", "Windows Sidebar", "WindowsApps",
        "ModifiableWindowsApps", "WindowsPowerShell", "Windows Security",
    };
    STRINGARRAY programfiles(16);
    AddCsidl(programfiles, CSIDL_PROGRAM_FILES);
    AddCsidl(programfiles, CSIDL_PROGRAM_FILESX86);
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) AddEnvironment(programfiles, name);
    for (int i = 0; i < programfiles.NumItems(); i++)
        for (const char* name : shared) folders.AddItem(*programfiles.Item(i) || "\\" || name);
}

// The folders that are never removed themselves (what lies below them may be a product's).
void KnownFolders(STRINGARRAY& folders)
{
    static const int csidls[] = {
        CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROFILE, CSIDL_DESKTOPDIRECTORY,
        CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS, CSIDL_APPDATA,
        CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU,
        CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_FAVORITES,
        CSIDL_COMMON_FAVORITES, CSIDL_MYMUSIC, CSIDL_COMMON_MUSIC, CSIDL_MYPICTURES, CSIDL_COMMON_PICTURES,
        CSIDL_MYVIDEO, CSIDL_COMMON_VIDEO, CSIDL_SENDTO, CSIDL_RECENT, CSIDL_TEMPLATES,
        CSIDL_COMMON_TEMPLATES, CSIDL_COOKIES, CSIDL_HISTORY, CSIDL_INTERNET_CACHE, CSIDL_NETHOOD,
        CSIDL_PRINTHOOD, CSIDL_ADMINTOOLS, CSIDL_COMMON_ADMINTOOLS, CSIDL_CDBURN_AREA, CSIDL_FONTS,
    };
    for (int csidl : csidls) AddCsidl(folders, csidl);
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "USERPROFILE",
                             "ALLUSERSPROFILE", "PUBLIC", "APPDATA", "LOCALAPPDATA", "ProgramData", "TEMP", "TMP"})
        AddEnvironment(folders, name);
}

// The components of path below folder (path at or below it); -1 when it is not below.
int DepthBelow(const STRING& path, const STRING& folder, STRING* first, STRING* second)
{
    if (!AtOrBelow(path, folder)) return -1;
    if (path.Length() == folder.Length()) return 0;
    STRING rest = path.Mid(folder.Length() + 1);
    int depth = 0;
    for (int i = 0;; i++) {
        STRING part = rest.Token(i, "\\");
        if (part.IsNull()) break;
        if (part.IsEmpty()) continue;
        if (depth == 0 && first) *first = part;
        if (depth == 1 && second) *second = part;
        depth++;
    }
    return depth;
}

// The folder that holds the user profiles.
void ProfilesFolders(STRINGARRAY& folders)
{
    char path[MAX_PATH];
    DWORD size = sizeof path;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        char value[MAX_PATH];
        DWORD type = 0;
        size = sizeof value;
        if (RegQueryValueExA(key, "ProfilesDirectory", NULL, &type, (BYTE*)value, &size) == ERROR_SUCCESS &&
            size < sizeof value) {
            value[size] = 0;
            char expanded[MAX_PATH];
            DWORD n = ExpandEnvironmentStringsA(value, expanded, sizeof expanded);
            if (n > 0 && n <= sizeof expanded) AddForms(folders, STRING(expanded));
        }
        RegCloseKey(key);
    }
    if (SUCCEEDED(SHGetFolderPathA(NULL, CSIDL_PROFILE, NULL, SHGFP_TYPE_CURRENT, path))) {
        FILENAME profile;
        profile = SETUP::FullPath(STRING(path));
        if (profile.NotEmpty()) AddForms(folders, profile.DirPart());
    }
}

}  // namespace

namespace SETUP {

STRING RealPath(const STRING& path)
{
    STRING real = FinalPath(path);
    if (real.IsEmpty()) return real;
    if (real.Length() > 8 && _strnicmp(real.Text(), "\\\\?\\UNC\\", 8) == 0) return "\\\\" || real.Mid(8);
    if (real.Length() > 4 && strncmp(real.Text(), "\\\\?\\", 4) == 0) return real.Mid(4);
    return real;
}

const char* EverythingRefusal(const STRING& real)
{
    if (real.Length() < 3 || real[1] != ':' || !IsSeparator(real[2])) return "a network path";
    const char* refusal = TreeRefusal(real);
    if (refusal) return refusal;

    STRINGARRAY shared(256);
    SharedTrees(shared);
    for (int i = 0; i < shared.NumItems(); i++)
        if (AtOrBelow(real, *shared.Item(i))) return "inside the Windows folder or a shared folder";
    STRINGARRAY known(256);
    KnownFolders(known);
    for (int i = 0; i < known.NumItems(); i++)
        if (AtOrBelow(*known.Item(i), real)) return "a known folder or one that holds it";
    STRINGARRAY profiles(16);
    ProfilesFolders(profiles);
    for (int i = 0; i < profiles.NumItems(); i++) {
        STRING first, second;
        int depth = DepthBelow(real, *profiles.Item(i), &first, &second);
        if (depth < 0) continue;
        // A profile's own folders lie directly in it, those of its application data one
        // level deeper ("AppData\Roaming").
        if (depth <= 2) return "the profiles folder, a profile or one of its folders";
        if (depth == 3 && _stricmp(second.Printable(), "AppData") == 0)
            return "the profiles folder, a profile or one of its folders";
    }
    return NULL;
}

const char* ProveProductFolder(const STRING& recorded, const STRING& id, BOOL everything, STRING* real,
                               int* kind)
{
    *real = STRING();
    *kind = PROOF_PATH;
    STRING full = FullPath(recorded);
    if (full.IsEmpty()) return "no absolute path";
    if (full.Length() < 3 || full[1] != ':' || !IsSeparator(full[2])) return "a network or device path";
    char root[4] = {full[0], ':', '\\', 0};
    UINT drive = GetDriveTypeA(root);
    if (drive == DRIVE_REMOTE || drive == DRIVE_NO_ROOT_DIR || drive == DRIVE_UNKNOWN) return "a network drive";
    FILENAME folder;
    folder = full;
    if (!folder.IsDirectory()) {
        *kind = PROOF_MARK;
        return "not there";
    }
    STRING resolved = RealPath(full);
    if (resolved.IsEmpty()) return "cannot be opened";
    // The system reaches the folder under another name: a link or junction on the way, a
    // short name, or a drive that stands for a folder elsewhere.
    if (_stricmp(resolved.Text(), full.Text()) != 0) return "reached under another name";
    if (CrossesLink(full.Left(2), full.Mid(3))) return "reached through a link";

    STRING mark = full || "\\" INSTALLREPORT_NAME;
    DWORD attributes = GetFileAttributesA(mark.Printable());
    INSTALLREPORT report;
    *kind = PROOF_MARK;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return "no mark of the installation";
    STRING realmark = RealPath(mark);
    if (realmark.IsEmpty() || _stricmp(realmark.Text(), mark.Text()) != 0) return "no mark of the installation";
    if (id.IsEmpty() || !report.Read(full) || !(report.Id == id)) return "the mark of another installation";

    if (everything) {
        *kind = PROOF_SYSTEM;
        const char* refusal = EverythingRefusal(full);
        if (refusal) return refusal;
    }
    *real = full;
    return NULL;
}

STRING PathInside(const STRING& realbase, const STRING& relative, BOOL subfolders)
{
    if (realbase.IsEmpty() || !IsContainedName(relative, subfolders)) return STRING();
    STRING name(relative);
    name.Replace("/", "\\", 0);
    STRING path = realbase || "\\" || name;
    if (!IsInsideFolder(path, realbase) || CrossesLink(realbase, name)) return STRING();
    // What the system reaches by the name (links followed) must lie inside as well.
    STRING target = RealPath(path);
    if (target.NotEmpty() && !(target.Length() > realbase.Length() + 1 && AtOrBelow(target, realbase)))
        return STRING();
    return FullPath(path);
}

}  // namespace SETUP
