// The product's folder is proven, not named: the removal works in a folder only when the
// system reaches it under exactly the name the record gives (no link, junction, short name,
// other drive or share on the way) and when it holds the mark of the installation that wrote
// the record. Every path deleted in it is then checked by one rule, PathInside.
#include <windows.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "base/unicode.h"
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

void AddFolder(STRINGARRAY& folders, const char* path)
{
    STRING full = SETUP::FullPath(STRING(path));
    if (full.NotEmpty()) folders.AddItem(full);
}

// The folders below which nothing is ever removed as a whole: Windows and the folders that
// the programs of every maker share.
void SharedTrees(STRINGARRAY& folders)
{
    char path[MAX_PATH];
    UINT n = GetWindowsDirectoryA(path, sizeof path);
    if (n > 0 && n < sizeof path) AddFolder(folders, path);
    n = GetSystemWindowsDirectoryA(path, sizeof path);
    if (n > 0 && n < sizeof path) AddFolder(folders, path);
    static const char* const variables[] = {"SystemRoot", "windir", "CommonProgramFiles", "CommonProgramFiles(x86)",
                                            "CommonProgramW6432", "ProgramFiles", "ProgramFiles(x86)",
                                            "ProgramW6432"};
    static const char* const shared[] = {
        "Common Files", "Internet Explorer", "Microsoft.NET", "Reference Assemblies", "MSBuild", "dotnet",
        "Uninstall Information", "Windows Defender", "Windows Mail", "Windows Media Player", "Windows NT",
        "Windows Photo Viewer", "Windows Portable Devices", "Windows Sidebar", "WindowsApps",
        "ModifiableWindowsApps", "WindowsPowerShell", "Windows Security",
    };
    for (int v = 0; v < (int)(sizeof variables / sizeof variables[0]); v++) {
        char value[MAX_PATH];
        DWORD length = GetEnvironmentVariableA(variables[v], value, sizeof value);
        if (length == 0 || length >= sizeof value) continue;
        // The Program Files folders themselves are refused as wholes elsewhere; here their
        // shared subfolders.
        if (v < 5) {
            AddFolder(folders, value);
            continue;
        }
        for (const char* name : shared) {
            char sub[MAX_PATH * 2];
            if (SafeFormat(sub, sizeof sub, "%s\\%s", value, name) > 0) AddFolder(folders, sub);
        }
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
    STRING base = UNICODE::InCodePage(realbase, target.CodePage);
    if (target.NotEmpty() && !(target.Length() > base.Length() + 1 && AtOrBelow(target, base)))
        return STRING();
    return FullPath(path);
}

// The entry of path from its folder's listing, which the first name asked for in that folder
// makes, or from a look-up of its own; NULL when there is no such entry.
const LISTEDENTRY* PATHSINSIDE::Take(const WSTRING& path, LISTEDENTRY* listed)
{
    const wchar_t* text = path.Text();
    const wchar_t* slash = text ? wcsrchr(text, L'\\') : NULL;
    if (!slash || !slash[1]) return NULL;
    const std::wstring folder(text, (size_t)(slash - text + 1));
    const std::wstring pattern = folder + L"*";
    if (Listings.emplace(pattern, LISTEDENTRY()).second) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW(pattern.c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                LISTEDENTRY entry;
                entry.Exists = TRUE;
                entry.Attributes = data.dwFileAttributes;
                entry.Size = (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
                entry.Time = (unsigned long long)data.ftLastWriteTime.dwHighDateTime << 32 |
                             data.ftLastWriteTime.dwLowDateTime;
                Listings.emplace(folder + data.cFileName, entry);
            } while (FindNextFileW(search, &data));
            FindClose(search);
        }
    }
    auto entry = Listings.find(text);
    if (entry == Listings.end() || !entry->second.Exists) {
        // Not listed (gone, or named in another spelling than on disk): asked for by itself.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(text, GetFileExInfoStandard, &data)) return NULL;
        listed->Exists = TRUE;
        listed->Attributes = data.dwFileAttributes;
        listed->Size = (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
        listed->Time = (unsigned long long)data.ftLastWriteTime.dwHighDateTime << 32 | data.ftLastWriteTime.dwLowDateTime;
        return listed;
    }
    *listed = entry->second;
    Listings.erase(entry);
    return listed;
}

STRING PATHSINSIDE::Path(const STRING& relative, LISTEDENTRY* listed)
{
    if (listed) *listed = LISTEDENTRY();
    if (Base.IsEmpty() || !IsContainedName(relative, TRUE)) return STRING();
    STRING name(relative);
    name.Replace("/", "\\", 0);
    int cut = -1;
    for (int i = (int)name.Length() - 1; i >= 0; i--) {
        if (name[i] == '\\') {
            cut = i;
            break;
        }
    }
    if (cut <= 0) {
        STRING path = PathInside(Base, relative);
        if (listed && path.NotEmpty()) Take(FILENAME::WidePath(path), listed);
        return path;
    }
    STRING parent = name.Left((STRING_SIZE_T)cut);
    std::string key = std::to_string(parent.CodePage) + ":" + parent.Printable();
    auto known = Folders.find(key);
    if (known == Folders.end()) known = Folders.emplace(key, PathInside(Base, parent)).first;
    if (known->second.IsEmpty()) return STRING();
    STRING path = known->second || "\\" || name.Mid((STRING_SIZE_T)cut + 1);
    if (!IsInsideFolder(path, Base)) return STRING();
    path = FullPath(path);
    if (path.IsEmpty()) return STRING();
    // The name's last part joined to a proven folder: it can lead elsewhere only by being a
    // link itself, which its folder's listing tells as well as a look-up of its own.
    const WSTRING wide = FILENAME::WidePath(path);
    DWORD attributes = !listed                ? GetFileAttributesW(wide.Text())
                       : Take(wide, listed) ? listed->Attributes
                                            : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (listed) *listed = LISTEDENTRY();
        return STRING();
    }
    return path;
}

}  // namespace SETUP
