#include "setup/actualcopy.h"
#include "setup/installreport.h"

#include <commctrl.h>
#include <limits.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/msgbox.h"
#include "gui/wincontrols_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "services/unzipper.h"
#include "setup/install.h"
#include "setup/setupdialog.h"
#include "setup/setupglobals.h"

namespace {

// The copy step is part of the installation module; its assertions name that module.
const char kAssertSource[] = "install.cpp";

const char kServiceProgram[] = "service.exe";
const char kServiceTitle[] = "Quendal Service-Control";
// A list that matches no real entry name.
const char kNoList[] = "<NULL>";

BOOL EndsWithDummy(const STRING& name)
{
    static const char kDummy[] = "dummy.tmp";
    const int n = (int)sizeof(kDummy) - 1;
    return name.Length() >= n && name.Right(n) == kDummy;
}

// cumulative * 100 / total, also for sizes where the product would not fit in 64 bits; an
// archive without bytes counts as done.
int Percent(long long cumulative, long long total)
{
    if (total <= 0)
        return 100;
    long long percent = cumulative <= LLONG_MAX / 100
                            ? cumulative * 100 / total
                            : (long long)((long double)cumulative * 100 / (long double)total);
    return percent < 0 ? 0 : percent > 100 ? 100 : (int)percent;
}

// The service control program of the target directory, when it is there and the system
// can run services at all.
BOOL ServiceAvailable(const STRING& installdir, FILENAME& program)
{
    program = FILENAME(installdir, kServiceProgram);
    return program.Exists() && OSYS::GetWinVersion() >= 1;
}

class COPYRUN {
public:
    COPYRUN(HWND wizard, HWND progress, HWND page)
        : hWizard(wizard), hProgress(progress), hPage(page), InstallDir(gInstallDir),
          Files(""), RootClasses(""), ServiceStopped(FALSE), ShownPercent(-1)
    {
    }

    void Run();

private:
    HWND hWizard;
    HWND hProgress;
    HWND hPage;
    STRING InstallDir;
    STRING Files;           // becomes "UninstallFiles"
    STRING RootClasses;     // becomes "UninstallRootClasses"
    INSTALLREPORT Report;   // what was written, for the removal and "-verify"
    BOOL ServiceStopped;
    int ShownPercent;       // last position sent to the bar, -1 before the first

    void SetStatus(int textid);
    void SetProgress(int percent);
    // SetProgress only when the bar would move: the bar lives on the wizard's thread, and a
    // sent message per entry would make the copy wait for it thousands of times.
    void MoveProgress(int percent);
    void EnableButton(int id);
    void StopService();
    void StartService();
    // FALSE when the user abandoned the copy.
    BOOL ExtractArchive(int index);
    BOOL ExtractEntry(UNZIPPER& unzipper, const STRING& name);
    void CopyLooseFiles();
    void CallHooksAfterCopy();
    void Finish(int nocopycomplete);
};

void COPYRUN::SetStatus(int textid)
{
    STRING text = OSYS::GetStringFromResource(textid);
    CONTROL(hPage, IDC_COPY_STATUS).SetText(text);
}

void COPYRUN::SetProgress(int percent)
{
    ShownPercent = percent;
    SendMessageA(hProgress, PBM_SETPOS, (WPARAM)percent, 0);
}

void COPYRUN::MoveProgress(int percent)
{
    if (percent != ShownPercent)
        SetProgress(percent);
}

void COPYRUN::EnableButton(int id)
{
    EnableWindow(GetDlgItem(hWizard, id), TRUE);
}

void COPYRUN::StopService()
{
    FILENAME program;
    if (!ServiceAvailable(InstallDir, program))
        return;
    if (SETUP::StartProgramExitCode(program.Text(), "/STOP", InstallDir.Text(), kServiceTitle) == 0) {
        ServiceStopped = TRUE;
        Logit("SETUP::ActualCopy Application Service was stopped\n");
    }
}

void COPYRUN::StartService()
{
    FILENAME program;
    if (!ServiceStopped || !ServiceAvailable(InstallDir, program))
        return;
    SETUP::StartProgramExitCode(program.Text(), "/START", InstallDir.Text(), kServiceTitle);
    Logit("SETUP::ActualCopy Application Service was restarted\n");
}

BOOL COPYRUN::ExtractEntry(UNZIPPER& unzipper, const STRING& name)
{
    int extracted = 0;
    while (!unzipper.Extract(name, InstallDir, &extracted)) {
        STRING question = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_EXTRACT_FAILED_QUESTION),
                                                  "$FILE", name, "$PROGRAM", SETUP::CopyConfigValue("AppName"));
        if (!DIDUZIVAZO::YesNoMsgBox(NULL, OSYS::GetStringFromResource(IDS_SETUP_TITLE), question)) {
            Logit("SETUP::ActualCopy copy abandoned at %s\n", name.Printable());
            return FALSE;
        }
    }
    // A file the overwrite rules kept is the user's, not this installation's.
    if (extracted && unzipper.Written.Valid)
        Report.Add(name, unzipper.Written.Size, unzipper.Written.Time, unzipper.Written.Crc);
    else if (extracted)
        Report.Add(InstallDir, name);
    return TRUE;
}

