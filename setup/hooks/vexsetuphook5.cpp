// The version-5 product hook: the same plan as the version-6 hook for the version-5 layout,
// in which a user-files folder holds the settings and scripts.
#include <windows.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/hooks/vexhook.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"

namespace {

// Version 5 numbers the choices of the shared data-folder page differently.
enum { TYPE_PROFILE = 1, TYPE_APPDATA = 2, TYPE_PROGRAM = 3, TYPE_ALLUSERS = 4, TYPE_CUSTOM = 5 };
const int kAppDataButton = 402;
const int kProgramButton = 403;
const int kAllUsersButton = 404;
const int kCustomButton = 405;

// Dialog 2010 gives its buttons the ids of the version-6 meaning. Before anything binds them,
// each button takes the id that its choice has in version 5, so caption, place and id stay
// together and the custom button keeps its edit field below it.
void RenumberDataFolderButtons(HWND dialog)
{
    static const struct {
        int Template;
        int Version5;
    } buttons[] = {
        {IDC_DATA_APPDATA, kAppDataButton},
        {IDC_DATA_PROGRAM_FOLDER, kProgramButton},
        {IDC_DATA_ALL_USERS, kAllUsersButton},
        {IDC_DATA_CUSTOM, kCustomButton},
    };
    HWND handles[4];
    for (int i = 0; i < 4; i++) handles[i] = GetDlgItem(dialog, buttons[i].Template);
    for (int i = 0; i < 4; i++)
        if (handles[i]) SetWindowLongPtrA(handles[i], GWLP_ID, buttons[i].Version5);
}

// The question needs an earlier folder with both settings and scripts.
BOOL AskMigration5(VEXHOOK& hook, HWND owner)
{
    FILENAME earlier(hook.PrevHome);
    if (hook.PrevHome.IsEmpty() || !earlier.IsDirectory() || VEX::SamePath(earlier, gInstallDir) ||
        !FILENAME(earlier, "Script").IsDirectory() || !FILENAME(earlier, "Options").IsDirectory())
        return FALSE;
    return hook.AskMigration(owner);
}

void InsertPages5(SETUPSTEP* steps)
{
    int idend = 0;
    int idadv = 0;
    if (!VEXHOOK::PlacePages(steps, SETUP::VexUsagePage5, SETUP::VexDataFolderPage5, &idend, &idadv)) return;
    ASSERT(steps[idend+1].idstep==STEPFINISH);
    ASSERT(steps[idadv].idstep==STEPADV);
}

const VEXTAKEOVER kTakeover5[] = {{"VEX", TRUE}, {"VEX4", TRUE}};
const VEXVERSION kVersion5 = {"VEX5", IDS_DIR_NOTICE_V5, FALSE, FALSE, kTakeover5, 2,
                              InsertPages5, SETUP::FindEarlierVex5, AskMigration5, SETUP::MigrateVex5};

}  // namespace

VEXHOOK gVexHook5(kVersion5);

namespace SETUP {

void FindEarlierVex5(VEXHOOK& hook)
{
    hook.PrevHome = VEX::ReadText(HKEY_CURRENT_USER, VEX_SETTINGSKEY, "VEX4", "HomePath");
    if (hook.PrevHome.IsEmpty()) hook.PrevHome = VEX::ReadText(HKEY_CURRENT_USER, VEX_SETTINGSKEY, "VEX5", "%VEX%");
    if (hook.PrevHome.IsNull()) hook.PrevHome = "";
    Logit("SETUP::NewSetupHookVEX earlier installation in %s\n", hook.PrevHome.Printable());
}

void MigrateVex5(VEXHOOK& hook, const STRING& folder, BOOL answer)
{
    if (answer && folder.IsEmpty()) {
        // An empty custom folder would send the copies to the current directory.
        Logit("SETUP::NewSetupHookVEX no user-files folder, nothing copied\n");
    } else if (answer) {
        FILENAME from(hook.PrevHome);
        FILENAME target(folder);
        OSYS::CopyTree(FILENAME(from, "Options"), FILENAME(from, "OptionsV4.bak"), "*.*", TRUE, FALSE);
        OSYS::CopyTree(FILENAME(from, "Options"), FILENAME(target, "Options"), "*.*", TRUE, FALSE);
        OSYS::CopyTree(FILENAME(from, "Script"), FILENAME(target, "Script"), "*.*", TRUE, FALSE);
        VEX::CopyOneFile(FILENAME(from, "Colortable.cfg"), FILENAME(target, "Options\\Colortable.ini"));
        if (!VEX::CopyOneFile(FILENAME(from, "Options\\VEXHOSTS.INI"), FILENAME(target, "Options\\VexHosts.ini")))
            VEX::CopyOneFile(FILENAME(from, "PHONEBK"), FILENAME(target, "Options\\VEXHOSTS.INI"));
        VEX::RewritePaths(FILENAME(target, "Options\\standard.cfg"), "Path=\"", hook.PrevHome);
        VEX::RewritePaths(FILENAME(target, "Options\\vexhosts.ini"), "script=\"", hook.PrevHome);
    }
    VEX::SetRexxOption();
}

int VexUsagePage5(SETUPDIALOGBOX* wizard, DATADIALOG* page) { return gVexHook5.UsagePage(wizard, page); }

int VexDataFolderPage5(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    VEXHOOK& hook = gVexHook5;
    if (!hook.PagesShown()) return hook.SkipDataFolderPage();

    RenumberDataFolderButtons(page->Hwnd());
    STRING foldername(hook.German() ? "VEX Dateien" : "VEX Files");
    FILENAME programfolder(gInstallDir, hook.German() ? "Benutzerdateien" : "Userfiles");
    hook.PrepareDataFolderPage(page, foldername, programfolder, IDC_DATA_USER_PROFILE, kProgramButton,
                               kAllUsersButton, kCustomButton);

    int result = wizard->RunPage();
    if (result == WIZARD_CANCEL) return result;

    int type = VEX::Number(hook.DataFolderType);
    STRING folder;
    switch (type) {
    case TYPE_APPDATA:
        folder = "%APPDATA%\\VEX";
        break;
    case TYPE_PROGRAM:
        folder = programfolder;
        break;
    case TYPE_ALLUSERS:
        folder = "%ALLUSERPROFILE%";
        break;
    case TYPE_CUSTOM:
        folder = hook.CustomFolder.IsNull() ? STRING("") : hook.CustomFolder;
        break;
    default:
        folder = "%USERPROFILE%\\";
        folder.Append(foldername);
        break;
    }

    hook.FinishDataFolderPage(folder, folder, type == TYPE_CUSTOM, type == TYPE_ALLUSERS, wizard->Hwnd());
    return result;
}

int SETUPHOOK_CALL NewSetupHookVEX5(int event, int value, void* text1, void* text2, void* text3, void* data)
{
    return gVexHook5.HandleEvent(event, value, text1, text2, data);
}

}  // namespace SETUP
