// The hand-over between the removal started from the product's folder and its copy in the
// temporary folder, and the end of a removal that runs without a copy. The caller (a person,
// or a deployment tool that waits for the process it started) learns the result from the
// first process, so that one waits for the copy's report. The first process's own program
// file and language module lie in the product's folder and cannot be deleted while it runs:
// the copy deletes them once it has ended, and a removal without a copy moves them aside.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"
#include "setup/uninstall.h"

namespace {

// How long the copy waits for the first process to end after its report.
const DWORD kStarterEndWait = 15000;

// Filled in the copy from "-handover": where the report goes and the process it goes to.
HANDLE gReportPipe = NULL;
HANDLE gStarter = NULL;

// The check of the product's folder that ReportToStarter needs, made on a thread of its own
// while the removal runs: it asks the system for every known folder, which under Wine costs
// more than the rest of the copy's end.
struct FOLDERCHECK {
    STRING Dir;
    const char* Refusal = NULL;
    HANDLE Thread = NULL;
};
FOLDERCHECK gFolderCheck;

unsigned __stdcall CheckFolder(void*)
{
    gFolderCheck.Refusal = SETUP::TreeRefusal(gFolderCheck.Dir);
    return 0;
}

// TreeRefusal of dir, from the early check when it was made for dir. A link put in the
// folder's place since then is refused all the same.
const char* StarterFolderRefusal(const STRING& dir)
{
    const char* refusal = NULL;
    if (gFolderCheck.Thread && gFolderCheck.Dir == dir && OSYS::WaitThread(gFolderCheck.Thread, -1)) {
        gFolderCheck.Thread = NULL;
        refusal = gFolderCheck.Refusal;
    } else {
        refusal = SETUP::TreeRefusal(dir);
    }
    STRING full = SETUP::FullPath(dir);
    DWORD attributes = full.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(FILENAME::WidePath(full).Text());
    if (!refusal && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        refusal = "a link";
    return refusal;
}

// The record's "UninstallFiles" as a list that ListsFile searches.
STRING FileList(const STRING& recordedfiles)
{
    STRING listed = "|" || recordedfiles || "|";
    listed.ToUpper();
    return listed;
}

BOOL ListsFile(const STRING& listed, const STRING& name)
{
    STRING wanted = "|" || name || "|";
    wanted.ToUpper();
    return listed.Pos(wanted.Text()) >= 0;
}

}  // namespace

namespace SETUP {

BOOL RunRemovalCopy(const STRING& program, const STRING& arguments, const STRING& folder, int* exitcode)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE readend = NULL, writeend = NULL, self = NULL;
    if (!CreatePipe(&readend, &writeend, &inherit, 0)) return FALSE;
    SetHandleInformation(readend, HANDLE_FLAG_INHERIT, 0);
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE,
                         0)) {
        CloseHandle(readend);
        CloseHandle(writeend);
        return FALSE;
    }
    char handover[64];
    snprintf(handover, sizeof handover, " -handover %lx,%lx", (unsigned long)(ULONG_PTR)writeend,
             (unsigned long)(ULONG_PTR)self);
    STRING line = "\"" || program || "\" " || arguments || handover;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    line.EnsureBuffer();
    BOOL started = CreateProcessA(NULL, line.CharPtr(0), NULL, NULL, TRUE, 0, NULL, folder.Text(), &startup, &process);
    Logit("SETUP::RunRemovalCopy %s: %d\n", line.Printable(), started);
    // Only the copy holds the pipe's writing end now: a copy that ends without reporting
    // breaks the pipe.
    CloseHandle(writeend);
    CloseHandle(self);
    if (!started) {
        CloseHandle(readend);
        return FALSE;
    }
    CloseHandle(process.hThread);
    DWORD code = 0, got = 0;
    BOOL reported = ReadFile(readend, &code, sizeof code, &got, NULL) && got == sizeof code;
    CloseHandle(readend);
    if (!reported) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hProcess);
    *exitcode = (int)code;
    Logit("SETUP::RunRemovalCopy reported= %d exit code %d\n", reported, *exitcode);
    return TRUE;
}

void TakeHandover()
{
    STRING value = GetArgValue("HANDOVER", 0);
    if (value.IsEmpty()) return;
    char* end = NULL;
    unsigned long pipe = strtoul(value.Text(), &end, 16);
    if (!end || *end != ',') return;
    unsigned long starter = strtoul(end + 1, &end, 16);
    if (!pipe || !starter || *end) return;
    gReportPipe = (HANDLE)(ULONG_PTR)pipe;
    gStarter = (HANDLE)(ULONG_PTR)starter;
    Logit("SETUP::TakeHandover pipe= %p starter= %p\n", gReportPipe, gStarter);
}

void CheckStarterFolderEarly(const STRING& productdir)
{
    if (!gReportPipe || productdir.IsEmpty() || gFolderCheck.Thread) return;
    gFolderCheck.Dir = productdir;
    gFolderCheck.Thread = OSYS::CreateThread(CheckFolder, NULL);
}