BOOL COPYRUN::ExtractArchive(int index)
{
    const BOOL product = index == 0;
    STRING archive(product ? "setup.fil" : "custom.fil");
    STRING asklist(kNoList), protectlist(kNoList);
    if (product) {
        asklist = SETUP::CopyConfigValue("AskOverwrite");
        protectlist = SETUP::CopyConfigValue("ProtectedFiles");
        if (asklist.IsNull())
            asklist = "";
        if (protectlist.IsNull())
            protectlist = "";
    }

    UNZIPPER unzipper(archive, asklist, protectlist);
    const long long total = unzipper.Total;
    Logit("SETUP::ActualCopy %s holds %d entries, %lld bytes\n", archive.Printable(),
          unzipper.Count(), total);
    // An archive that cannot be read is the maker's or the download's fault, not ours; it
    // was logged where it was read.
    if (total < 1 && unzipper.Readable())
        Assert(0, "total>0", kAssertSource, __LINE__, archive.Printable());

    STRING name;
    long long cumulative = unzipper.GetFirst(name);
    while (name.NotEmpty()) {
        if (!ExtractEntry(unzipper, name))
            return FALSE;
        if (product)
            MoveProgress(Percent(cumulative, total));
        if (!EndsWithDummy(name)) {
            if (Files.NotEmpty())
                Files.Append("|");
            Files.Append(name);
        } else {
            FILENAME(InstallDir, name).Delete();
        }
        cumulative += unzipper.GetNext(name);
    }
    return TRUE;
}

// A loose file must name a file below the current directory; anything that could reach
// outside the target directory, or the source itself, is left alone.
BOOL IsPlainRelativeName(const FILENAME& name)
{
    if (name.IsEmpty() || name.IsAbsolute() || name.Pos(":") >= 0)
        return FALSE;
    for (int i = 0;; i++) {
        STRING part = name.Token(i, "\\");
        if (part.IsNull())
            return TRUE;
        if (part == "..")
            return FALSE;
    }
}

BOOL IsSameFile(const STRING& a, const STRING& b)
{
    char fulla[MAX_PATH * 2], fullb[MAX_PATH * 2];
    DWORD na = GetFullPathNameA(a.Printable(), sizeof(fulla), fulla, NULL);
    DWORD nb = GetFullPathNameA(b.Printable(), sizeof(fullb), fullb, NULL);
    if (na == 0 || nb == 0 || na >= sizeof(fulla) || nb >= sizeof(fullb))
        return TRUE;
    return lstrcmpiA(fulla, fullb) == 0;
}

void COPYRUN::CopyLooseFiles()
{
    STRING list = SETUP::CopyConfigValue("CopyToDest");
    for (int i = 0;; i++) {
        STRING token = list.Token(i, "|");
        if (token.IsNull())
            break;
        if (token.IsEmpty())
            continue;
        FILENAME source(token);
        FILENAME dest(InstallDir, source);
        if (!IsPlainRelativeName(source) || IsSameFile(source, dest)) {
            Logit("SETUP::ActualCopy CopyToDest skips %s\n", source.Printable());
            continue;
        }
        if (dest.Exists())
            dest.SetReadOnly(FALSE);
        source.Copy(dest, TRUE);
        if (dest.Exists())
            dest.SetReadOnly(FALSE);
    }
}

