// The removal worker: undoes what the installation recorded, on its own thread, and shows
// its progress on the wizard through sent messages. Every deletion ignores failures; every
// name taken from the record is checked first, and what fails the check is logged and left.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "gui/wincontrols_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "services/firewall.h"
#include "setup/actualcopy.h"
#include "setup/setupglobals.h"
#include "setup/systemclasses.h"
#include "setup/uninstall.h"

namespace {

const char kServiceProgram[] = "service.exe";
const char kServiceTitle[] = "Quendal Service-Control";
const int kProgressSteps = 21;
const int kProgressPause = 50;

// The record's lists, read once before anything is deleted.
struct REMOVALRECORD {
    STRING Files;
    STRING Startmenu;
    STRING StartmenuFiles;
    STRING DesktopFiles;
    STRING Protect;
    STRING RootClasses;
    STRING Firewall;
};

STRING Field(const STRING& list, int index) { return list.Token(index, "|"); }

// OSYS::DeleteTree for a tree of the product's own. A file in it that leads elsewhere (a
// link to a file outside) is never handed to the system's deletion, which on some systems
// deletes the target; the rest of the tree is then deleted around it.
void DeleteOwnTree(const STRING& dir)
{
    STRINGARRAY entries;
    OSYS::ListFiles(dir, STRING("*.*"), &entries, TRUE);
    const STRING base = SETUP::FinalPath(dir);
    BOOL clean = TRUE;
    for (int i = 0; i < entries.NumItems(); i++) {
        FILENAME entry;
        entry = *entries.Item(i);
        DWORD attributes = entry.GetAttributes();
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!SETUP::ResolvesBelow(entry, base)) {
            Logit("SETUP::RemoveWorker %s leads outside %s\n", entry.Printable(), dir.Printable());
            clean = FALSE;
        }
    }
    if (clean) {
        OSYS::DeleteTree(dir, STRING("*.*"), TRUE);
        return;
    }
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < entries.NumItems(); i++) {
            FILENAME entry;
            entry = *entries.Item(i);
            DWORD attributes = entry.GetAttributes();
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            BOOL directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (pass == 0 && !directory && SETUP::ResolvesBelow(entry, base)) entry.Delete();
            if (pass == 1 && directory) entry.RemoveDir();
        }
    }
    FILENAME root;
    root = dir;
    root.RemoveDir();
}

class REMOVERUN {
public:
    REMOVERUN(HWND wizard, HWND progress, HWND page)
        : hWizard(wizard), hProgress(progress), hPage(page), Key(gRemoveKey), Option(0), ProductUsable(FALSE)
    {
        Option = gRemovalOption.IsNull() ? 0 : gRemovalOption.ToInt();
        // The record may name the directory with placeholders; it is used as it was
        // installed into.
        ProductDir = FILENAME(gUninstallPath.IsNull() ? STRING("") : gUninstallPath);
    }

    void Run();

private:
    HWND hWizard;
    HWND hProgress;
    HWND hPage;
    STRING Key;
    FILENAME ProductDir;
    STRING ProductFinal;    // ProductDir as the system resolves it
    int Option;
    BOOL ProductUsable;  // the product's directory may be worked in
    REMOVALRECORD Record;

    void ReadRecord();
    void CheckProductDir();
    void StopService();
    BOOL IsProtected(const STRING& name);
    void DeleteFiles();
    void RemoveProgramGroup();
    void RemoveDesktopShortcuts();
    void RemoveEverything();
    void RemoveDataFolder(const char* vendor);
    void RemoveFileTypes();
    void RemoveFirewallExceptions();
    void Finish();
};

void REMOVERUN::ReadRecord()
{
    REGISTRY record(HKEY_LOCAL_MACHINE, UNINSTALL_RECORDKEY, Key.Text(), REGISTRY_OPENREAD);
    Record.Files = SETUP::RecordText(record, "UninstallFiles");
    Record.Startmenu = SETUP::RecordText(record, "UninstallStartmenu");
    Record.StartmenuFiles = SETUP::RecordText(record, "UninstallStartmenuFiles");
    Record.DesktopFiles = SETUP::RecordText(record, "UninstallDesktopFiles");
    Record.Protect = SETUP::RecordText(record, "UninstallProtect");
    Record.RootClasses = SETUP::RecordText(record, "UninstallRootClasses");
    Record.Firewall = SETUP::RecordText(record, "UninstallFirewall");
    record.Close();
}

