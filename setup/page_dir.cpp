// The target directory page and the copy page, which runs the copy worker while the wizard
// stays responsive.
#include <windows.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/datadialogitems.h"
#include "gui/msgbox.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/actualcopy.h"
#include "setup/install.h"
#include "setup/copydetails.h"
#include "setup/installspace.h"
#include "setup/outcome.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"
#include "setup/unattended.h"

namespace {

// Lets the user or the command line settle the target folder in gInstallDir, then runs the copy
// step, each in a form with a wizard page and a form without one. Both folder paths start from
// PresetInstallDir, complete the name with CompleteInstallDir and put it to InstallFolderProblem,
// unless the folder is preset for a device, the page is skipped or an existing installation fixes
// it. A refused folder brings the page back, or fails an unattended run through its outcome. The
// copy forms reset the details and the cancel state before any copying starts.
const int kInstallDirMax = 64;
// Anything shorter is a bare drive ("C:", "C:\").
const int kBareDriveLength = 5;

// What the installation needs; measured once per page, before the page is shown.
long long gRequiredBytes = 0;
// The folder text that the shown problem is about; typing something else takes it away.
STRING gProblemFor;

// "C:" for a drive letter, the share for a network name: how the page names a drive.
STRING DriveName(const STRING& folder)
{
    STRING root = SETUP::DriveRoot(folder);
    // Turns a root such as "C:\" into "C:"; an empty root has no character to drop and stays
    // empty.
    if (root.NotEmpty()) root.DropRight(1);
    return root;
}

STRING EditText(HWND page)
{
    // Read wide, so that a folder name outside the system code page keeps its letters.
    STRING text = CONTROL(page, IDC_DIR_EDIT).GetText();
    // The same limit as the entry item's, so the space figures are worked out for a name the page
    // can hold: of 70 typed characters the first 64 count.
    if (text.Length() > kInstallDirMax) text.Truncate(kInstallDirMax);
    return text;
}

// problem 0 hides the problem line.
void ShowProblem(HWND page, int problem, const STRING& folder)
{
    HWND line = GetDlgItem(page, IDC_DIR_PROBLEM);
    if (problem) {
        STRING text = SETUP::FillPlaceholders(OSYS::GetStringFromResource(problem), "$DRIVE", DriveName(folder),
                                              "$DIR", folder);
        WINDOW(line).SetText(text);
    }
    ShowWindow(line, problem ? SW_SHOW : SW_HIDE);
}

void ShowSpace(HWND page, const STRING& folder)
{
    STRING required = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_DIR_SPACE_REQUIRED), "$SIZE",
                                              SETUP::FormatBytes(gRequiredBytes), "$DRIVE", DriveName(folder));
    CONTROL(page, IDC_DIR_SPACE_REQUIRED).SetText(required);
    long long available = SETUP::AvailableBytes(folder);
    STRING line;
    // A negative figure means the space could not be found out. The line then names the missing
    // drive, or stays blank while the text has no drive or share yet.
    if (available >= 0)
        line = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_DIR_SPACE_AVAILABLE), "$DRIVE",
                                       DriveName(folder), "$SIZE", SETUP::FormatBytes(available));
    else if (SETUP::DriveRoot(folder).NotEmpty())
        line = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_DIR_NO_DRIVE), "$DRIVE", DriveName(folder),
                                       "$SIZE", STRING(""));
    else
        line = "";
    CONTROL(page, IDC_DIR_SPACE_AVAILABLE).SetText(line);
}

// Follows the typed or browsed folder: the figures change with its drive, and an earlier
// problem no longer applies to a new name.
LRESULT DirectoryPageHook(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_DIR_EDIT && HIWORD(wParam) == EN_CHANGE) {
        STRING text = EditText(page);
        ShowSpace(page, text);
        // Both sides are the text as typed, before completion, so a change notice that leaves the
        // refused name as it was keeps the problem line.
        if (text != gProblemFor) ShowProblem(page, 0, STRING(""));
    }
    return 0;
}

}  // namespace

