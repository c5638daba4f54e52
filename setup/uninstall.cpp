// The removal mode: from the start in the product's directory over the private copy in the
// temporary directory to the removal wizard.
#include "setup/uninstall.h"

#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "gui/msgbox.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"
#include "setup/install.h"
#include "setup/journal.h"
#include "setup/outcome.h"
#include "setup/setupglobals.h"
#include "setup/singleinstance.h"
#include "setup/unattended.h"

STRING gRemoveKey;
STRING gUninstallPath;
STRING gRemoveAppName;
STRING gRemovalOption;

namespace {

// How long the copy in the temporary directory waits for the first process to let go of the
// removal's mutex; the first process ends right after starting the copy.
const DWORD kHandOverWait = 15000;
const char kMissingTitle[] = "Quendal Uninstall";
const char kMissingText[] = "Files missing or this software has already been uninstalled!";
const char kLocalTitle[] = "Uninst";
const char kLocalText[] = "Cannot copy to temp directory. Local uninstall.";

STRING Text(int id) { return OSYS::GetStringFromResource(id); }

void ReadRecordNames()
{
    gUninstallPath = STRING();
    gRemoveAppName = gRemoveKey;
    if (gRemoveKey.IsEmpty()) return;
    // Only read: a removal that finds nothing must not leave an empty record behind.
    REGISTRY record(HKEY_LOCAL_MACHINE, UNINSTALL_RECORDKEY, gRemoveKey.Text(), REGISTRY_OPENREAD);
    gUninstallPath = SETUP::RecordText(record, "UninstallPath");
    STRING appname = SETUP::RecordText(record, "AppName");
    if (appname.NotEmpty()) gRemoveAppName = appname;
    Logit("SETUP::Uninstall key= %s path= %s name= %s\n", gRemoveKey.Printable(), gUninstallPath.Printable(),
          gRemoveAppName.Printable());
}

// A kernel object handle closed with the owner.
class OWNEDHANDLE {
public:
    explicit OWNEDHANDLE(HANDLE handle = NULL) : Handle(handle) {}
    ~OWNEDHANDLE()
    {
        if (Handle) CloseHandle(Handle);
    }
    OWNEDHANDLE(const OWNEDHANDLE&) = delete;
    OWNEDHANDLE& operator=(const OWNEDHANDLE&) = delete;

