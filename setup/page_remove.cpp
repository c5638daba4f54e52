// The pages of the removal wizard: the feedback page with its mail to the maker, the options
// page (keep or remove the user's data) and the progress page, which runs the removal worker.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/datadialogitems.h"
#include "gui/msgbox.h"
#include "gui/wincontrols_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "services/email.h"
#include "setup/install.h"
#include "setup/product.h"
#include "setup/uninstall.h"
#include "setup/unattended.h"

namespace {

// Supplies the removal wizard with its table of steps and with the page functions that table
// points to. The pages share the globals gRemoveKey, gRemoveAppName and gUninstallPath, which must
// be set before they run. The options page leaves its answer in gRemovalOption, "0" to keep the
// user's data and "1" to remove everything. The last page then starts RemoveWorker on a thread of
// its own and watches it until the end.
const int kCommentMax = 1024;
const int kRemoveIcon = 2;

STRING Text(int id) { return OSYS::GetStringFromResource(id); }

int FeedbackButton(int callbackdata, int value, HWND window, STRING* text)
{
    // Reads the field itself, because the page is still open when the button is pressed. A null
    // text is passed on as an empty one.
    STRING comment = CONTROL(window, IDC_FEEDBACK_COMMENT).GetText();
    return SETUP::SendFeedbackMail(comment.IsNull() ? STRING("") : comment);
}

// The directory of the registered mobile-device application manager's program file, or
// null when none is registered.
STRING DeviceManager(STRING& program)
{
    REGISTRY key(HKEY_LOCAL_MACHINE, INSTALL_APPPATHSKEY, INSTALL_DEVICEMANAGER, REGISTRY_OPENREAD);
    // A NULL name stands for the key's default value, where Windows keeps the full path of a
    // program registered under App Paths.
    program = SETUP::RecordText(key, NULL);
    if (program.IsEmpty()) return STRING();
    FILENAME file;
    file = program;
    FILENAME dir = file.DirPart();
    // A program name without a directory gives ".", which is no use for comparing paths and counts
    // as not registered. program has been filled in even then.
    return dir == "." ? STRING() : STRING(dir);
}

}  // namespace

namespace SETUP {

// count is the size of table in entries and must be at least 1. At most count - 1 steps are
// copied, so that a zeroed entry remains as the end mark: with count 4 all three steps fit and
// table[3] stays zero, with count 3 the progress page would be dropped.
void BuildRemoveSteps(SETUPSTEP* table, int count)
{
    static const SETUPSTEP removal[] = {
        {STEPFEEDBACK, IDS_FEEDBACK_TITLE, IDS_FEEDBACK_SUBTITLE, IDD_PAGE_FEEDBACK, NULL, FeedbackPage, 0},
        {STEPREMOVALOPTIONS, IDS_REMOVAL_OPTIONS_TITLE, IDS_REMOVAL_OPTIONS_SUBTITLE,
         IDD_PAGE_REMOVAL_OPTIONS, NULL, RemovalOptionsPage, 0},
        {STEPFINISH, IDS_REMOVAL_PROGRESS_TITLE, IDS_REMOVAL_PROGRESS_SUBTITLE, IDD_PAGE_REMOVAL_PROGRESS,
         NULL, RemovalProgressPage, 0},
    };
    memset(table, 0, sizeof(SETUPSTEP) * (size_t)count);
    const int n = (int)(sizeof removal / sizeof removal[0]);
    for (int i = 0; i < n && i < count - 1; i++) table[i] = removal[i];
}

STRING FeedbackMailSubject(const STRING& appname, const STRING& version)
{
    return FillPlaceholders(Text(IDS_FEEDBACK_MAIL_SUBJECT), "$PROGRAM", appname, "$VERSION", version);
}

// Returns FALSE only when the mail setting is unusable. Once the mail dialog has run the result is
// TRUE, and whether the mail was sent is seen in the log alone.
BOOL SendFeedbackMail(const STRING& comment)
{
    REGISTRY record(HKEY_LOCAL_MACHINE, UNINSTALL_RECORDKEY, gRemoveKey.Text(), REGISTRY_OPENREAD);
    STRING version = RecordText(record, "Version");
    if (version.IsEmpty()) version = "0.00";
    // The setting holds the recipient and the mail server, separated by ";". The removal record's
    // own setting goes before the product's default.
    STRING setting = RecordText(record, "UninstallEmail");
    if (setting.IsEmpty()) setting = PRODUCT_FEEDBACKMAIL;
    record.Close();

    STRING recipient = setting.Token(0, ";", TOKEN_NOTNULL);
    STRING server = setting.Token(1, ";", TOKEN_NOTNULL);
    int at = recipient.Pos("@");
    // The recipient needs an "@" and the server name a ".", so a bare host name such as
    // "localhost" is refused.
    if (at < 0 || server.Pos(".") < 0) {
        Logit("SETUP::SendFeedbackMail no usable mail setting %s\n", setting.Printable());
        return FALSE;
    }
    // The user's own address is not asked for: the sender is "anonymous" at the recipient's
    // domain, which starts one character after the "@".
    STRING sender = "anonymous@" || recipient.Mid(at + 1);
    STRING subject = FeedbackMailSubject(gRemoveAppName, version);
    EMAIL::DefaultSender = PRODUCT_MAILSENDER;
    EMAIL::DefaultDomain = PRODUCT_MAILDOMAIN;
    EMAIL mail(sender.Text(), recipient.Text(), subject.Text(), comment.Printable(), server.Text());
    int sent = mail.SendWithDialog(IDD_MAIL, Text(IDS_FEEDBACK_MAIL_TITLE).Token(0, "|", TOKEN_NOTNULL));
    Logit("SETUP::SendFeedbackMail sent= %d\n", sent);
    return TRUE;
}

int FeedbackPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    HWND dialog = page->Hwnd();
    wizard->SetWindowIcon(kRemoveIcon);
    wizard->SetHeaderIcon(kRemoveIcon);