namespace SETUP {

namespace {

// Nobody can choose another folder: the run fails with the page's reason.
int RefuseUnattended(const STRING& folder, int problem)
{
    DIDUZIVAZO::ErrorMsgBox(NULL, OSYS::GetStringFromResource(IDS_SETUP_TITLE),
                            FillPlaceholders(OSYS::GetStringFromResource(problem), "$DRIVE", DriveName(folder), "$DIR",
                                             folder));
    // The cancel result only ends the wizard; the process exit code is taken from the outcome, so
    // the failure has to be recorded here.
    SetOutcome(OUTCOME_FAILED, "the target directory cannot take the installation");
    return WIZARD_CANCEL;
}

}  // namespace

STRING CompleteInstallDir(const STRING& dir, const STRING& appname)
{
    STRING result = dir.IsNull() ? STRING("") : dir;
    // The backslash goes before the length is tested. "C:\" becomes "C:", which is shorter than 5
    // and grows to "C:\" plus appname; "D:\Tools\" becomes "D:\Tools" and is kept.
    if (result.Length() > 0 && result[result.Length() - 1] == '\\') result.DropRight(1);
    if (result.Length() < kBareDriveLength) {
        result.Append("\\");
        result.Append(appname);
    }
    return result;
}

// TRUE means the folder is final and no page may change it. FALSE still leaves a preset in
// gInstallDir, the command line's folder winning over the configured one. Each call assigns anew,
// so it has to come before the user's text is read.
BOOL PresetInstallDir()
{
    if (ConfigNumber("ActiveSyncInstall") != 0) {
        gInstallDir = FILENAME(gCeAppMgrPath).DirPart() || "\\" || ConfigValue("AppName");
        Logit("SETUP::InstallDirPage device installation into %s\n", gInstallDir.Printable());
        return TRUE;
    }
    // An existing installation is updated where it is.
    if (gInstallType.ToInt() > 0) return FALSE;
    STRING preset = ConfigValue("InstallDirectory");
    if (preset.NotEmpty()) gInstallDir = preset;
    if (gUnattended.Dir.NotEmpty()) gInstallDir = gUnattended.Dir;
    return FALSE;
}

namespace {

int SkipInstallDirPage()
{
    gInstallDir = CompleteInstallDir(gInstallDir, ConfigValue("AppName"));
    Logit("SETUP::InstallDirPage skipped, dir=%s\n", gInstallDir.Printable());
    return WIZARD_NEXT;
}

}  // namespace

// WIZARD_SHOWPAGE tells the caller that the folder is still open; gInstallDir then holds the
// preset, not yet completed or checked.
int InstallDirWithoutPage()
{
    if (PresetInstallDir()) return WIZARD_NEXT;
    return ConfigFlag("InstallSkipInstallDir") ? SkipInstallDirPage() : WIZARD_SHOWPAGE;
}

int InstallDirPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    STRING appname = ConfigValue("AppName");
    if (PresetInstallDir()) return WIZARD_NEXT;

    STRING browse = OSYS::GetStringFromResource(IDS_DIR_TITLE) || "|*";
    page->AddItem(new ENTRYITEM(IDC_DIR_EDIT, &gInstallDir, kInstallDirMax));
    page->AddItem(new PUSHITEM(IDC_DIR_BROWSE, &browse, PUSHITEM::BrowseCallback, 0, IDC_DIR_EDIT));