// A record that names a system folder, a user profile or a drive as the product's directory
// does not describe an installation of ours; nothing is deleted in it.
void REMOVERUN::CheckProductDir()
{
    const char* refusal = SETUP::TreeRefusal(ProductDir);
    ProductUsable = refusal == NULL;
    ProductFinal = SETUP::FinalPath(ProductDir);
    if (refusal)
        Logit("SETUP::RemoveWorker refuses the product directory %s: %s\n", ProductDir.Printable(), refusal);
}

void REMOVERUN::StopService()
{
    FILENAME program;
    program = ProductDir || "\\" || kServiceProgram;
    if (!ProductUsable || !program.Exists() || OSYS::GetWinVersion() < 1) return;
    SETUP::StartProgramExitCode(program.Text(), "/STOP", ProductDir.Text(), kServiceTitle);
    SETUP::StartProgramExitCode(program.Text(), "/UNINSTALL", ProductDir.Text(), kServiceTitle);
}

BOOL REMOVERUN::IsProtected(const STRING& name)
{
    for (int i = 0;; i++) {
        STRING entry = Field(Record.Protect, i);
        if (entry.IsNull()) return FALSE;
        if (entry.NotEmpty() && entry == name) return TRUE;
    }
}

void REMOVERUN::DeleteFiles()
{
    for (int i = 0;; i++) {
        STRING entry = Field(Record.Files, i);
        if (entry.IsNull()) break;
        if (entry.IsEmpty()) continue;
        FILENAME relative;
        relative = entry;
        FILENAME file;
        file = ProductDir || "\\" || relative;
        if (!SETUP::IsContainedName(entry, TRUE) || !SETUP::IsInsideFolder(file, ProductDir)) {
            Logit("SETUP::RemoveWorker skips the file entry %s\n", entry.Printable());
            continue;
        }
        if (SETUP::CrossesLink(ProductDir, relative) || !SETUP::ResolvesBelow(file, ProductFinal)) {
            Logit("SETUP::RemoveWorker skips %s: it lies behind a link\n", file.Printable());
            continue;
        }
        if (IsProtected(relative.NamePart())) {
            Logit("SETUP::RemoveWorker keeps the protected file %s\n", file.Printable());
            continue;
        }
        file.Delete();
    }
}

void REMOVERUN::RemoveProgramGroup()
{
    FILENAME group;
    group = Record.Startmenu.IsNull() ? STRING("") : Record.Startmenu;
    if (group.IsEmpty() || !group.IsDirectory()) return;
    STRING userprograms = OSYS::GetSystemPath(0);
    STRING commonprograms = OSYS::GetSystemPath(10);
    STRING base;
    if (userprograms.NotEmpty() && SETUP::IsInsideFolder(group, userprograms))
        base = userprograms;
    else if (commonprograms.NotEmpty() && SETUP::IsInsideFolder(group, commonprograms))
        base = commonprograms;
    STRING full = SETUP::FullPath(group);
    const char* refusal = base.IsEmpty() ? "outside the Programs folders" : SETUP::TreeRefusal(group);
    if (!refusal && SETUP::CrossesLink(SETUP::FullPath(base), full.Mid(SETUP::FullPath(base).Length() + 1)))
        refusal = "behind a link";
    if (refusal) {
        Logit("SETUP::RemoveWorker leaves the program group %s: %s\n", group.Printable(), refusal);
        return;
    }

    for (int i = 0;; i++) {
        STRING name = Field(Record.StartmenuFiles, i);
        if (name.IsNull()) break;
        if (name.IsEmpty()) continue;
        if (!SETUP::IsContainedName(name, TRUE) || SETUP::CrossesLink(full, name)) {
            Logit("SETUP::RemoveWorker skips the shortcut entry %s\n", name.Printable());
            continue;
        }
        static const char* const extensions[] = {".LNK", ".URL"};
        for (const char* extension : extensions) {
            FILENAME link;
            link = full || "\\" || name || extension;
            if (SETUP::ResolvesInside(link, full))
                link.Delete();
            else
                Logit("SETUP::RemoveWorker leaves %s: it leads outside the group\n", link.Printable());
        }
    }

    // Subfolders go only when empty; links among them are left as they are.
    STRINGARRAY entries;
    OSYS::ListFiles(full, STRING("*"), &entries, TRUE);
    for (int i = 0; i < entries.NumItems(); i++) {
        FILENAME entry;
        entry = *entries.Item(i);
        DWORD attributes = entry.GetAttributes();
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        entry.RemoveDir();
    }
    FILENAME folder;
    folder = full;
    folder.RemoveDir();
}

