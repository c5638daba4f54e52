// The private folder in the temporary directory from which the removal continues. The
// temporary directory is shared with whatever else runs under the user's account, so the
// copy gets a folder of its own that nobody else can have prepared or can write into: a
// program that loads libraries from its own folder must never start where another user could
// have planted one.
#include <windows.h>
#include <sddl.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "runtime/quendal.h"
#include "setup/uninstall.h"

// The system's random generator (RtlGenRandom), declared here: its header's own STRING type
// would collide with ours.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

const int kNameAttempts = 8;

// The security identifier of the process's user as text ("S-1-5-21-..."); null on failure.
STRING CurrentUserSid()
{
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return STRING();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, NULL, 0, &size);
    STRING result;
    BINARY buffer;
    if (size > 0 && buffer.Make((STRING_SIZE_T)size, NULL) &&
        GetTokenInformation(token, TokenUser, buffer.Buffer, size, &size)) {
        char* text = NULL;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.Buffer)->User.Sid, &text)) {
            result = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return result;
}

// Eight random bytes from the system's generator as sixteen hexadecimal digits. Asked
// directly: a cryptographic provider would be loaded (and cost a removal's start more than
// the rest of the hand-over) only to pass the request on to the same generator.
STRING RandomName()
{
    BYTE bytes[8];
    if (!SystemFunction036(bytes, sizeof bytes)) return STRING();
    return STRING((const char*)bytes, (STRING_SIZE_T)sizeof bytes, STRING_DEFAULT_CODEPAGE).ToHex();
}

// A security descriptor built from SDDL text, released with the object.
class SECURITYDESCRIPTOR {
public:
    explicit SECURITYDESCRIPTOR(const STRING& sddl) : Descriptor(NULL)
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.Printable(), SDDL_REVISION_1,
                                                                  &Descriptor, NULL))
            Descriptor = NULL;
    }
    ~SECURITYDESCRIPTOR()
    {
        if (Descriptor) LocalFree(Descriptor);
    }
    SECURITYDESCRIPTOR(const SECURITYDESCRIPTOR&) = delete;
    SECURITYDESCRIPTOR& operator=(const SECURITYDESCRIPTOR&) = delete;

    PSECURITY_DESCRIPTOR Descriptor;
};

}  // namespace

namespace SETUP {

STRING CopyGuardName(const STRING& folder)
{
    FILENAME name;
    name = folder;
    return "Quendal_RemoveCopy_" || STRING(name.NamePart()).Mid((int)sizeof(UNINSTALL_COPYPREFIX) - 1);
}

STRING MakePrivateFolder(const STRING& temp, HANDLE* guard)
{
    *guard = NULL;
    STRING sid = CurrentUserSid();
    if (temp.IsEmpty() || sid.IsEmpty()) {
        Logit("SETUP::MakePrivateFolder no temporary folder or user (%s, %s)\n", temp.Printable(),
              sid.Printable());
        return STRING();
    }
    // Protected: nothing is inherited from the temporary directory.
    SECURITYDESCRIPTOR security("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" || sid || ")");
    if (!security.Descriptor) {
        Logit("SETUP::MakePrivateFolder no security descriptor: %s\n",
              OSYS::GetLastErrorString().Printable());
        return STRING();
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.Descriptor, FALSE};
    for (int attempt = 0; attempt < kNameAttempts; attempt++) {
        STRING name = RandomName();
        if (name.IsEmpty()) break;
        FILENAME folder;
        folder = temp || "\\" || UNINSTALL_COPYPREFIX || name;
        // The guard exists before the folder does, so that no clean-up can take the folder
        // for one a killed copy left.
        *guard = CreateMutexA(NULL, FALSE, CopyGuardName(folder).Printable());
        if (!*guard) break;
        // A folder that exists already is never used: someone else may own it.
        if (CreateDirectoryA(folder.Text(), &attributes)) {
            Logit("SETUP::MakePrivateFolder %s\n", folder.Printable());
            return folder;
        }
        DWORD error = GetLastError();
        CloseHandle(*guard);
        *guard = NULL;
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    Logit("SETUP::MakePrivateFolder failed in %s: %s\n", temp.Printable(),
          OSYS::GetLastErrorString().Printable());
    return STRING();
}

BOOL IsPrivateFolder(const STRING& dir, const STRING& temp)
{
    STRING full = FullPath(dir);
    STRING fulltemp = FullPath(temp);
    if (full.IsEmpty() || fulltemp.IsEmpty()) return FALSE;
    FILENAME folder;
    folder = full;
    const int n = (int)sizeof(UNINSTALL_COPYPREFIX) - 1;
    STRING name = folder.NamePart();
    return FullPath(folder.DirPart()) == fulltemp && name.Length() > n &&
           _strnicmp(name.Text(), UNINSTALL_COPYPREFIX, (size_t)n) == 0;
}

void DeleteStaleCopies(const STRING& temp)
{
    if (temp.IsEmpty()) return;
    STRINGARRAY folders;
    WIN32_FIND_DATAA found;
    STRING pattern = temp || "\\" UNINSTALL_COPYPREFIX "*";
    HANDLE search = FindFirstFileA(pattern.Printable(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.AddItem(temp || "\\" || found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (int i = 0; i < folders.NumItems(); i++) {
        const STRING& folder = *folders.Item(i);
        DWORD attributes = GetFileAttributesA(folder.Printable());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsPrivateFolder(folder, temp))
            continue;
        HANDLE guard = OpenMutexA(SYNCHRONIZE, FALSE, CopyGuardName(folder).Printable());
        if (guard) {
            CloseHandle(guard);
            continue;
        }
        // The copy holds only files; nothing below it is followed.
        STRINGARRAY files;
        OSYS::ListFiles(folder, STRING("*"), &files, FALSE);
        for (int f = 0; f < files.NumItems(); f++) {
            DWORD kind = GetFileAttributesA(files.Item(f)->Printable());
            if (kind != INVALID_FILE_ATTRIBUTES && !(kind & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
                SetFileAttributesA(files.Item(f)->Printable(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(files.Item(f)->Printable());
            }
        }
        BOOL removed = RemoveDirectoryA(folder.Printable());
        Logit("SETUP::DeleteStaleCopies %s removed= %d\n", folder.Printable(), removed);
    }
}

int ScheduleFolderDeletion(const STRING& dir)
{
    STRINGARRAY files;
    OSYS::ListFiles(dir, STRING("*"), &files, FALSE);
    int scheduled = 0;
    for (int i = 0; i < files.NumItems(); i++) {
        const STRING& file = *files.Item(i);
        BOOL ok = MoveFileExA(file.Text(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
        Logit("SETUP::ScheduleFolderDeletion %s ok= %d\n", file.Printable(), ok);
        scheduled += ok ? 1 : 0;
    }
    // Deleted after its files: the system works through the list in order.
    BOOL ok = MoveFileExA(dir.Text(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    Logit("SETUP::ScheduleFolderDeletion %s ok= %d\n", dir.Printable(), ok);
    return scheduled + (ok ? 1 : 0);
}

}  // namespace SETUP