void COPYRUN::CallHooksAfterCopy()
{
    if (fpSetupHook)
        fpSetupHook(SETUPHOOK_FILESCOPIED, InstallDir.Text());
    if (fpNewSetupHook)
        fpNewSetupHook(NEWSETUPHOOK_COPYDONE, 0, hWizard, hProgress, NULL, NULL);
}

// Hands the wizard back: Cancel usable again and, when configured, Next pressed.
void COPYRUN::Finish(int nocopycomplete)
{
    EnableButton(IDC_WIZARD_CANCEL);
    const int skipcomplete = SETUP::CopyConfigValue("InstallSkipCopyComplete").ToInt();
    if (nocopycomplete || skipcomplete) {
        HWND next = GetDlgItem(hWizard, IDC_WIZARD_NEXT);
        PostMessageA(hWizard, WM_COMMAND, MAKEWPARAM(IDC_WIZARD_NEXT, BN_CLICKED), (LPARAM)next);
    }
}

void COPYRUN::Run()
{
    SetStatus(IDS_COPY_RUNNING);
    if (fpNewSetupHook) {
        int type = gInstallType.IsNull() ? 0 : gInstallType.ToInt();
        fpNewSetupHook(NEWSETUPHOOK_COPYSTART, 0, hWizard, hProgress, NULL, (void*)(INT_PTR)type);
    }
    StopService();

    for (int index = 0; index < 2; index++) {
        if (index == 1 && !FileExists("custom.fil"))
            break;
        if (!ExtractArchive(index)) {
            EnableButton(IDC_WIZARD_BACK);
            Finish(0);
            return;
        }
    }

    CopyLooseFiles();
    SETUP::RegisterFileTypes(SETUP::CopyConfigValue("FileTypes"), InstallDir, RootClasses);
    SetProgress(100);

    STRING inikey = SETUP::CopyConfigValue("IniKey");
    if (inikey.NotEmpty()) {
        Report.Id = SETUP::NewInstallationId();
        if (Report.Id.IsEmpty() || !Report.Write(InstallDir))
            Report.Id = "";
        SETUP::WriteUninstallRecord(inikey, InstallDir, Files, RootClasses, Report.Id);
    }

    CallHooksAfterCopy();
    StartService();

    const int nocopycomplete = SETUP::CopyConfigValue("NoCopyComplete").ToInt();
    OSYS::Pause(500);
    EnableButton(IDC_WIZARD_NEXT);
    if (nocopycomplete == 0) {
        SetStatus(IDS_COPY_DONE);
        SendDlgItemMessageA(hWizard, IDC_WIZARD_NEXT, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        // Only the wizard's own thread may move the focus.
        SendMessageA(hWizard, WMU_WIZARDFOCUS, IDC_WIZARD_NEXT, 0);
    }
    Finish(nocopycomplete);
}

}  // namespace

namespace SETUP {

STRING CopyConfigValue(const char* key)
{
    gSetupConfig.Keys.Lock();
    gSetupConfig.Values.Lock();
    int index = gSetupConfig.IndexOf(key);
    STRING* value = index >= 0 ? gSetupConfig.Values.Item(index) : NULL;
    STRING copy = value ? *value : STRING();
    gSetupConfig.Values.Unlock();
    gSetupConfig.Keys.Unlock();
    return copy;
}

int StartProgramExitCode(const char* program, const char* args, const char* workdir,
                         const char* title)
{
    int exitcode = 1;
    if (!OSYS::StartProgram(program, args, workdir, title, STARTPROGRAM_SYNC, NULL, &exitcode))
        exitcode = 1;
    Logit("StartProgramExitCode returns %d\n", exitcode);
    return exitcode;
}

void ActualCopyWindows(HWND wizard, HWND progress, HWND page)
{
    Logit("SETUP::ActualCopy starts for %s\n", gInstallDir.Printable());
    COPYRUN run(wizard, progress, page);
    run.Run();
    Logit("SETUP::ActualCopy ends\n");
}

unsigned __stdcall ActualCopy(void* block)
{
    ACTUALCOPYBLOCK* copy = static_cast<ACTUALCOPYBLOCK*>(block);
    HWND wizard = copy->pWizard ? copy->pWizard->GetDialogWindow() : NULL;
    HWND progress = copy->pProgress ? copy->pProgress->hWnd : NULL;
    HWND page = copy->pPage ? copy->pPage->GetDialogWindow() : NULL;
    ActualCopyWindows(wizard, progress, page);
    return 0;
}

}  // namespace SETUP