void REMOVERUN::RemoveDesktopShortcuts()
{
    STRING desktop = OSYS::GetSystemPath(8);
    if (desktop.IsEmpty()) return;
    for (int i = 0;; i++) {
        STRING name = Field(Record.DesktopFiles, i);
        if (name.IsNull()) break;
        if (name.IsEmpty()) continue;
        if (!SETUP::IsContainedName(name, FALSE)) {
            Logit("SETUP::RemoveWorker skips the desktop entry %s\n", name.Printable());
            continue;
        }
        FILENAME link;
        link = desktop || name || ".LNK";
        if (SETUP::ResolvesInside(link, desktop))
            link.Delete();
        else
            Logit("SETUP::RemoveWorker leaves %s: it leads outside the desktop\n", link.Printable());
    }
}

void REMOVERUN::RemoveDataFolder(const char* vendor)
{
    REGISTRY settings(HKEY_CURRENT_USER, "Software\\Quendal", Key.Text(), REGISTRY_OPENREAD);
    STRING value = SETUP::RecordText(settings, "ApplicationDataDir");
    settings.Close();
    if (value.IsEmpty()) return;
    FILENAME datadir;
    datadir = value;
    if (!datadir.IsDirectory()) return;

    static const int codes[] = {5, 13};
    for (int code : codes) {
        STRING root = OSYS::GetSystemPath(code);
        if (root.IsEmpty()) continue;
        FILENAME expected;
        expected = root || vendor || "\\" || Key;
        if (!(datadir == expected)) continue;
        STRING relative = STRING(vendor) || "\\" || Key;
        const char* refusal = SETUP::TreeRefusal(datadir);
        if (!refusal && (!SETUP::IsContainedName(relative, TRUE) || SETUP::CrossesLink(root, relative)))
            refusal = "behind a link";
        if (refusal) {
            Logit("SETUP::RemoveWorker leaves the data folder %s: %s\n", datadir.Printable(), refusal);
            return;
        }
        DeleteOwnTree(datadir);
        return;
    }
    Logit("SETUP::RemoveWorker leaves the data folder %s: not the product's own\n", datadir.Printable());
}

void REMOVERUN::RemoveEverything()
{
    if (ProductUsable) DeleteOwnTree(ProductDir);
    const char* vendor =
        Key.Length() >= 10 && _strnicmp(Key.Text(), "Postwarden", 10) == 0 ? "Orlix" : "Quendal";
    RemoveDataFolder(vendor);
    REGISTRY user(HKEY_CURRENT_USER, "Software", vendor, REGISTRY_OPENWRITE);
    user.DeleteKey(Key.Text(), FALSE);
    REGISTRY machine(HKEY_LOCAL_MACHINE, "Software", vendor, REGISTRY_OPENWRITE);
    machine.DeleteKey(Key.Text(), FALSE);
}

void REMOVERUN::RemoveFileTypes()
{
    for (int i = 0;; i++) {
        STRING entry = Field(Record.RootClasses, i);
        if (entry.IsNull()) break;
        if (entry.IsEmpty()) continue;
        if (SETUP::IsSystemOwnedClass(entry.Text())) {
            Logit("SETUP::RemoveWorker leaves the file type %s: the system owns it\n", entry.Printable());
            continue;
        }
        LONG rc = (LONG)SHDeleteKeyA(HKEY_CLASSES_ROOT, entry.Text());
        Logit("SETUP::RemoveWorker file type %s removed rc= %d\n", entry.Printable(), (int)rc);
    }
}

