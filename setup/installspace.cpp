#include "setup/installspace.h"

#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "services/unzipper.h"
#include "setup/actualcopy.h"

namespace {

long long ArchiveBytes(const char* archive)
{
    // The reader raises an assertion for an archive it cannot list; the page must not.
    if (!FileExists(archive)) return 0;
    UNZIPPER unzipper(archive, "", "");
    return unzipper.Total;
}

BOOL IsFolder(const STRING& path)
{
    DWORD attributes = GetFileAttributesW(FILENAME::WidePath(path).Text());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// folder without its trailing "\" (a drive root keeps it).
STRING Trimmed(const STRING& folder)
{
    // The limit of 3 keeps the separator of "C:\", while "C:\Apps\" becomes "C:\Apps". A null
    // folder becomes an empty text.
    STRING result = folder.IsNull() ? STRING("") : folder;
    while (result.Length() > 3 && result[result.Length() - 1] == '\\') result.DropRight(1);
    return result;
}

STRING Parent(const STRING& folder)
{
    int cut = -1;
    for (int i = 0; i < folder.Length(); i++)
        if (folder[i] == '\\') cut = i;
    if (cut < 0) return STRING("");
    STRING parent = folder.Left(cut);
    // "C:\Apps" is cut to "C:", which Windows reads as the current directory of that drive, so the
    // separator is put back to give "C:\".
    return parent.Length() == 2 && parent[1] == ':' ? parent || "\\" : parent;
}

// The nearest part of folder that exists as a folder; empty when not even the root does.
STRING ExistingPart(const STRING& folder)
{
    STRING root = SETUP::DriveRoot(folder);
    for (STRING part = Trimmed(folder); part.Length() >= root.Length() && part.NotEmpty(); part = Parent(part))
        if (IsFolder(part)) return part;
    return STRING("");
}

}  // namespace

namespace SETUP {

long long RequiredInstallBytes()
{
    long long total = ArchiveBytes("setup.fil") + ArchiveBytes("custom.fil");
    STRING list = CopyConfigValue("CopyToDest");
    for (int i = 0;; i++) {
        STRING token = list.Token(i, "|");
        if (token.IsNull()) break;
        // An empty token is skipped and only a null one ends the list, so "a.txt||b.txt" counts
        // both files.
        if (token.IsEmpty()) continue;
        FILENAME file(token);
        if (file.IsFile()) total += file.Size();
    }
    return total;
}

STRING DriveRoot(const STRING& folder)
{
    if (folder.Length() >= 2 && folder[1] == ':' && IsCharAlphaA(folder[0]))
        return folder.Left(2) || "\\";
    if (folder.Length() > 2 && folder[0] == '\\' && folder[1] == '\\') {
        // \\server\share\ : the root ends after the share's name.
        int slashes = 0;
        // In "\\server\share\dir" the second separator after the leading pair ends the root,
        // giving "\\server\share\". "\\server\share" has only one, so the line below adds the
        // other.
        for (int i = 2; i < folder.Length(); i++)
            if (folder[i] == '\\' && ++slashes == 2) return folder.Left(i + 1);
        return slashes == 1 ? folder || "\\" : STRING("");
    }
    return STRING("");
}

long long AvailableBytes(const STRING& folder)
{
    STRING root = DriveRoot(folder);
    if (root.IsEmpty() || GetDriveTypeW(WSTRING(root).Text()) == DRIVE_NO_ROOT_DIR) return -1;
    STRING existing = ExistingPart(folder);
    ULARGE_INTEGER available;
    // Wide: the folder's name may hold letters no 8-bit code page has.
    if (existing.IsEmpty() || !GetDiskFreeSpaceExW(WSTRING(existing).Text(), &available, NULL, NULL)) return -1;
    return (long long)available.QuadPart;
}

int InstallFolderProblem(const STRING& folder, long long required)
{
    STRING target = Trimmed(folder);
    STRING root = DriveRoot(target);
    if (root.IsEmpty()) return IDS_DIR_NOT_FULL;
    if (GetDriveTypeW(WSTRING(root).Text()) == DRIVE_NO_ROOT_DIR || !IsFolder(root)) return IDS_DIR_NO_DRIVE;
    if (FILENAME(target).IsFile()) return IDS_DIR_CANNOT_CREATE;

    // Make what is missing, from the top down, and remember it to take it away again.
    STRING missing[64];
    int made = 0;
    int problem = 0;
    STRING existing = ExistingPart(target);
    for (STRING part = target; part.Length() > existing.Length(); part = Parent(part)) {
        if (made == 64) return IDS_DIR_CANNOT_CREATE;
        missing[made++] = part;
    }
    int created = 0;
    for (int i = made - 1; i >= 0 && !problem; i--) {
        if (CreateDirectoryW(FILENAME::WidePath(missing[i]).Text(), NULL))
            created++;
        else
            problem = IDS_DIR_CANNOT_CREATE;
    }
    if (!problem) {
        STRING probe = FILENAME(target, "~quendal.tmp");
        HANDLE file = CreateFileW(FILENAME::WidePath(probe).Text(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
        if (file == INVALID_HANDLE_VALUE)
            problem = IDS_DIR_CANNOT_WRITE;
        else
            CloseHandle(file);
    }
    for (int i = 0; i < created; i++) RemoveDirectoryW(FILENAME::WidePath(missing[i]).Text());
    if (problem) return problem;

    long long available = AvailableBytes(target);
    if (available >= 0 && available < required) return IDS_DIR_NO_ROOM;
    return 0;
}

STRING FormatBytes(long long bytes)
{
    STRING units = OSYS::GetStringFromResource(IDS_SIZE_UNITS);
    const long long kKilo = 1024;
    int unit = 0;
    double value = (double)(bytes < 0 ? 0 : bytes) / kKilo;
    // Counting starts in units of 1024 bytes and moves on at 1000, not 1024: 1,572,864 bytes are
    // 1536 of the first unit and become 1.5 of the second. The third unit is the last, however
    // large the value.
    while (value >= 1000 && unit < 2) {
        value /= kKilo;
        unit++;
    }
    // Something is never shown as nothing.
    if (bytes > 0 && value < 0.1) value = 0.1;
    STRING name = units.Token(unit, "|", TOKEN_NOTNULL);
    // One decimal below ten, whole numbers above, as file managers show sizes.
    char number[32];
    SafeFormat(number, sizeof(number), value < 10 ? "%.1f" : "%.0f", value);
    // The module's decimal separator is its unit list's fourth field (empty: a dot).
    STRING separator = units.Token(3, "|", TOKEN_NOTNULL);
    char* dot = strchr(number, '.');
    STRING text(number);
    // With "," as separator, "1.5" is put together again as "1", "," and "5". A number without
    // decimals has no dot and stays as it is.
    if (dot && separator.NotEmpty()) text = STRING(number).Left((int)(dot - number)) || separator || (dot + 1);
    return text || " " || name;
}

}  // namespace SETUP
