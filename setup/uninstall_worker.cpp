// The removal worker: undoes what the installation recorded, on its own thread, and shows
// its progress on the wizard through sent messages. Every deletion ignores failures; every
// name taken from the record is checked first, and what fails the check is logged and left.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <vector>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "gui/wincontrols_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "services/firewall.h"
#include "setup/actualcopy.h"
#include "setup/filesinuse.h"
#include "setup/install.h"
#include "setup/installreport.h"
#include "setup/outcome.h"
#include "setup/setupglobals.h"
#include "setup/systemclasses.h"
#include "setup/uninstall.h"

namespace {

const char kServiceProgram[] = "service.exe";
const char kServiceTitle[] = "Quendal Service-Control";
// The bar's share of the file deletions; the rest of the work follows them.
const int kFilesShare = 90;
// The record's mark of a removal that the next restart completes: the files it waits for.
const char kPendingValue[] = "UninstallPendingRestart";

// The record's lists, read once before anything is deleted.
struct REMOVALRECORD {
    STRING Files;
    STRING Startmenu;
    STRING StartmenuFiles;
    STRING DesktopFiles;
    STRING Protect;
    STRING RootClasses;
    STRING RootRestore;
    STRING Firewall;
    STRING Id;
};

STRING Field(const STRING& list, int index) { return list.Token(index, "|"); }

// The files that let the removal be started again (the program, its modules and the
// installation's mark) are deleted last, so that a removal cut short can be finished.
BOOL IsRestartFile(const STRING& relative)
{
    const char* name = relative.Printable();
    if (strpbrk(name, "\\/")) return FALSE;
    if (_stricmp(name, "setup.exe") == 0 || _stricmp(name, INSTALLREPORT_NAME) == 0) return TRUE;
    const size_t n = strlen(name);
    return n > 9 && _strnicmp(name, "setup", 5) == 0 && _stricmp(name + n - 4, ".dll") == 0;
}

STRING Normalised(const STRING& relative)
{
    STRING name(relative);
    name.Replace("/", "\\", 0);
    return name;
}

BOOL IsNamed(const STRINGARRAY& names, const STRING& relative)
{
    const STRING wanted = Normalised(relative);
    for (int i = 0; i < names.NumItems(); i++)
        if (_stricmp(Normalised(*names.Item(i)).Printable(), wanted.Printable()) == 0) return TRUE;
    return FALSE;
}

// TRUE when some name in pending lies below the folder relative.
BOOL HoldsPending(const STRINGARRAY& pending, const STRING& relative)
{
    const STRING folder = Normalised(relative) || "\\";
    for (int i = 0; i < pending.NumItems(); i++) {
        const STRING name = Normalised(*pending.Item(i));
        if (name.Length() > folder.Length() && _strnicmp(name.Text(), folder.Text(), (size_t)folder.Length()) == 0)
            return TRUE;
    }
    return FALSE;
}

// Hands relative below the proven folder realbase to the next restart's deletion; never
// anything the removal's one containment rule does not allow.
BOOL ScheduleAtRestart(const STRING& realbase, const STRING& relative)
{
    STRING path = SETUP::PathInside(realbase, relative);
    if (path.IsEmpty()) {
        Logit("SETUP::RemoveWorker leaves %s: it leads outside the product\n", relative.Printable());
        return FALSE;
    }
    BOOL scheduled = MoveFileExA(path.Text(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    Logit("SETUP::RemoveWorker %s is deleted at the next restart: %d\n", path.Printable(), scheduled);
    return scheduled;
}

// OSYS::DeleteTree for a tree of the product's own. A file in it that leads elsewhere (a
// link to a file outside) is never handed to the system's deletion, which on some systems
// deletes the target; the rest of the tree is then deleted around it.
// With keeprestart the program, its modules and the mark at the top of dir stay, and so does
// dir itself; the caller deletes them last. With pending (dir then is the proven product
// folder), a file held open goes at the next restart and its name is added to pending; the
// folders it keeps go after it, so that the restart empties them before removing them.
void DeleteOwnTree(const STRING& dir, BOOL keeprestart = FALSE, STRINGARRAY* pending = NULL)
{
    STRINGARRAY entries;
    OSYS::ListFiles(dir, STRING("*.*"), &entries, TRUE);
    const STRING base = SETUP::FinalPath(dir);
    BOOL clean = !keeprestart;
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
    const STRING_SIZE_T prefix = SETUP::FullPath(dir).Length() + 1;
    std::vector<STRING> kept;  // folders that wait for files deleted at the restart
    for (int pass = 0; pass < 2; pass++) {
        // Deepest entries first, so that folders are empty when their turn comes.
        for (int i = entries.NumItems() - 1; i >= 0; i--) {
            FILENAME entry;
            entry = *entries.Item(i);
            DWORD attributes = entry.GetAttributes();
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            BOOL directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            STRING full = SETUP::FullPath(entry);
            if (keeprestart && full.Length() > prefix && IsRestartFile(full.Mid(prefix))) continue;
            if (pass == 0 && !directory && SETUP::ResolvesBelow(entry, base) && !entry.Delete() && pending) {
                const DWORD error = GetLastError();
                WSTRING wide(entry);
                const STRING relative = full.Mid(prefix);
                if (entry.Exists() && (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                     SETUP::IsFileInUse(std::wstring(wide.Text() ? wide.Text() : L"", (size_t)wide.Length()))) &&
                    !IsNamed(*pending, relative) && ScheduleAtRestart(dir, relative))
                    pending->AddItem(relative);
            }
            if (pass == 1 && directory && !entry.RemoveDir() && pending && entry.IsDirectory() &&
                HoldsPending(*pending, full.Mid(prefix)))
                kept.push_back(full.Mid(prefix));
        }
    }
    // The listing does not put a folder before its subfolders; the restart must meet them
    // deepest first.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const STRING& a, const STRING& b) { return a.Length() > b.Length(); });
    for (const STRING& folder : kept) ScheduleAtRestart(dir, folder);
    if (keeprestart) return;
    FILENAME root;
    root = dir;
    root.RemoveDir();
}

class REMOVERUN {
public:
    REMOVERUN(HWND wizard, HWND progress, HWND page)
        : hWizard(wizard), hProgress(progress), hPage(page), Key(gRemoveKey), Option(0), ProductUsable(FALSE),
          Refusal(NULL), RefusalKind(0), Kept(256)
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
    const char* Refusal;  // why the product's directory was refused; NULL when proven
    int RefusalKind;
    REMOVALRECORD Record;
    INSTALLREPORT Report;
    STRINGARRAY Kept;     // changed files kept for the user, relative names
    STRING GroupFull;     // the program group, resolved; empty when there is none to remove

    void ReadRecord();
    void CheckProductDir();
    void StopService();
    BOOL IsProtected(const STRING& name);
    void DeleteFiles();
    const char* ResolveProgramGroup();
    void RemoveProgramGroup();
    void RemoveDesktopShortcuts();
    void RemoveEverything();
    void RemoveDataFolder(const char* vendor);
    void RemoveFileTypes();
    void RemoveFirewallExceptions();
    void RemoveRestartFiles();
    BOOL IsListed(const STRING& relative);
    void Finish();
    void DeleteOrSchedule(FILENAME& file, const STRING& relative);
    // Posted, as the copy's: the removal does not wait for the bar to be drawn. Without a bar
    // nothing is posted: the post would land in the queue of the thread that runs the removal.
    void SetProgress(int percent)
    {
        if (hProgress) PostMessageA(hProgress, PBM_SETPOS, (WPARAM)percent, 0);
    }
    STRINGARRAY Pending;    // files in use, deleted at the next restart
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
    Record.RootRestore = SETUP::RecordText(record, FILETYPES_RESTOREVALUE);
    Record.Firewall = SETUP::RecordText(record, "UninstallFirewall");
    Record.Id = SETUP::RecordText(record, INSTALLREPORT_IDVALUE);
    if (SETUP::RecordText(record, kPendingValue).NotEmpty())
        Logit("SETUP::RemoveWorker completes a removal that waited for a restart\n");
    record.Close();
}

// A record that names a system folder, a user profile or a drive as the product's directory
// does not describe an installation of ours; nothing is deleted in it.
void REMOVERUN::CheckProductDir()
{
    STRING real;
    Refusal = SETUP::ProveProductFolder(ProductDir, Record.Id, Option != 0, &real, &RefusalKind);
    ProductUsable = Refusal == NULL;
    if (!ProductUsable) {
        Logit("SETUP::RemoveWorker refuses the product directory %s: %s\n", ProductDir.Printable(), Refusal);
        STRING reason = "the product directory " || ProductDir || " is refused: " || Refusal;
        SETUP::SetOutcome(SETUP::OUTCOME_FAILED, reason.Printable());
        return;
    }
    const char* grouprefusal = ResolveProgramGroup();
    if (grouprefusal) {
        Refusal = grouprefusal;
        RefusalKind = SETUP::PROOF_GROUP;
        ProductUsable = FALSE;
        STRING reason = "the program group " || Record.Startmenu || " is refused: " || grouprefusal;
        SETUP::SetOutcome(SETUP::OUTCOME_FAILED, reason.Printable());
        return;
    }
    ProductDir = real;
    ProductFinal = real;
    Report.Read(real);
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

BOOL REMOVERUN::IsListed(const STRING& relative)
{
    for (int i = 0;; i++) {
        STRING entry = Field(Record.Files, i);
        if (entry.IsNull()) return FALSE;
        if (_stricmp(entry.Printable(), relative.Printable()) == 0) return TRUE;
    }
}

void REMOVERUN::DeleteFiles()
{
    // Split once: taking the n-th field anew for each file would walk the list from its
    // start every time.
    STRINGARRAY entries(Record.Files, "|");
    SETUP::PATHSINSIDE inside(ProductFinal);
    int shown = -1;
    for (int i = 0; i < entries.NumItems(); i++) {
        const STRING& entry = *entries.Item(i);
        if (entry.IsEmpty()) continue;
        FILENAME relative;
        relative = entry;
        SETUP::LISTEDENTRY listed;
        STRING path = inside.Path(entry, &listed);
        if (path.IsEmpty()) {
            Logit("SETUP::RemoveWorker skips the file entry %s: it leads outside the product\n", entry.Printable());
            continue;
        }
        const char last = entry[entry.Length() - 1];
        if (last == '/' || last == '\\') {
            // A folder entry of the archive: no file, and not the user's data by itself; the
            // folder stays, as the folders of the files do.
            Logit("SETUP::RemoveWorker leaves the folder entry %s\n", entry.Printable());
            continue;
        }
        FILENAME file;
        file = path;
        if (IsProtected(relative.NamePart())) {
            Logit("SETUP::RemoveWorker keeps the protected file %s\n", file.Printable());
            continue;
        }
        if (IsRestartFile(relative)) continue;
        if (!listed.Exists) continue;
        if (!Option) {
            // What the user changed since the installation is the user's data. Size and time
            // as installed say so without a read, which also lets a file held open go (at the
            // restart); any other file that cannot be read is kept.
            const INSTALLEDFILE* installed = Report.Find(relative);
            if (!installed || (listed.Attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                INSTALLREPORT::CheckListed(path, *installed, listed.Size, listed.Time) != INSTALLED_INTACT) {
                Logit("SETUP::RemoveWorker keeps the changed file %s\n", file.Printable());
                Kept.AddItem(relative);
                continue;
            }
        }
        DeleteOrSchedule(file, relative);
        // The bar moves in whole percents: a message per file would cost more than the file.
        const int percent = kFilesShare * (i + 1) / entries.NumItems();
        if (percent != shown) SetProgress(shown = percent);
    }
}

// A file another program holds open goes at the next restart; the removal says so and
// keeps the record until then.
void REMOVERUN::DeleteOrSchedule(FILENAME& file, const STRING& relative)
{
    if (file.Delete() || !file.Exists()) return;
    WSTRING wide(file);
    if (!SETUP::IsFileInUse(std::wstring(wide.Text() ? wide.Text() : L"", (size_t)wide.Length()))) return;
    BOOL scheduled = MoveFileExA(file.Text(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    Logit("SETUP::RemoveWorker %s is in use, deleted at the next restart: %d\n", file.Printable(), scheduled);
    if (scheduled) Pending.AddItem(relative);
}

// The group the record names, checked before anything is deleted: a record whose group lies
// outside the Programs folders or behind a link is not trusted with anything else either.
const char* REMOVERUN::ResolveProgramGroup()
{
    FILENAME group;
    group = Record.Startmenu.IsNull() ? STRING("") : Record.Startmenu;
    if (group.IsEmpty() || !group.IsDirectory()) return NULL;
    STRING userprograms = OSYS::GetSystemPath(0);
    STRING commonprograms = OSYS::GetSystemPath(10);
    STRING base;
    if (userprograms.NotEmpty() && SETUP::IsInsideFolder(group, userprograms))
        base = userprograms;
    else if (commonprograms.NotEmpty() && SETUP::IsInsideFolder(group, commonprograms))
        base = commonprograms;
    STRING full = SETUP::FullPath(group);
    const char* refusal = base.IsEmpty() ? "outside the Programs folders" : SETUP::TreeRefusal(group);
    STRING realbase = SETUP::RealPath(SETUP::FullPath(base));
    if (!refusal) {
        full = SETUP::PathInside(realbase, full.Mid(SETUP::FullPath(base).Length() + 1));
        if (full.IsEmpty()) refusal = "behind a link";
    }
    if (refusal) {
        Logit("SETUP::RemoveWorker leaves the program group %s: %s\n", group.Printable(), refusal);
        return refusal;
    }
    GroupFull = full;
    return NULL;
}

void REMOVERUN::RemoveProgramGroup()
{
    const STRING full = GroupFull;
    if (full.IsEmpty()) return;
    for (int i = 0;; i++) {
        STRING name = Field(Record.StartmenuFiles, i);
        if (name.IsNull()) break;
        if (name.IsEmpty()) continue;
        static const char* const extensions[] = {".LNK", ".URL"};
        for (const char* extension : extensions) {
            STRING path = SETUP::PathInside(full, name || extension);
            FILENAME link;
            link = path;
            if (path.NotEmpty())
                link.Delete();
            else
                Logit("SETUP::RemoveWorker leaves the shortcut entry %s: it leads outside the group\n",
                      name.Printable());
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
    if (Record.DesktopFiles.IsEmpty()) return;
    STRING desktop = OSYS::GetSystemPath(8);
    if (desktop.IsEmpty()) return;
    for (int i = 0;; i++) {
        STRING name = Field(Record.DesktopFiles, i);
        if (name.IsNull()) break;
        if (name.IsEmpty()) continue;
        STRING path = SETUP::PathInside(SETUP::RealPath(SETUP::FullPath(desktop)), name || ".LNK", FALSE);
        FILENAME link;
        link = path;
        if (path.NotEmpty())
            link.Delete();
        else
            Logit("SETUP::RemoveWorker skips the desktop entry %s: it leads outside the desktop\n", name.Printable());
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
    if (ProductUsable) DeleteOwnTree(ProductFinal, TRUE, &Pending);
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
    // Keys that existed before the installation get back what they had; only what it made
    // below them goes.
    int count = 0;
    while (!Field(Record.RootRestore, count).IsNull()) count++;
    for (int i = count - 1; i >= 0; i--) {
        STRING entry = Field(Record.RootRestore, i);
        STRING path = entry.Token(0, "*");
        STRING root = path.Token(0, "\\");
        BOOL plain = path.NotEmpty() && path.Pos("\\\\") < 0 && path[path.Length() - 1] != '\\';
        for (int part = 1; plain; part++) {
            STRING step = path.Token(part, "\\");
            if (step.IsNull()) break;
            if (step == "." || step == "..") plain = FALSE;
        }
        if (!plain || SETUP::IsSystemOwnedClass(root.Text())) {
            Logit("SETUP::RemoveWorker leaves the file type key %s\n", path.Printable());
            continue;
        }
        if (entry.Pos("*") < 0) {
            SHDeleteKeyA(HKEY_CLASSES_ROOT, path.Text());
        } else {
            REGISTRY key(HKEY_CLASSES_ROOT, "", path.Text(), REGISTRY_OPENWRITE);
            STRING old = entry.Token(1, "*", TOKEN_REST);
            if (old.IsEmpty())
                key.DeleteValue(NULL);
            else
                key.Write(NULL, old.FromHex().Text());
        }
        Logit("SETUP::RemoveWorker file type key %s put back\n", path.Printable());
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
        STRING program = ProductFinal || "\\" || entry;
        firewall.RemoveApplication(program.Text());
    }
}

// The program and its modules, then the record, then the mark: until the record is gone the
// recorded command can start the removal again and finish it.
void REMOVERUN::RemoveRestartFiles()
{
    if (Pending.NumItems() > 0) {
        // The record, the program and the mark stay, so that the removal can be started
        // again after the restart and finish without a word.
        STRING names("");
        for (int i = 0; i < Pending.NumItems(); i++) {
            if (i > 0) names.Append("|");
            names.Append(*Pending.Item(i));
        }
        REGISTRY record(HKEY_LOCAL_MACHINE, UNINSTALL_RECORDKEY, Key.Text(), REGISTRY_OPENWRITE);
        record.Write(kPendingValue, names.Text());
        return;
    }
    STRINGARRAY names;
    OSYS::ListFiles(ProductFinal, STRING("setup*.dll"), &names, FALSE);
    names.AddItem(ProductFinal || "\\setup.exe");
    for (int i = 0; i < names.NumItems(); i++) {
        FILENAME file;
        file = *names.Item(i);
        STRING path = SETUP::PathInside(ProductFinal, file.NamePart(), FALSE);
        if (path.IsEmpty() || !IsRestartFile(file.NamePart()) || !file.Exists()) continue;
        if (!Option && IsListed(file.NamePart()) == FALSE) continue;
        FILENAME target;
        target = path;
        target.Delete();
    }
    REGISTRY records(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "Uninstall",
                     REGISTRY_OPENWRITE);
    records.DeleteKey(Key.Text(), FALSE);
    records.Close();
    FILENAME mark;
    mark = ProductFinal || "\\" INSTALLREPORT_NAME;
    mark.Delete();
    if (Option) {
        FILENAME root;
        root = ProductFinal;
        root.RemoveDir();
    }
}

void REMOVERUN::Finish()
{
    SetProgress(100);
    STRING status;
    int textid = 0;
    if (Pending.NumItems() > 0) {
        STRING names("");
        for (int i = 0; i < Pending.NumItems(); i++) {
            names.Append(ProductFinal || "\\" || *Pending.Item(i));
            names.Append("\n");
        }
        textid = IDS_REMOVAL_RESTART_NEEDED;
        status = SETUP::FillPlaceholders(OSYS::GetStringFromResource(textid), "$FILES", names, "$FILES", names);
        SETUP::SetOutcome(SETUP::OUTCOME_RESTART, "files in use are deleted at the next restart");
    } else if (Refusal) {
        static const int texts[] = {IDS_REMOVAL_REFUSED_PATH, IDS_REMOVAL_REFUSED_MARK, IDS_REMOVAL_REFUSED_SYSTEM,
                                    IDS_REMOVAL_REFUSED_GROUP};
        textid = texts[RefusalKind];
        status = OSYS::GetStringFromResource(textid);
        const STRING& named = RefusalKind == SETUP::PROOF_GROUP ? Record.Startmenu : gUninstallPath;
        status.Replace("$DIR", named.Printable(), 1);
    } else if (Kept.NumItems() > 0) {
        STRING names("");
        for (int i = 0; i < Kept.NumItems(); i++) {
            if (i > 0) names.Append(", ");
            names.Append(*Kept.Item(i));
        }
        textid = IDS_REMOVAL_KEPT_CHANGED;
        status = SETUP::FillPlaceholders(OSYS::GetStringFromResource(textid), "$DIR", ProductFinal, "$FILES",
                                         names);
    } else {
        // Said once it is done: the page's own line speaks of the removal still to come.
        textid = Option ? IDS_REMOVAL_DATA_REMOVED : IDS_REMOVAL_DONE_TEXT;
        status = OSYS::GetStringFromResource(textid);
    }
    if (textid) {
        Logit("SETUP::RemoveWorker result %d: %s\n", textid, status.Printable());
        if (hPage) {
            CONTROL(hPage, IDC_REMOVE_DATA_STATUS).SetText(status);
            ShowWindow(GetDlgItem(hPage, IDC_REMOVE_DATA_STATUS), SW_SHOW);
            ShowWindow(GetDlgItem(hPage, IDC_REMOVE_STATUS), SW_HIDE);
        }
    }
    // A removal without windows has said it all in the log (and needs no window library).
    if (!hWizard) return;
    // The header's title comes last: it tells the user (and a driving test) that the page
    // is complete.
    STRING done = OSYS::GetStringFromResource(Refusal ? IDS_REMOVAL_REFUSED_TITLE : IDS_REMOVAL_DONE_TITLE);
    STRING subtitle("");
    if (!Refusal)
        subtitle = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_REMOVAL_DONE_SUBTITLE), "$PROGRAM",
                                           gRemoveAppName, "$PROGRAM", gRemoveAppName);
    CONTROL(hWizard, IDC_WIZARD_SUBTITLE).SetText(subtitle);
    CONTROL(hWizard, IDC_WIZARD_TITLE).SetText(done);
    EnableWindow(GetDlgItem(hWizard, IDC_WIZARD_BACK), TRUE);
    EnableWindow(GetDlgItem(hWizard, IDC_WIZARD_CANCEL), TRUE);
    // Only the wizard's own thread may move the focus, and only to a button that can take it.
    SendMessageA(hWizard, WMU_WIZARDFOCUS, IDC_WIZARD_CANCEL, 0);
}

void REMOVERUN::Run()
{
    if (fpNewSetupHook)
        fpNewSetupHook(NEWSETUPHOOK_REMOVESTART, 0, hWizard, hProgress, NULL, (void*)(INT_PTR)Option);
    ReadRecord();
    if (fpSetupHook) fpSetupHook(SETUPHOOK_REMOVING, gUninstallPath.Text());
    if (fpNewSetupHook)
        fpNewSetupHook(NEWSETUPHOOK_REMOVINGDIR, 0, hWizard, hProgress, NULL, (void*)gUninstallPath.Text());

    // A record whose folder is not proven is not known to be this installation's: nothing
    // it names is touched, and it stays for a removal that can be proven.
    CheckProductDir();
    if (ProductUsable) {
        StopService();
        DeleteFiles();
        RemoveProgramGroup();
        RemoveDesktopShortcuts();
        if (Option) RemoveEverything();
        RemoveFileTypes();
        RemoveFirewallExceptions();
        OSYS::SetAutostart(Key.Text(), NULL);
        RemoveRestartFiles();
    }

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