BOOL OwnFilesCanMoveAside(const STRING& productdir, const STRING& temp)
{
    STRING product = SETUP::FullPath(productdir);
    STRING fulltemp = SETUP::FullPath(temp);
    if (product.IsEmpty() || fulltemp.IsEmpty()) return FALSE;
    // Moved within one volume, a file keeps its data where it is: a running program can be.
    WCHAR productvolume[MAX_PATH] = L"", tempvolume[MAX_PATH] = L"";
    if (!GetVolumePathNameW(FILENAME::WidePath(product).Text(), productvolume, MAX_PATH) ||
        !GetVolumePathNameW(FILENAME::WidePath(fulltemp).Text(), tempvolume, MAX_PATH))
        return FALSE;
    return _wcsicmp(productvolume, tempvolume) == 0;
}

void MoveOwnFilesAside(const STRING& temp, const STRING& productdir, const STRING& recordedfiles, BOOL removed)
{
    // The worker proved the folder before it removed anything, and the record went only
    // then; the folder is still to be reached under its own name, as the worker reached it.
    if (!removed || productdir.IsEmpty()) return;
    const STRING full = SETUP::FullPath(productdir);
    const STRING real = SETUP::RealPath(full);
    if (full.IsEmpty() || real.IsEmpty() || _stricmp(real.Text(), full.Text()) != 0) {
        Logit("SETUP::MoveOwnFilesAside %s is not reached under its own name\n", productdir.Printable());
        return;
    }
    // What is left of the program's own files in the product's folder is what this process
    // holds: the program file and the language module it runs with.
    STRINGARRAY names;
    OSYS::ListFiles(real, STRING("setup*.dll"), &names, FALSE);
    names.AddItem(FILENAME(real, "setup.exe"));
    const STRING listed = FileList(recordedfiles);
    HANDLE guard = NULL;
    STRING folder;
    for (int i = 0; i < names.NumItems(); i++) {
        FILENAME listedname;
        listedname = *names.Item(i);
        STRING name = listedname.NamePart();
        FILENAME own;
        own = SETUP::PathInside(real, name, FALSE);
        if (own.IsEmpty() || !ListsFile(listed, name) || !own.Exists()) continue;
        if (folder.IsEmpty()) {
            folder = SETUP::MakePrivateFolder(temp, &guard);
            if (folder.IsEmpty()) break;
        }
        FILENAME aside(folder, name);
        BOOL moved = MoveFileExW(FILENAME::WidePath(own).Text(), FILENAME::WidePath(aside).Text(), 0);
        Logit("SETUP::MoveOwnFilesAside %s to %s: %d\n", own.Printable(), aside.Printable(), moved);
    }
    if (folder.NotEmpty()) SETUP::ScheduleFolderDeletion(folder);
    // The guard stays with this process: the folder is in use until it ends.
    (void)guard;
    // A process's current folder cannot be removed.
    SetCurrentDirectoryW(FILENAME::WidePath(SETUP::FullPath(temp)).Text());
    BOOL gone = RemoveDirectoryW(FILENAME::WidePath(real).Text());
    Logit("SETUP::MoveOwnFilesAside %s removed= %d\n", real.Printable(), gone);
}

void ReportToStarter(int exitcode, const STRING& productdir, const STRING& recordedfiles, BOOL removed)
{
    if (!gReportPipe) return;
    DWORD code = (DWORD)exitcode, written = 0;
    WriteFile(gReportPipe, &code, sizeof code, &written, NULL);
    CloseHandle(gReportPipe);
    gReportPipe = NULL;
    DWORD rc = gStarter ? WaitForSingleObject(gStarter, kStarterEndWait) : WAIT_FAILED;
    if (gStarter) CloseHandle(gStarter);
    gStarter = NULL;
    Logit("SETUP::ReportToStarter exit code %d, starter ended= %d\n", exitcode, rc == WAIT_OBJECT_0);
    if (!removed || rc != WAIT_OBJECT_0 || productdir.IsEmpty() || StarterFolderRefusal(productdir)) return;

    // The starter's files are the ones this copy was made from: the same names in the
    // product's folder, deleted only when the record listed them.
    STRINGARRAY names;
    OSYS::ListFiles(FILENAME("<self>").DirPart(), STRING("*"), &names, FALSE);
    const STRING listed = FileList(recordedfiles);
    for (int i = 0; i < names.NumItems(); i++) {
        FILENAME own;
        own = *names.Item(i);
        STRING name = own.NamePart();
        if (!ListsFile(listed, name)) continue;
        FILENAME leftover(productdir, name);
        if (leftover.Exists()) Logit("SETUP::ReportToStarter %s deleted= %d\n", leftover.Printable(), leftover.Delete());
    }
    BOOL gone = RemoveDirectoryA(productdir.Text());
    Logit("SETUP::ReportToStarter %s removed= %d\n", productdir.Printable(), gone);
}

}  // namespace SETUP