    HANDLE Handle;
};

STRING ReadyEventName(const STRING& folder) { return SETUP::CopyGuardName(folder) || "_Ready"; }

STRING TempDirectory()
{
    char value[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA("TEMP", value, sizeof value);
    return n > 0 && n < sizeof value ? STRING(value) : STRING();
}

// The switches of the run that the copy in the temporary folder carries on.
STRING CopySwitches()
{
    const SETUP::UNATTENDED& u = SETUP::gUnattended;
    STRING switches("");
    if (u.Mode == SETUP::RUNMODE_SILENT) switches.Append(" /SILENT");
    if (u.Mode == SETUP::RUNMODE_VERYSILENT) switches.Append(" /VERYSILENT");
    if (u.SuppressMsgBoxes) switches.Append(" /SUPPRESSMSGBOXES");
    if (u.RemoveAll) switches.Append(" /REMOVEALL");
    // The copy appends to this process's log, which lets go of the file meanwhile.
    STRING log = LogFileName();
    if (u.Log && log.NotEmpty()) switches.Append(" \"/LOG=" || log || "\"");
    return switches;
}

// Copies the program and the language modules of the product's directory into a private
// folder in temp, runs the copy there and waits for its end, so that whoever started this
// process learns the result from it. TRUE when the copy ran; *exitcode is then its exit
// code. On FALSE nothing of the private folder is left.
BOOL StartFromTemp(const STRING& program, const STRING& temp, PRODUCTMUTEX& mutex, int* exitcode)
{
    STRINGARRAY files;
    int modules = OSYS::ListFiles(gUninstallPath, STRING("setup*.dll"), &files, FALSE);
    FILENAME tempdir;
    tempdir = temp;
    if (temp.IsEmpty() || !tempdir.IsDirectory() || modules < 2) {
        Logit("SETUP::Uninstall no copy: temp= %s modules= %d\n", temp.Printable(), modules);
        return FALSE;
    }
    HANDLE guard = NULL;
    STRING folder = SETUP::MakePrivateFolder(temp, &guard);
    if (folder.IsEmpty()) return FALSE;
    OWNEDHANDLE heldguard(guard);
    OWNEDHANDLE ready(CreateEventA(NULL, TRUE, FALSE, ReadyEventName(folder).Printable()));

    FILENAME self;
    self = program;
    files.InsertItem(0, self);
    BOOL copied = TRUE;
    for (int i = 0; i < files.NumItems() && copied; i++) {
        FILENAME source;
        source = *files.Item(i);
        FILENAME target;
        target = folder || "\\" || source.NamePart();
        copied = CopyFileW(FILENAME::WidePath(source).Text(), FILENAME::WidePath(target).Text(), FALSE);
        Logit("SETUP::Uninstall copy %s to %s ok= %d\n", source.Printable(), target.Printable(), copied);
    }

    BOOL started = FALSE;
    if (copied) {
        FILENAME copy;
        copy = folder || "\\" || self.NamePart();
        // The copy speaks the language this process chose, from the record or "-LANG".
        static const char* const kLanguages[] = {"GER", "ENGL", "FRENCH", "HUNGARIAN"};
        const char* language = gLocale == 7 ? kLanguages[0] : gLocale == 12 ? kLanguages[2]
                               : gLocale == 14 ? kLanguages[3] : kLanguages[1];
        STRING arguments = "-remove \"" || gRemoveKey || "\" -final -LANG " || language || CopySwitches();
        // The copy takes the mutex over; this process keeps it in existence until it ends,
        // so that a removal started meanwhile still finds it.
        mutex.Release();
        STRING log = LogFileName();
        BOOL handlog = SETUP::gUnattended.Log && log.NotEmpty();
        if (handlog) LogitOption("/LOGITCLOSE");
        started = SETUP::RunRemovalCopy(copy, arguments, folder, exitcode);
        if (handlog) LogitOption(("/LOGITKEEP:" || log).Printable());
        Logit("SETUP::Uninstall ran %s %s: %d, exit code %d\n", copy.Printable(), arguments.Printable(), started,
              *exitcode);
        if (!started) mutex.Take(0);
        // The folder stays guarded until the copy guards it itself.
        if (started && ready.Handle) WaitForSingleObject(ready.Handle, kHandOverWait);
    }
    if (!started) OSYS::DeleteTree(folder, STRING("*"), FALSE);
    return started;
}

void BindProductHook()
{
    PRODUCTHOOK hook = PRODUCTHOOK_NONE;
    if (_stricmp(gRemoveKey.Printable(), "VEX5") == 0) hook = PRODUCTHOOK_VERSION5;
    if (_stricmp(gRemoveKey.Printable(), "VEX6") == 0) hook = PRODUCTHOOK_VERSION6;
    // A hook module without the extended hook gets no built-in one either.
    if (hook == PRODUCTHOOK_NONE || !fpNewSetupHook) return;
    PFNNEWSETUPHOOK function = SETUP::ProductHookFunction(hook);
    Logit("SETUP::Uninstall product hook %d built in= %d\n", (int)hook, function != NULL);
    if (function) fpNewSetupHook = function;
}

// A very silent removal without a product hook shows nothing and hands no window to
// anyone.
BOOL RunsWithoutWizard()
{
    return SETUP::gUnattended.Mode == SETUP::RUNMODE_VERYSILENT && !SETUP::HasProductHook();
}

void RunWizard(const STRING& title)
{
    BindProductHook();
    if (RunsWithoutWizard()) {
        // No window to show and no product hook to hand one to: the wizard's pages would
        // only take their defaults, so the removal runs without them.
        SETUP::PresetRemovalOption();
        SETUP::RemoveWindows(NULL, NULL, NULL);
        return;
    }
    SETUP::BuildRemoveSteps(steps, STEPMAX);
    SETUPDIALOGBOX wizard(title, Text(IDS_CANCEL_REMOVAL_QUESTION), 0, -1);
    if (fpNewSetupHook)
        fpNewSetupHook(NEWSETUPHOOK_REMOVEWIZARD, 0, (void*)wizard.Hwnd(), NULL, NULL,
                       (void*)gRemoveKey.Text());
    wizard.fpPageHook = fpNewSetupHook;
    int result = wizard.Run(steps, STEPFINISH);
    Logit("SETUP::Uninstall wizard result= %d\n", result);
    if (result != 1) SETUP::SetOutcome(SETUP::OUTCOME_CANCELLED, "the removal wizard ended before its last page");
    if (fpNewSetupHook) fpNewSetupHook(NEWSETUPHOOK_REMOVEWIZARDDONE, 0, NULL, NULL, NULL, NULL);
    wizard.Show(SW_HIDE);
}

// The removal is through when the worker deleted the record: a file in use that waits for
// the restart keeps the record, and the program with it, for the run after the restart.
BOOL ProductRemoved()
{
    if (SETUP::GetOutcome() > SETUP::OUTCOME_RESTART) return FALSE;
    HKEY key = NULL;
    STRING path = STRING(UNINSTALL_RECORDKEY "\\") || gRemoveKey;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.Printable(), 0, KEY_READ, &key);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    return rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace

namespace SETUP {

void UseRecordedLanguage(const STRING& key, const STRING& program)
{
    if (key.IsEmpty()) return;
    REGISTRY record(HKEY_LOCAL_MACHINE, UNINSTALL_RECORDKEY, key.Text(), REGISTRY_OPENREAD);
    DWORD language = 0, size = sizeof language;
    if (!record.hKey || !record.Read("Language", &language, &size) || size != sizeof language) return;
    int primary = PRIMARYLANGID((LANGID)language);
    Logit("SETUP::Uninstall recorded language %lu, gLocale= %d\n", (unsigned long)language, gLocale);
    if (primary == gLocale || (primary != 7 && primary != 9 && primary != 12 && primary != 14)) return;
    gLocale = primary;
    LoadLanguageModule(program, STRING("setup"), STRING("1.00"));
}

int Uninstall(const STRING& program)
{
    gRemoveKey = GetArgValue("REMOVE", 0);
    if (gRemoveKey.IsNull() || (gRemoveKey.NotEmpty() && (gRemoveKey[0] == '/' || gRemoveKey[0] == '-'))) {
        DIDUZIVAZO::ErrorMsgBox(NULL, Text(IDS_UNINSTALL_TITLE), Text(IDS_BAD_COMMAND_LINE));
        SetOutcome(OUTCOME_BADCOMMAND, "-remove needs the product key");
        return OutcomeExitCode(GetOutcome());
    }
    OpenUnattendedLog(gRemoveKey);
    if (GetArgValue("LANG", 0).IsEmpty()) UseRecordedLanguage(gRemoveKey, program);
    ReadRecordNames();
    STRING title = Text(IDS_UNINSTALL_TITLE);
    title.Replace("Quendal", gRemoveAppName.Printable(), 1);

    const BOOL fromtemp = TestArg("FINAL");
    FILENAME self;
    self = program;
    const STRING owndir = self.DirPart();
    STRING temp = TempDirectory();
    // A copy guards its own folder against the clean-up of other starts, then tells the
    // process that made it.
    const BOOL privatecopy = fromtemp && IsPrivateFolder(owndir, temp);
    OWNEDHANDLE guard(privatecopy ? CreateMutexA(NULL, FALSE, CopyGuardName(FullPath(owndir)).Printable()) : NULL);
    if (privatecopy) {
        OWNEDHANDLE ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, ReadyEventName(FullPath(owndir)).Printable()));
        if (ready.Handle) SetEvent(ready.Handle);
    }
    PRODUCTMUTEX mutex(gRemoveAppName.IsNull() ? STRING("") : gRemoveAppName);
    if (mutex.Existed) {
        // The copy in the temporary directory takes the mutex over from the process that
        // started it; any other second start while the product is installed or removed ends
        // here.
        if (!fromtemp || !mutex.Take(kHandOverWait)) {
            Logit("SETUP::Uninstall another removal of %s is running\n", gRemoveAppName.Printable());
            ReportProductBusy(gRemoveAppName);
            return 0;
        }
        ReadRecordNames();
    }
    DeleteStaleCopies(temp);
    // An installation of this product that was killed half-way is undone first, so that the
    // removal works on the record and files the machine had before it.
    if (!fromtemp && CompleteInterruptedRun(gRemoveKey)) ReadRecordNames();

    if (fromtemp) TakeHandover();
    if (gUninstallPath.IsEmpty() || gRemoveKey.IsEmpty()) {
        DIDUZIVAZO::ErrorMsgBox(NULL, STRING(kMissingTitle), STRING(kMissingText));
        SetOutcome(OUTCOME_FAILED, "the product's record is missing");
        ReportToStarter(OutcomeExitCode(GetOutcome()), STRING(), STRING(), FALSE);
        return OutcomeExitCode(GetOutcome());
    }
    REGISTRY record(HKEY_LOCAL_MACHINE, UNINSTALL_RECORDKEY, gRemoveKey.Text(), REGISTRY_OPENREAD);
    const STRING recordedfiles = RecordText(record, "UninstallFiles");
    record.Close();

    STRING question = Text(IDS_REMOVE_QUESTION);
    question.Replace("$PROGRAM", gRemoveAppName.Printable(), 1);

    if (!fromtemp) {
        // Unattended, the box is not shown and its default, Yes, is the command line's answer.
        if (!DIDUZIVAZO::YesNoMsgBox(NULL, title, question)) {
            SetOutcome(OUTCOME_CANCELLED, "the removal was declined");
            return OutcomeExitCode(GetOutcome());
        }
        // Without windows and hooks the removal needs no copy of the program: the files
        // this process holds leave the product's folder at the end, moved aside on their
        // volume, and the run is spared a second program start. A hook (bound in RunWizard
        // for the built-in ones) and the wizard keep the copy.
        BindProductHook();
        if (RunsWithoutWizard() && OwnFilesCanMoveAside(gUninstallPath, temp)) {
            Logit("SETUP::Uninstall removes in place\n");
            RunWizard(title);
            MoveOwnFilesAside(temp, gUninstallPath, recordedfiles, ProductRemoved());
            return OutcomeExitCode(GetOutcome());
        }
        int exitcode = 0;
        if (StartFromTemp(program, temp, mutex, &exitcode)) return exitcode;
        DIDUZIVAZO::InfoMsgBox(NULL, STRING(kLocalTitle), STRING(kLocalText));
    }

    if (fromtemp) CheckStarterFolderEarly(gUninstallPath);
    RunWizard(title);

    if (privatecopy) ScheduleFolderDeletion(FullPath(owndir));
    ReportToStarter(OutcomeExitCode(GetOutcome()), gUninstallPath, recordedfiles, ProductRemoved());
    return OutcomeExitCode(GetOutcome());
}

}  // namespace SETUP