    HWND dialog = page->Hwnd();
    BOOL fixed = gInstallType.ToInt() > 0;
    if (fixed) {
        EnableWindow(GetDlgItem(dialog, IDC_DIR_EDIT), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_DIR_BROWSE), FALSE);
        CONTROL(dialog, IDC_DIR_INTRO).SetText(OSYS::GetStringFromResource(IDS_DIR_FIXED));
    }

    if (ConfigFlag("InstallSkipInstallDir")) return SkipInstallDirPage();
    // The figure and the cleared problem text must be in place before the hook is attached,
    // because the hook reads both at every change of the edit field.
    gRequiredBytes = RequiredInstallBytes();
    gProblemFor = "";
    page->HookProc = DirectoryPageHook;
    int result;
    for (;;) {
        result = wizard->RunPage();
        // Leaving by anything but Next needs no valid folder, and the folder of an existing
        // installation cannot be changed here, so neither is checked.
        if (result != WIZARD_NEXT || fixed) break;
        // Completed into a local, so that a refused name comes back on the page as the user typed
        // it and still matches gProblemFor.
        STRING folder = CompleteInstallDir(gInstallDir, appname);
        int problem = InstallFolderProblem(folder, gRequiredBytes);
        if (!problem) break;
        Logit("SETUP::InstallDirPage %s refused (%d)\n", folder.Printable(), problem);
        // Without this exit a silent run would be refused the same folder again and again.
        if (IsSilent()) {
            result = RefuseUnattended(folder, problem);
            break;
        }
        if (!dialog) break;
        gProblemFor = gInstallDir;
        ShowProblem(dialog, problem, folder);
        // For these problems the whole text is selected, so that typing replaces the refused name
        // at once.
        if (problem == IDS_DIR_NOT_FULL || problem == IDS_DIR_NO_DRIVE || problem == IDS_DIR_CANNOT_CREATE ||
            problem == IDS_DIR_CANNOT_WRITE)
            SendDlgItemMessageA(dialog, IDC_DIR_EDIT, EM_SETSEL, 0, -1);
    }
    gInstallDir = CompleteInstallDir(gInstallDir, appname);
    Logit("SETUP::InstallDirPage result=%d dir=%s\n", result, gInstallDir.Printable());
    return result;
}

// Makes the page's decision in a single pass. An existing installation counts as no problem, and
// gInstallDir gets the completed folder even when it is refused.
int ChooseInstallDirUnattended()
{
    if (InstallDirWithoutPage() == WIZARD_NEXT) return WIZARD_NEXT;
    STRING appname = ConfigValue("AppName");
    int result = WIZARD_NEXT;
    STRING folder = CompleteInstallDir(gInstallDir, appname);
    int problem = gInstallType.ToInt() > 0 ? 0 : InstallFolderProblem(folder, RequiredInstallBytes());
    if (problem) {
        Logit("SETUP::InstallDirPage %s refused (%d)\n", folder.Printable(), problem);
        result = RefuseUnattended(folder, problem);
    }
    gInstallDir = folder;
    Logit("SETUP::InstallDirPage result=%d dir=%s\n", result, gInstallDir.Printable());
    return result;
}

int CopyUnattended()
{
    CopyDetailsReset();
    ResetCopyCancel();
    ActualCopyWindows(NULL, NULL, NULL);
    // Relies on the order of OUTCOME: finished (0) and restart (1) go on, cancelled (2) and
    // everything graver stop the wizard.
    int result = GetOutcome() >= OUTCOME_CANCELLED ? WIZARD_CANCEL : WIZARD_NEXT;
    Logit("SETUP::CopyPage result=%d\n", result);
    return result;
}

int CopyPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    PROGRESSBAR progress(page->Hwnd(), IDC_COPY_PROGRESS, IDC_COPY_PROGRESS);
    wizard->DisableButtonsForWorker();
    CopyDetailsReset();
    page->AddItem(new PUSHITEM(IDC_COPY_SHOW_DETAILS, NULL, ShowCopyDetails));
    CopyDetailsAttach(page->Hwnd());
    // The worker gets the address of this block, which in turn points to the local progress bar,
    // so this function must not return while the worker still uses them.
    ACTUALCOPYBLOCK block = {wizard, &progress, page};
    // Has to come before the thread starts; a later reset could wipe out a Cancel meant for this
    // copy.
    ResetCopyCancel();
    HANDLE worker = OSYS::CreateThread(ActualCopy, &block);
    if (!worker) Logit("SETUP::CopyPage the copy thread could not be started\n");
    // Shown anew after Cancel's "go on", the step would copy once more.
    wizard->AskCancelOnPage();
    int result = wizard->RunWorkerPage(worker, TRUE, CancelCopy);
    CopyDetailsDetach(page->Hwnd());
    Logit("SETUP::CopyPage result=%d\n", result);
    return result;
}

}  // namespace SETUP