void REMOVERUN::RemoveFirewallExceptions()
{
    if (Record.Firewall.IsEmpty()) return;
    FIREWALL firewall;
    if (!firewall.boolUpAndRunning) return;
    for (int i = 0;; i++) {
        STRING entry = Field(Record.Firewall, i);
        if (entry.IsNull()) break;
        if (entry.IsEmpty()) continue;
        STRING program = gUninstallPath || "\\" || entry;
        firewall.RemoveApplication(program.Text());
    }
}

void REMOVERUN::Finish()
{
    for (int step = 0; step < kProgressSteps; step++) {
        SendMessageA(hProgress, PBM_SETPOS, (WPARAM)(step * 5), 0);
        OSYS::Pause(kProgressPause);
    }
    STRING done = OSYS::GetStringFromResource(IDS_REMOVAL_DONE_TITLE);
    CONTROL(hWizard, IDC_WIZARD_TITLE).SetText(done);
    SendDlgItemMessageA(hWizard, IDC_WIZARD_SUBTITLE, WM_SETTEXT, 0, (LPARAM) "");
    if (Option) {
        STRING removed = OSYS::GetStringFromResource(IDS_REMOVAL_DATA_REMOVED);
        CONTROL(hPage, IDC_REMOVE_DATA_STATUS).SetText(removed);
        ShowWindow(GetDlgItem(hPage, IDC_REMOVE_DATA_STATUS), SW_SHOW);
        ShowWindow(GetDlgItem(hPage, IDC_REMOVE_STATUS), SW_HIDE);
    }
    // Only the wizard's own thread may move the focus.
    SendMessageA(hWizard, WMU_WIZARDFOCUS, IDC_WIZARD_CANCEL, 0);
    EnableWindow(GetDlgItem(hWizard, IDC_WIZARD_BACK), TRUE);
    EnableWindow(GetDlgItem(hWizard, IDC_WIZARD_CANCEL), TRUE);
}

void REMOVERUN::Run()
{
    if (fpNewSetupHook)
        fpNewSetupHook(NEWSETUPHOOK_REMOVESTART, 0, hWizard, hProgress, NULL, (void*)(INT_PTR)Option);
    ReadRecord();
    if (fpSetupHook) fpSetupHook(SETUPHOOK_REMOVING, gUninstallPath.Text());
    if (fpNewSetupHook)
        fpNewSetupHook(NEWSETUPHOOK_REMOVINGDIR, 0, hWizard, hProgress, NULL, (void*)gUninstallPath.Text());

    CheckProductDir();
    StopService();
    if (ProductUsable) DeleteFiles();
    RemoveProgramGroup();
    RemoveDesktopShortcuts();
    if (Option) RemoveEverything();
    RemoveFileTypes();
    RemoveFirewallExceptions();

    REGISTRY records(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "Uninstall",
                     REGISTRY_OPENWRITE);
    records.DeleteKey(Key.Text(), FALSE);
    records.Close();
    OSYS::SetAutostart(Key.Text(), NULL);

    if (fpSetupHook) fpSetupHook(SETUPHOOK_REMOVED, NULL);
    if (fpNewSetupHook) fpNewSetupHook(NEWSETUPHOOK_REMOVEDONE, 0, hWizard, hProgress, NULL, NULL);
    Finish();
}

}  // namespace

namespace SETUP {

void RemoveWindows(HWND wizard, HWND progress, HWND page)
{
    Logit("SETUP::RemoveWorker starts for %s option= %s\n", gUninstallPath.Printable(),
          gRemovalOption.Printable());
    REMOVERUN run(wizard, progress, page);
    run.Run();
    Logit("SETUP::RemoveWorker ends\n");
}

unsigned __stdcall RemoveWorker(void* block)
{
    REMOVEBLOCK* removal = static_cast<REMOVEBLOCK*>(block);
    HWND wizard = removal->pWizard ? removal->pWizard->GetDialogWindow() : NULL;
    HWND page = removal->pPage ? removal->pPage->GetDialogWindow() : NULL;
    HWND progress = removal->pProgress ? removal->pProgress->Hwnd() : NULL;
    RemoveWindows(wizard, progress, page);
    return 0;
}

}  // namespace SETUP