    STRING comment("");
    // The item refers to the local comment, which lives until RunPage has returned.
    page->AddItem(new ENTRYITEM(IDC_FEEDBACK_COMMENT, &comment, kCommentMax));
    page->AddItem(new PUSHITEM(IDC_FEEDBACK_SEND, NULL, FeedbackButton));
    // Nothing to send while there is no comment.
    page->AddDependency(0, IDC_FEEDBACK_SEND, 0, IDC_FEEDBACK_COMMENT, DEPEND_CLEAR);
    // The field starts empty, so the button has to start disabled; the dependency above ties it to
    // the field from then on.
    EnableWindow(GetDlgItem(dialog, IDC_FEEDBACK_SEND), FALSE);
    SetFocus(GetDlgItem(dialog, IDC_FEEDBACK_COMMENT));
    int result = wizard->RunPage();
    Logit("SETUP::FeedbackPage result=%d\n", result);
    return result;
}

// Returns TRUE when the device manager has done the work and the options page is not needed.
// Otherwise gRemovalOption holds the preset that the page starts with.
BOOL PresetRemovalOption()
{
    gRemovalOption = "0";
    STRING manager;
    STRING managerdir = DeviceManager(manager);
    // The length is tested first, then the leading characters are compared without regard to case:
    // a manager in C:\Tools matches a product in C:\tools\App. An empty directory would match
    // every path and is excluded beforehand.
    if (managerdir.NotEmpty() && gUninstallPath.Length() >= managerdir.Length() &&
        _strnicmp(gUninstallPath.Text(), managerdir.Text(), (size_t)managerdir.Length()) == 0) {
        // A product on a mobile device is removed by the device's own manager.
        OSYS::StartProgram(manager.Text(), NULL, NULL, Text(IDS_UNINSTALL_TITLE).Text(), STARTPROGRAM_SYNC);
        gRemovalOption = "1";
        Logit("SETUP::RemovalOptionsPage device manager %s ran\n", manager.Printable());
        return TRUE;
    }
    if (gUnattended.RemoveAll) gRemovalOption = "1";
    return FALSE;
}

int RemovalOptionsPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    if (PresetRemovalOption()) return WIZARD_NEXT;
    // Each button stands for a number in gRemovalOption, so a preset "1" shows up as the second
    // button selected.
    page->AddItem(new RADIOITEM(IDC_REMOVE_KEEP_DATA, &gRemovalOption, 0));
    page->AddItem(new RADIOITEM(IDC_REMOVE_EVERYTHING, &gRemovalOption, 1));
    // Answering no to the warning shows the page again, with the last choice still in
    // gRemovalOption. Cancelling, keeping the data, a silent run or a yes ends the loop.
    for (;;) {
        int result = wizard->RunPage();
        Logit("SETUP::RemovalOptionsPage result=%d option=%s\n", result, gRemovalOption.Printable());
        if (result == WIZARD_CANCEL) return WIZARD_CANCEL;
        if (gRemovalOption.ToInt() == 0) return result;
        // Unattended, "/REMOVEALL" on the command line is the answer to the warning.
        if (IsSilent()) return result;
        STRING warning = SETUP::FillPlaceholders(Text(IDS_REMOVE_ALL_WARNING) || Text(IDS_REMOVE_ALL_QUESTION),
                                                 "$PROGRAM", gRemoveAppName, "$DIR", gUninstallPath);
        if (DIDUZIVAZO::DestructiveYesNoMsgBox(wizard->Hwnd(), Text(IDS_UNINSTALL_TITLE), warning)) return result;
    }
}

int RemovalProgressPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    PROGRESSBAR progress(page->Hwnd(), IDC_REMOVE_PROGRESS, IDC_REMOVE_PROGRESS);
    // Comes before the thread starts, so that the user cannot press a button while the worker is
    // already removing files.
    wizard->DisableButtonsForWorker();
    // The block and the progress bar live on this function's stack and the thread works with their
    // addresses. Do not add a return between CreateThread and RunWorkerPage, or the worker would
    // use memory that is gone.
    REMOVEBLOCK block = {wizard, page, &progress};
    HANDLE worker = OSYS::CreateThread(RemoveWorker, &block);
    // A failed start is only logged here; the null handle goes on to RunWorkerPage, whose result
    // is returned as usual.
    if (!worker) Logit("SETUP::RemovalProgressPage the removal thread could not be started\n");
    int result = wizard->RunWorkerPage(worker, FALSE);
    Logit("SETUP::RemovalProgressPage result=%d\n", result);
    return result;
}

}  // namespace SETUP
