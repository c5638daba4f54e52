// The setup program's main routine: binds the language and hook modules and runs one mode.
#include "setup/main.h"

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/msgbox.h"
#include "resources/textids.h"
#include "runtime/crashreport.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"
#include "setup/installreport.h"
#include "setup/outcome.h"
#include "setup/product.h"
#include "setup/setupglobals.h"
#include "setup/unattended.h"

#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

const char kVendorKey[] = "Software\\Quendal";

// The runtime's texts keep their own line breaks.
void RuntimeErrorBox(const char* title, const char* text) {
    DIDUZIVAZO::ErrorMsgBox(NULL, STRING(title), STRING("##NOWRAP##\n") || STRING(text));
}

BOOL AskCrashQuestion(const char* title, const char* text) {
    return DIDUZIVAZO::YesNoMsgBox(NULL, STRING(title), STRING(text));
}

// The hook module is taken from the program's own folder by its full path, never through
// the search order, so a SETUPHOOK.dll in the current folder or on the path cannot slip in.
// Its own dependencies may lie beside it.
HMODULE LoadHookModule() {
    FILENAME path(FILENAME("<self>").DirPart(), "SETUPHOOK.dll");
    if (!path.IsFile()) return NULL;
    HMODULE module = LoadLibraryExA(path.Printable(), NULL,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExA(path.Printable(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    Logit("SETUP::AppMain hook module %s hmod= %p\n", path.Printable(), (void*)module);
    return module;
}

STRING Field(const STRING& value, int index) { return value.Token(index, "|"); }

int FieldNumber(const STRING& value, int index) {
    STRING field = Field(value, index);
    return field.IsNull() ? 0 : field.ToInt();
}

STRING Text(int id) { return OSYS::GetStringFromResource(id); }

void ShowWriteResult(BOOL ok) {
    if (ok)
        DIDUZIVAZO::InfoMsgBox(NULL, Text(IDS_SETUP_TITLE), Text(IDS_REGISTRY_WRITTEN));
    else
        DIDUZIVAZO::ErrorMsgBox(NULL, Text(IDS_SETUP_TITLE), Text(IDS_REGISTRY_WRITE_FAILED));
}

int Admin(const STRING& value) {
    if (!fpSetupHook) return 0;
    if (fpSetupHook(SETUPHOOK_ADMIN, value.Text())) {
        if (value.NotEmpty() && _stricmp(value.Text(), "ADDPRINTER") == 0)
            DIDUZIVAZO::InfoMsgBox(NULL, Text(IDS_SETUP_TITLE), Text(IDS_PRINTER_ADDED));
        else if (value.NotEmpty() && _stricmp(value.Text(), "REMOVEPRINTER") == 0)
            DIDUZIVAZO::InfoMsgBox(NULL, Text(IDS_SETUP_TITLE), Text(IDS_PRINTER_REMOVED));
    }
    return 0;
}

// The text's bytes and one zero byte; a missing text gives the zero byte alone.
int WriteReg(const STRING& value) {
    STRING key = Field(value, 0);
    STRING name = Field(value, 1);
    STRING text = Field(value, 2);
    REGISTRY registry(key.Text(), kVendorKey, 0);
    BOOL ok = FALSE;
    if (registry.hKey) {
        static const char zero = 0;
        const char* data = text.IsNull() ? &zero : text.Text();
        ok = registry.Write(name.Text(), data, text.Length() + 1);
    }
    registry.Close();
    ShowWriteResult(ok);
    return ok ? 1 : 0;
}

int WriteHexReg(const STRING& value) {
    STRING key = Field(value, 0);
    STRING name = Field(value, 1);
    STRING hex = Field(value, 2);
    REGISTRY registry(key.Text(), kVendorKey, 0);
    STRING bytes = hex.IsNull() ? STRING("") : hex.FromHex();
    int quiet = FieldNumber(value, 3);
    BOOL ok = FALSE;
    if (registry.hKey) ok = registry.Write(name.Text(), bytes.IsNull() ? "" : bytes.Text(), bytes.Length());
    if (!quiet) ShowWriteResult(ok);
    registry.Close();
    return ok ? 1 : 0;
}

// Deleting a value of a key that does not exist must not create the key.
int DeleteReg(const STRING& value) {
    STRING key = Field(value, 0);
    STRING name = Field(value, 1);
    REGISTRY registry(HKEY_LOCAL_MACHINE, kVendorKey, key.Text(), REGISTRY_OPENWRITE);
    if (registry.hKey) registry.DeleteValue(name.Text());
    registry.Close();
    return 0;
}

int CopyFileCommand(const STRING& value) {
    FILENAME source(Field(value, 0));
    FILENAME destination(Field(value, 1));
    BOOL overwrite = FieldNumber(value, 2) != 0;
    return source.Copy(destination, overwrite) ? 1 : 0;
}

int DeleteFileCommand(const STRING& value) {
    FILENAME file(Field(value, 0));
    return file.Delete() ? 1 : 0;
}

}  // namespace

namespace SETUP {

BOOL MaintenanceCommand(int* exitcode) {
    static const struct {
        const char* name;
        int (*run)(const STRING& value);
    } commands[] = {
        {"ADMIN", Admin},         {"WRITEREG", WriteReg},          {"WRITEHEXREG", WriteHexReg},
        {"DELETEREG", DeleteReg}, {"COPYFILE", CopyFileCommand}, {"DELETEFILE", DeleteFileCommand},
    };
    for (const auto& command : commands) {
        if (!TestArgValue(command.name, 0)) continue;
        int rc = command.run(GetArgValue(command.name, 0));
        if (exitcode) *exitcode = rc;
        return TRUE;
    }
    return FALSE;
}

}  // namespace SETUP

// The program's own file as the system loaded it: the command line's first word is what the
// starter wrote there and may name another folder.
static STRING OwnPath(const char* argv0) {
    char path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    return n > 0 && n < sizeof path ? STRING(path) : STRING(argv0);
}

// The run's mode for product hooks, exported by name from the program (see setuphook.h).
extern "C" __declspec(dllexport) int __cdecl SetupRunMode(void) {
    int mode = (int)SETUP::gUnattended.Mode;
    if (SETUP::IsSilent() && SETUP::gUnattended.SuppressMsgBoxes) mode |= SETUPRUNMODE_SUPPRESSMSGBOXES;
    return mode;
}

int AppMain(int argc, char** argv, char** envp) {
    const STRING self = OwnPath(argv[0]);
    // The run's mode is known before the first box can come, so that an unattended run is
    // never held by one (a missing language module included).
    const char* badcommand = SETUP::ReadUnattendedSwitches();
    SETUP::ApplyRunMode();
    gpfnRuntimeErrorBox = RuntimeErrorBox;
    gpfnCrashQuestion = AskCrashQuestion;
    LoadLanguageModule(self, STRING("setup"), STRING("1.00"));
    gCrashUploadPage = PRODUCT_CRASHUPLOADPAGE;

    if (TestArg("AUTODIR")) OSYS::SetCurrentDirectory(FILENAME("<self>").DirPart().Printable());

    HMODULE hook = LoadHookModule();
    PFNNEWSETUPHOOK modulenewhook = NULL;
    if (hook) {
        fpSetupHook = (PFNSETUPHOOK)(void*)GetProcAddress(hook, "SetupHook");
        ASSERT(fpSetupHook);
        modulenewhook = (PFNNEWSETUPHOOK)(void*)GetProcAddress(hook, "NewSetupHook");
        fpNewSetupHook = modulenewhook;
        Logit("SETUP::AppMain SetupHook= %p NewSetupHook= %p\n", (void*)fpSetupHook,
              (void*)fpNewSetupHook);
    }

    // A log file named on the command line starts now; the default name needs the product key.
    if (SETUP::gUnattended.LogFile.NotEmpty()) SETUP::OpenUnattendedLog(STRING());

    int rc = 0;
    if (SETUP::MaintenanceCommand(&rc) || TestArgValue("ORDER", 0)) {
        // The maintenance commands keep their own exit codes.
    } else if (TestArgValue("VERIFY", 0)) {
        rc = SETUP::VerifyCommand(GetArgValue("VERIFY", 0));
    } else if (SETUP::gUnattended.Help) {
        SETUP::ShowUnattendedHelp();
    } else if (badcommand) {
        DIDUZIVAZO::ErrorMsgBox(NULL, Text(IDS_SETUP_TITLE), Text(IDS_BAD_COMMAND_LINE));
        SETUP::SetOutcome(SETUP::OUTCOME_BADCOMMAND, badcommand);
        rc = SETUP::OutcomeExitCode(SETUP::GetOutcome());
    } else if (TestArgValue("REMOVE", 0)) {
        rc = SETUP::Uninstall(self);
    } else {
        SETUP::InstallDriver();
        rc = SETUP::OutcomeExitCode(SETUP::GetOutcome());
    }

    // Deployment tools wait for a busy product by this code.
    if (SETUP::GetOutcome() == SETUP::OUTCOME_BUSY) rc = SETUP::EXITCODE_BUSY;
    Logit("SETUP::AppMain ends with exit code %d\n", rc);

    if (hook) {
        FreeLibrary(hook);
        fpSetupHook = NULL;
        // The module's extended hook is gone with it; a built-in one stays.
        if (fpNewSetupHook == modulenewhook) fpNewSetupHook = NULL;
    }
    return rc;
}
