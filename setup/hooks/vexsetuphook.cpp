// The legacy product hook: the single-folder layout of Vex, in which settings, scripts and the
// host directory live in the program folder. It only offers to copy the settings of a
// version-4 installation in another folder into the new one.
#include <windows.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/msgbox.h"
#include "gui/wincontrols_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/hooks/vexhook.h"

VEXLEGACYHOOK gVexLegacyHook;

namespace {

// Leaving the directory step: an installation updated in place keeps its settings; a new
// folder beside a version-4 installation may take them over.
void CheckDirectory(HWND page)
{
    VEXLEGACYHOOK& hook = gVexLegacyHook;
    STRING dir = CONTROL(page, IDC_DIR_EDIT).GetText();
    if (dir.IsEmpty()) return;
    hook.NewDir = dir;
    if (FILENAME(dir, "vex.exe").Exists() || FILENAME(dir, "phonebk").Exists()) {
        hook.Migrate = FALSE;
    } else if (hook.PrevHome.NotEmpty() && FILENAME(hook.PrevHome).IsDirectory() &&
               !VEX::SamePath(hook.PrevHome, dir)) {
        STRING question = VEX::Text(IDS_MIGRATE_QUESTION);
        question.Replace("%s", hook.PrevHome.Printable(), 1);
        hook.Migrate = DIDUZIVAZO::YesNoMsgBox(GetParent(page), VEX::Text(IDS_SETUP_TITLE), question);
    }
    Logit("SETUP::NewSetupHookVEX directory %s, migrate= %d\n", dir.Printable(), hook.Migrate);
}

void CopySettings()
{
    VEXLEGACYHOOK& hook = gVexLegacyHook;
    if (hook.Migrate) {
        FILENAME from(hook.PrevHome), to(hook.NewDir);
        OSYS::CopyTree(FILENAME(from, "OPTIONS"), FILENAME(to, "OPTIONS"), "*.*", TRUE, FALSE);
        OSYS::CopyTree(FILENAME(from, "SCRIPT"), FILENAME(to, "SCRIPT"), "*.*", TRUE, FALSE);
        VEX::CopyOneFile(FILENAME(from, "PHONEBK"), FILENAME(to, "PHONEBK"));
    }
    VEX::SetRexxOption();
}

}  // namespace

namespace SETUP {

int SETUPHOOK_CALL NewSetupHookVEX(int event, int value, void* text1, void* text2, void* text3, void* data)
{
    Logit("SETUP::NewSetupHookVEX %d %d %p\n", event, value, data);
    switch (event) {
    case NEWSETUPHOOK_CONFIG: {
        STRING home = VEX::ReadText(HKEY_CURRENT_USER, VEX_SETTINGSKEY, "VEX4", "HomePath");
        gVexLegacyHook.PrevHome = home.IsNull() ? STRING("") : home;
        break;
    }
    case NEWSETUPHOOK_PAGEAFTER:
        if (value == STEPDIR) CheckDirectory((HWND)text2);
        break;
    case NEWSETUPHOOK_COPYDONE:
        CopySettings();
        break;
    default:
        break;
    }
    return 1;
}

}  // namespace SETUP
