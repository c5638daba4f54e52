// The install driver: from "setup.cfg" to the closing message.
#include "setup/install.h"

#include <shellapi.h>
#include <string.h>

#include <memory>

#include "base/osys_win32.h"
#include "base/unicode.h"
#include "base/osysfile.h"
#include "gui/msgbox.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "setup/actualcopy.h"
#include "setup/integrity.h"
#include "setup/journal.h"
#include "setup/outcome.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/singleinstance.h"
#include "setup/uninstall.h"
#include "setup/unattended.h"

namespace {

// The built-in product's name; it selects the built-in product hooks.
const char kVexName[] = "Vex";
// "AppVersion" of the built-in product when the file gives none.
const char kVexDefaultVersion[] = "4.00";
// The version limits of the built-in product hooks.
const double kVersion5 = 4.8;
// Both limits belong to the upper side: 4.8 already selects the version-5 hook and 5.6 the
// version-6 hook.
const double kVersion6 = 5.6;
// Longest "UninstallPath" taken from an earlier installation's record.
const int kMaxUninstallPath = 511;

STRING Text(int id) { return OSYS::GetStringFromResource(id); }

void ErrorBox(int textid) { DIDUZIVAZO::ErrorMsgBox(NULL, Text(IDS_SETUP_TITLE), Text(textid)); }

// The run cannot go on: the user is told (unless suppressed) and the run has failed.
void Fail(int textid, const char* reason)
{
    ErrorBox(textid);
    SETUP::SetOutcome(SETUP::OUTCOME_FAILED, reason);
}

void SendSetupHook(int event, const char* text) {
    if (fpSetupHook) fpSetupHook(event, text);
}

// The driver's own events carry no texts. The wizard is given the same function as its page hook
// in InstallDriver.
void SendNewSetupHook(int event, int value, void* data) {
    if (fpNewSetupHook) fpNewSetupHook(event, value, NULL, NULL, NULL, data);
}

// The whole name must match, in any case: "VEX" does, "Vex Tools" does not.
BOOL IsVex(const STRING& name) { return name.NotEmpty() && _stricmp(name.Text(), kVexName) == 0; }

// A string value of an open key; null when it cannot be read or is empty.
STRING ReadText(REGISTRY& key, const char* value) {
    BINARY data;
    if (!key.hKey || !key.Read(value, data) || data.IsNull()) return STRING();
    STRING text(data.Buffer);
    return text.IsEmpty() ? STRING() : text;
}

// TRUE when path lies inside folder (which ends in "\\").
BOOL IsInsideFolder(const char* path, const STRING& folder) {
    // The closing backslash is required because this is a plain prefix test: "C:\Windows" without
    // it would also accept "C:\Windows2\x.dll". An empty folder accepts nothing.
    if (folder.IsEmpty() || folder[folder.Length() - 1] != '\\') return FALSE;
    return _strnicmp(path, folder.Text(), (size_t)folder.Length()) == 0;
}

// The registry names the database engine by a full path; a bare or relative name would be
// resolved through the library search order, which includes the folder setup was started
// from. Only absolute paths inside the Windows folder or the Program Files folder are
// therefore loaded, by their full path and with their own folder first for their imports.
BOOL LoadsAsLibrary(const STRING& candidate) {
    if (candidate.IsEmpty()) return FALSE;
    const char* text = candidate.Text();
    // The length test guards the two indexes. "dao360.dll", the drive-relative "C:dao360.dll" and
    // a network path all fail here.
    BOOL absolute = candidate.Length() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
    char full[MAX_PATH];
    // Resolves ".." before the folder test, so "C:\Windows\..\Temp\x.dll" is judged as
    // "C:\Temp\x.dll". The call returns 0 on failure and the needed size when the buffer is too
    // small; both are refused below.
    DWORD n = absolute ? GetFullPathNameA(text, sizeof full, full, NULL) : 0;
    if (n == 0 || n >= sizeof full) {
        Logit("SETUP::ProbeDatabaseEngine %s is no absolute path\n", text);
        return FALSE;
    }
    char windows[MAX_PATH];
    UINT w = GetSystemWindowsDirectoryA(windows, sizeof windows);
    // If the Windows folder cannot be read the string stays empty, and IsInsideFolder then refuses
    // it instead of matching everything.
    STRING windowsfolder(w > 0 && w < sizeof windows ? windows : "");
    if (windowsfolder.NotEmpty() && windowsfolder[windowsfolder.Length() - 1] != '\\') windowsfolder.Append("\\");
    if (!IsInsideFolder(full, windowsfolder) && !IsInsideFolder(full, OSYS::GetSystemPath(2))) {
        Logit("SETUP::ProbeDatabaseEngine %s is outside the system folders\n", full);
        return FALSE;
    }
    // Loading shows more than the existence of the file: it fails as well when an import is
    // missing. The flag is defined only for absolute paths, which full is by now.
    HMODULE module = LoadLibraryExA(full, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    Logit("SETUP::ProbeDatabaseEngine %s hmod= %p\n", full, (void*)module);
    if (!module) return FALSE;
    // The library was loaded only as a test, so the reference is given back at once.
    FreeLibrary(module);
    return TRUE;
}

// The path of the earlier installation, when its record names a directory that exists.
STRING EarlierInstallDir(const char* uninstallkey) {
    // IniKey names the product's record below the uninstall key; without it there is nothing to
    // look up.
    const STRING& inikey = SETUP::ConfigValue("IniKey");
    if (inikey.IsEmpty()) return STRING();
    REGISTRY record(HKEY_LOCAL_MACHINE, uninstallkey, inikey.Text(), REGISTRY_OPENREAD);
    STRING path = ReadText(record, "UninstallPath");
    if (path.IsNull() || path.Length() > kMaxUninstallPath) return STRING();
    FILENAME dir;
    dir = path;
    // A record whose folder has since been removed gives null, and ChooseInstallDir falls back to
    // the configured path.
    return dir.IsDirectory() ? path : STRING();
}

// A very silent run without a product hook shows nothing and hands no window to anyone: the
// pages would only take their presets, so it takes them without the pages.
BOOL RunsWithoutWizard() {
    return SETUP::gUnattended.Mode == SETUP::RUNMODE_VERYSILENT && !SETUP::HasProductHook();
}

// The steps that setup.cfg skips, decided as their pages would decide them; without a
// product hook nobody is to see those pages' windows.
int StepWithoutPage(SETUPDIALOGBOX* wizard, int idstep) {
    switch (idstep) {
    case STEPTYPE: return SETUP::InstallTypeWithoutPage(wizard);
    case STEPLICENSE: return SETUP::LicenseWithoutPage();
    case STEPDIR: return SETUP::InstallDirWithoutPage();
    case STEPGROUP:
        return SETUP::ConfigFlag("InstallSkipStartMenu") ? SETUP::ProgramGroupPage(wizard, NULL) : WIZARD_SHOWPAGE;
    case STEPADV: return SETUP::ConfigFlag("InstallSkipAdvertise") ? WIZARD_NEXT : WIZARD_SHOWPAGE;
    default: return WIZARD_SHOWPAGE;
    }
}

// The wizard's steps in its order with the decisions of their pages; 1 when it got through
// them all, as the wizard's Run.
int InstallWithoutWizard() {
    Logit("SETUP::InstallDriver runs without the wizard's windows\n");
    const SETUP::EARLIERINSTALLATION earlier = SETUP::DetectEarlierInstallation();
    SETUP::ShowWelcomeWarning(NULL);
    BOOL finished = SETUP::ApplyInstallTypePresets(NULL, earlier) == WIZARD_NEXT &&
                    SETUP::ChooseInstallDirUnattended() == WIZARD_NEXT && SETUP::CopyUnattended() == WIZARD_NEXT &&
                    SETUP::ProgramGroupPage(NULL, NULL) == WIZARD_NEXT;
    // Unattended, the wizard ends a step that cannot go on as its Cancel would.
    if (!finished) SETUP::SetOutcome(SETUP::OUTCOME_CANCELLED, "the wizard was cancelled");
    return finished ? 1 : 0;
}

void OpenProgramGroup() {
    FILENAME group;
    group = gProgramGroupDir;
    if (gProgramGroupDir.IsEmpty() || !group.IsDirectory()) return;
    // The result is only logged; a folder that does not open does not change the outcome of the
    // installation.
    HINSTANCE rc = ShellExecuteA(NULL, "open", gProgramGroupDir.Text(), NULL, gProgramGroupDir.Text(),
                                 SW_SHOWNORMAL);
    Logit("SETUP::InstallDriver open %s rc= %d\n", gProgramGroupDir.Text(), (int)(INT_PTR)rc);
}

}  // namespace

namespace SETUP {

void BuildInstallSteps(SETUPSTEP* table, int count) {
    static const SETUPSTEP install[] = {
        {STEPTYPE, IDS_TYPE_TITLE, IDS_TYPE_SUBTITLE, IDD_PAGE_INSTALL_TYPE, NULL, InstallTypePage, 0},
        {STEPLICENSE, IDS_LICENSE_TITLE, IDS_LICENSE_SUBTITLE, IDD_PAGE_LICENSE, NULL, LicensePage, 0},
        {STEPDIR, IDS_DIR_TITLE, IDS_DIR_SUBTITLE, IDD_PAGE_DIRECTORY, NULL, InstallDirPage, 0},
        {STEPCOPY, IDS_COPY_TITLE, IDS_COPY_SUBTITLE, IDD_PAGE_COPY, NULL, CopyPage, 0},
        {STEPGROUP, IDS_GROUP_TITLE, IDS_GROUP_SUBTITLE, IDD_PAGE_PROGRAM_GROUP, NULL, ProgramGroupPage, 0},
        {STEPADV, IDS_ADV_TITLE, IDS_ADV_SUBTITLE, IDD_PAGE_ADVERTISEMENT, NULL, AdvertisePage, 0},
        {STEPFINISH, IDS_FINISH_TITLE, IDS_FINISH_SUBTITLE, IDD_PAGE_FINISH, NULL, FinishPage, 0},
    };
    const int n = (int)(sizeof install / sizeof install[0]);
    // There must be room for more than the seven steps, so at least one zeroed row follows the
    // finish step. The product hooks insert their pages into this same table.
    if (!ASSERT(count > n)) return;
    memset(table, 0, sizeof(SETUPSTEP) * (size_t)count);
    for (int i = 0; i < n; i++) table[i] = install[i];
}

BOOL CheckPrerequisites() {
    for (int i = 0;; i++) {
        STRING item = ConfigItem("CheckDll", i);
        // A null item ends the list and must be tested before its text is used. Names other than
        // dao360 are passed over without a check.
        if (item.IsNull()) break;
        if (_stricmp(item.Text(), "dao360") != 0) continue;
        // From this Windows version on the engine is not probed at all.
        if (OSYS::GetWinVersion() >= 4) continue;
        if (!ProbeDatabaseEngine()) return FALSE;
    }
    return TRUE;
}

// Tries the shared folder first and then the recorded paths of dao360.dll, dao350.dll and DAO350.
// The first of these three that gives a path is the only one tested.
BOOL ProbeDatabaseEngine(const char* sharedtools) {
    REGISTRY tools(HKEY_LOCAL_MACHINE, sharedtools, NULL, REGISTRY_OPENREAD);
    STRING shared = ReadText(tools, "SharedFilesDir");
    if (shared.NotEmpty()) {
        // No separator is added: "C:\Shared\" becomes "C:\Shared\DAO\dao360.dll".
        shared.Append("DAO\\dao360.dll");
        if (LoadsAsLibrary(shared)) return TRUE;
    }

    REGISTRY dao360(HKEY_LOCAL_MACHINE, sharedtools, "dao360.dll", REGISTRY_OPENREAD);
    STRING path = ReadText(dao360, "Path");
    if (path.IsNull()) {
        REGISTRY dao350(HKEY_LOCAL_MACHINE, sharedtools, "dao350.dll", REGISTRY_OPENREAD);
        path = ReadText(dao350, "Path");
        if (path.IsNull()) {
            REGISTRY old(HKEY_LOCAL_MACHINE, sharedtools, "DAO350", REGISTRY_OPENREAD);
            path = ReadText(old, "Path");
        }
        // The older records name the 3.5 library. Its file name is changed, so "dao350.dll" is
        // probed as "dao360.dll" in the same folder.
        if (path.NotEmpty()) path.Replace("350.dll", "360.dll", 0);
    }
    // A path that is still null is answered with FALSE there.
    return LoadsAsLibrary(path);
}

BOOL FindDeviceManager(const char* apppaths, const char* name) {
    REGISTRY key(HKEY_LOCAL_MACHINE, apppaths, name, REGISTRY_OPENREAD);
    // A NULL value name reads the default value of the key. The global is set even when the
    // program turns out not to exist; only the return value tells whether it can be used.
    gCeAppMgrPath = ReadText(key, NULL);
    FILENAME program;
    program = gCeAppMgrPath;
    BOOL found = gCeAppMgrPath.NotEmpty() && program.IsFile();
    Logit("SETUP::FindDeviceManager %s found= %d\n", gCeAppMgrPath.Printable(), found);
    return found;
}

PRODUCTHOOK ChooseProductHook() {
    if (!IsVex(ConfigValue("AppName"))) return PRODUCTHOOK_NONE;
    // A missing AppVersion counts as 4.00, which is below both limits and selects the legacy hook.
    double version = ConfigValue("AppVersion", kVexDefaultVersion).ToDouble();
    // A hook that has already replaced the dummy has precedence, and no built-in one is chosen.
    if (fpNewSetupHook != NewSetupHookDummy) return PRODUCTHOOK_NONE;
    if (version < kVersion5) return PRODUCTHOOK_LEGACY;
    if (version < kVersion6) return PRODUCTHOOK_VERSION5;
    return PRODUCTHOOK_VERSION6;
}

// The folder of an earlier installation wins over the configuration. Otherwise "*D:\Vex" is taken
// literally as "D:\Vex", while "Vex" is appended to the Program Files folder.
void ChooseInstallDir(const char* uninstallkey) {
    STRING earlier = EarlierInstallDir(uninstallkey);
    const STRING& installpath = ConfigValue("InstallPath");
    if (earlier.NotEmpty()) {
        gInstallDir = earlier;
    } else if (installpath.NotEmpty() && installpath[0] == '*') {
        gInstallDir = installpath.Mid(1);
    } else {
        gInstallDir = OSYS::GetSystemPath(2);
        gInstallDir.Append(installpath);
    }
    Logit("SETUP::ChooseInstallDir %s\n", gInstallDir.Printable());
}

void DeleteExtractedFiles() {
    for (int i = 0;; i++) {
        STRING item = ConfigItem("DeleteAfterExtract", i);
        if (item.IsNull()) break;
        // An empty entry would leave the bare installation folder as the path to delete.
        if (item.IsEmpty()) continue;
        STRING path = gInstallDir;
        path.Append("\\");
        path.Append(item);
        FILENAME file;
        file = path;
        if (file.Exists()) file.Delete();
    }
}

int InstallDriver() {
    BuildInstallSteps(steps, STEPMAX);

    if (!gSetupConfig.Load("setup.cfg")) {
        Fail(IDS_CONFIG_UNREADABLE, "setup.cfg cannot be read");
        return 0;
    }
    OpenUnattendedLog(ConfigValue("IniKey"));
    // Before any hook, page or step can write: a damaged archive must change nothing.
    if (!ArchivesIntact()) {
        SetOutcome(OUTCOME_FAILED, "the distribution is damaged");
        ErrorBox(IDS_DISTRIBUTION_DAMAGED);
        return 0;
    }
    if (!CheckPrerequisites()) {
        Fail(IDS_DATABASE_ENGINE_MISSING, "the database engine is missing");
        return 0;
    }
    if (ConfigFlag("ActiveSyncInstall") && !FindDeviceManager()) {
        Fail(IDS_DEVICE_MANAGER_MISSING, "the device manager is missing");
        return 0;
    }
    if (gUnattended.Dir.NotEmpty()) {
        const char* refusal = InstallDirRefusal(gUnattended.Dir);
        if (refusal) {
            Logit("SETUP::InstallDriver /DIR=%s refused: %s\n", gUnattended.Dir.Printable(), refusal);
            STRING text = Text(IDS_DIR_REFUSED);
            text.Replace("$DIR", gUnattended.Dir.Printable(), 1);
            DIDUZIVAZO::ErrorMsgBox(NULL, Text(IDS_SETUP_TITLE), text);
            SetOutcome(OUTCOME_FAILED, "the directory of /DIR is refused");
            return 0;
        }
    }

    static const char* const hooknames[] = {"none", "legacy", "version 5", "version 6"};
    PRODUCTHOOK hook = ChooseProductHook();
    PFNNEWSETUPHOOK hookfunction = ProductHookFunction(hook);
    Logit("SETUP::InstallDriver product hook %s, built in= %d\n", hooknames[hook], hookfunction != NULL);
    if (hookfunction) fpNewSetupHook = hookfunction;

    SendSetupHook(SETUPHOOK_CONFIGLOADED, NULL);
    SendNewSetupHook(NEWSETUPHOOK_STEPTABLE, 0, steps);
    SendNewSetupHook(NEWSETUPHOOK_CONFIG, gLocale, &gSetupConfig);

    ResolveConfigKeys(gSetupConfig, Text(IDS_LANGUAGE_SUFFIX));

    gProductTitle = ConfigValue("AppName");
    gProductTitle.Append(" ");
    gProductTitle.Append(ConfigValue("AppVersion"));
    ConfigValue("Advertise", "");

    const STRING appname = ConfigValue("AppName");
    PRODUCTMUTEX mutex(appname);
    if (mutex.Existed) {
        Logit("SETUP::InstallDriver another installation or removal of %s is running\n", appname.Printable());
        ReportProductBusy(appname);
        return 0;
    }
    // A run of this product that was killed half-way is undone before anything reads what
    // it left, the record of the earlier installation included; the mutex makes sure that
    // run has really ended.
    SETUP::CompleteInterruptedRun(SETUP::CopyConfigValue("IniKey"));
    ChooseInstallDir();
    char temp[MAX_PATH * 2];
    DWORD tempsize = GetEnvironmentVariableA("TEMP", temp, sizeof temp);
    if (tempsize > 0 && tempsize < sizeof temp) DeleteStaleCopies(STRING(temp));
    std::unique_ptr<SETUPDIALOGBOX> wizard;
    int result = 0;
    if (RunsWithoutWizard()) {
        result = InstallWithoutWizard();
    } else {
        // Without a product hook (which may prepare the archives on pages of its own) the
        // archives are looked at while the wizard's windows are made; the copy looks again at
        // one that has changed since.
        if (!HasProductHook()) SurveyArchivesAhead();
        wizard.reset(new SETUPDIALOGBOX(Text(IDS_SETUP_TITLE), Text(IDS_CANCEL_INSTALL_QUESTION), 0, -1));
        STRING title = wizard->GetText();
        title.Replace("Quendal", UNICODE::InCodePage(appname, title.CodePage).Printable(), 1);
        wizard->SetText(title);
        wizard->fpPageHook = fpNewSetupHook;
        if (!HasProductHook()) wizard->fpWithoutPage = StepWithoutPage;
        result = wizard->Run(steps, STEPFINISH);
        EndSurveysAhead();
    }
    Logit("SETUP::InstallDriver wizard result= %d\n", result);
    if (result != 1) SetOutcome(OUTCOME_CANCELLED, "the wizard ended before its last page");

    if (result == 1) SendSetupHook(SETUPHOOK_INSTALLED, gInstallDir.Text());
    SendNewSetupHook(NEWSETUPHOOK_WIZARDDONE, result, NULL);

    DeleteExtractedFiles();
    if (wizard) wizard->Show(SW_HIDE);

    if (result == 1) {
        if (!ConfigFlag("NoFinalPopup") && !IsSilent()) {
            STRING boxtitle = Text(IDS_SETUP_TITLE);
            boxtitle.Append(" ");
            boxtitle.Append(appname);
            STRING text = Text(IDS_INSTALL_DONE);
            text.Replace("$PROGRAM", appname.Printable(), 1);
            DIDUZIVAZO::InfoMsgBox(NULL, boxtitle, text);
        }
        if (!IsVex(appname) && !IsSilent()) OpenProgramGroup();
        SendNewSetupHook(NEWSETUPHOOK_INSTALLEND, result, NULL);
    }
    return 0;
}

// Works in a single pass over text, so inserted values are not searched again: a value1 that
// contains name2 appears as it is. Where both names match at one place, name1 wins. Neither name
// may be empty, because a match of length zero would never move p forward.
STRING FillPlaceholders(const STRING& text, const char* name1, const STRING& value1, const char* name2,
                        const STRING& value2)
{
    const size_t length1 = strlen(name1), length2 = strlen(name2);
    STRING result("", text.CodePage);
    const char* p = text.Printable();
    while (*p) {
        if (strncmp(p, name1, length1) == 0) {
            result.Append(value1);
            p += length1;
        } else if (strncmp(p, name2, length2) == 0) {
            result.Append(value2);
            p += length2;
        } else {
            result.AppendChar(*p++);
        }
    }
    return result;
}

}  // namespace SETUP
