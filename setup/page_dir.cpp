// The target directory page and the copy page, which runs the copy worker while the wizard
// stays responsive.
#include <windows.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/datadialogitems.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/actualcopy.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"

namespace {

const int kInstallDirMax = 64;
// Anything shorter is a bare drive ("C:", "C:\").
const int kBareDriveLength = 5;

}  // namespace

namespace SETUP {

STRING CompleteInstallDir(const STRING& dir, const STRING& appname)
{
    STRING result = dir.IsNull() ? STRING("") : dir;
    if (result.Length() > 0 && result[result.Length() - 1] == '\\') result.DropRight(1);
    if (result.Length() < kBareDriveLength) {
        result.Append("\\");
        result.Append(appname);
    }
    return result;
}

int InstallDirPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    STRING appname = ConfigValue("AppName");
    if (ConfigNumber("ActiveSyncInstall") != 0) {
        gInstallDir = FILENAME(gCeAppMgrPath).DirPart() || "\\" || appname;
        Logit("SETUP::InstallDirPage device installation into %s\n", gInstallDir.Printable());
        return WIZARD_NEXT;
    }

    STRING browse = OSYS::GetStringFromResource(IDS_DIR_TITLE) || "|*";
    page->AddItem(new ENTRYITEM(IDC_DIR_EDIT, &gInstallDir, kInstallDirMax));
    page->AddItem(new PUSHITEM(IDC_DIR_BROWSE, &browse, PUSHITEM::BrowseCallback, 0, IDC_DIR_EDIT));

    HWND dialog = page->Hwnd();
    if (gInstallType.ToInt() > 0) {
        // An existing installation is updated where it is.
        EnableWindow(GetDlgItem(dialog, IDC_DIR_EDIT), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_DIR_BROWSE), FALSE);
    } else {
        STRING preset = ConfigValue("InstallDirectory");
        if (preset.NotEmpty()) gInstallDir = preset;
    }

    int result = ConfigFlag("InstallSkipInstallDir") ? WIZARD_NEXT : wizard->RunPage();
    gInstallDir = CompleteInstallDir(gInstallDir, appname);
    Logit("SETUP::InstallDirPage result=%d dir=%s\n", result, gInstallDir.Printable());
    return result;
}

int CopyPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    PROGRESSBAR progress(page->Hwnd(), IDC_COPY_PROGRESS, IDC_COPY_PROGRESS);
    wizard->DisableButtonsForWorker();
    ACTUALCOPYBLOCK block = {wizard, &progress, page};
    HANDLE worker = OSYS::CreateThread(ActualCopy, &block);
    if (!worker) Logit("SETUP::CopyPage the copy thread could not be started\n");
    int result = wizard->RunWorkerPage(worker, TRUE);
    Logit("SETUP::CopyPage result=%d\n", result);
    return result;
}

}  // namespace SETUP
