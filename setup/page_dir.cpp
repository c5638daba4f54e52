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

void EnableFrameButton(HWND frame, int id, BOOL enable)
{
    EnableWindow(GetDlgItem(frame, id), enable);
}

// The worker's last messages to the wizard are sent, and may still be on their way when the
// page has ended: they are delivered while waiting. Posted messages stay queued for the
// wizard's next page loop.
void DeliverSentMessagesUntilEnd(HANDLE worker)
{
    for (;;) {
        DWORD rc = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_SENDMESSAGE);
        if (rc != WAIT_OBJECT_0 + 1) return;
        MSG msg;
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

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
    HWND frame = wizard->Hwnd();
    HWND dialog = page->Hwnd();

    RECT area = {0, 0, 0, 0};
    HWND placeholder = GetDlgItem(dialog, IDC_COPY_PROGRESS);
    if (placeholder) {
        area = CONTROL(dialog, IDC_COPY_PROGRESS).GetRect();
        DestroyWindow(placeholder);
    }
    PROGRESSBAR progress(dialog, IDC_COPY_PROGRESS, area.left, area.top, area.right - area.left,
                         area.bottom - area.top);

    SetFocus(GetDlgItem(frame, IDC_WIZARD_CANCEL));
    EnableFrameButton(frame, IDC_WIZARD_BACK, FALSE);
    EnableFrameButton(frame, IDC_WIZARD_NEXT, FALSE);
    EnableFrameButton(frame, IDC_WIZARD_CANCEL, FALSE);

    ACTUALCOPYBLOCK block = {wizard, &progress, page};
    HANDLE worker = OSYS::CreateThread(ActualCopy, &block);
    if (!worker) {
        // Without the worker nothing would ever end the page; the user can go back or quit.
        Logit("SETUP::CopyPage the copy thread could not be started\n");
        EnableFrameButton(frame, IDC_WIZARD_BACK, TRUE);
        EnableFrameButton(frame, IDC_WIZARD_CANCEL, TRUE);
    }
    int result = wizard->RunPage();
    if (worker) {
        DeliverSentMessagesUntilEnd(worker);
        OSYS::WaitThread(worker, -1);
    }
    SetFocus(frame);
    Logit("SETUP::CopyPage result=%d\n", result);
    return result;
}

}  // namespace SETUP
