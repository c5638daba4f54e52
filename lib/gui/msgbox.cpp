/*
 * Puts up the program's message boxes and the shell's folder picker. Each box function first asks
 * Shown, which logs the call and checks the one process-wide mode; when the mode holds the box
 * back, the function returns its fixed answer and no window appears. Otherwise ShowBox finds the
 * owner, fills in a missing title, passes the text through ReflowMessageText and calls the system.
 * BrowseForFolder does not look at the mode, so its dialog appears even when boxes are held back.
 */
#include "gui/msgbox.h"

#include <objbase.h>
#include <shlobj.h>

#include "base/osys_win32.h"
#include "gui/windows_win32.h"
#include "resources/textids.h"
#include "runtime/quendal.h"

namespace {

constexpr int kBoxTextWidth = 55;

// Returns the id of the button pressed, or 0 when the system could not make the box.
int ShowBox(HWND window, const STRING& title, const STRING& text, UINT style)
{
    HWND owner = window ? WINDOW(window).GetTopLevel().Hwnd() : NULL;
    STRING caption = title.IsNull() ? OSYS::GetStringFromResource(IDS_DEFAULT_MESSAGE_TITLE) : title;
    STRING shown = ReflowMessageText(text, kBoxTextWidth, FALSE);
    WSTRING widetext(shown.IsNull() ? STRING("") : shown), widecaption(caption.IsNull() ? STRING("") : caption);
    return MessageBoxW(owner, widetext.Text(), widecaption.Text(), style | MB_SETFOREGROUND);
}

}  // namespace

namespace DIDUZIVAZO {

namespace {

MSGBOXMODE gMsgBoxMode = MSGBOX_SHOWALL;

// FALSE when the mode keeps the box from a person; the box is then logged with the answer
// taken in its place.
BOOL Shown(const char* kind, BOOL error, const STRING& title, const STRING& text, const char* answer)
{
    // Only ErrorMsgBox passes error as TRUE, so MSGBOX_ERRORSONLY holds back the retry box along
    // with the questions and notices.
    BOOL shown = gMsgBoxMode == MSGBOX_SHOWALL || (gMsgBoxMode == MSGBOX_ERRORSONLY && error);
    if (shown)
        Logit("DIDUZIVAZO::%s title=%s text=%s\n", kind, title.Printable(), text.Printable());
    else
        Logit("DIDUZIVAZO::%s not shown, answer %s: title=%s text=%s\n", kind, answer, title.Printable(),
              text.Printable());
    return shown;
}

}  // namespace

void SetMsgBoxMode(MSGBOXMODE mode) { gMsgBoxMode = mode; }
MSGBOXMODE GetMsgBoxMode() { return gMsgBoxMode; }

BOOL YesNoMsgBox(HWND window, const STRING& title, const STRING& text)
{
    if (!Shown("YesNoMsgBox", FALSE, title, text, "Yes")) return TRUE;
    return ShowBox(window, title, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

BOOL DestructiveYesNoMsgBox(HWND window, const STRING& title, const STRING& text)
{
    if (!Shown("DestructiveYesNoMsgBox", FALSE, title, text, "No")) return FALSE;
    return ShowBox(window, title, text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

BOOL YesNoMsgBoxDefaultNo(HWND window, const STRING& title, const STRING& text)
{
    if (!Shown("YesNoMsgBox", FALSE, title, text, "No")) return FALSE;
    return ShowBox(window, title, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void InfoMsgBox(HWND window, const STRING& title, const STRING& text)
{
    if (!Shown("InfoMsgBox", FALSE, title, text, "OK")) return;
    ShowBox(window, title, text, MB_OK | MB_ICONINFORMATION);
}

void ErrorMsgBox(HWND window, const STRING& title, const STRING& text)
{
    if (!Shown("ErrorMsgBox", TRUE, title, text, "OK")) return;
    ShowBox(window, title, text, MB_OK | MB_ICONERROR);
}

int RetryIgnoreCancelMsgBox(HWND window, const STRING& title, const STRING& text)
{
    if (!Shown("RetryIgnoreCancelMsgBox", FALSE, title, text, "Ignore")) return IDIGNORE;
    int answer = ShowBox(window, title, text, MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON3);
    // Abort is reported as Cancel. Whatever else is not Retry becomes Ignore, including the 0 of a
    // box that could not be made.
    return answer == IDRETRY ? IDRETRY : answer == IDABORT || answer == IDCANCEL ? IDCANCEL : IDIGNORE;
}

}  // namespace DIDUZIVAZO

STRING ReflowMessageText(const STRING& text, int width, BOOL force)
{
    STRING work(text);
    if (work.IsNull()) return work;
    // The pairs go first: replacing "\n" alone would turn each "\r\n" into two breaks, which the
    // loop below keeps as a paragraph end.
    work.Replace("\r\n", "\r", 1);
    work.Replace("\n", "\r", 1);

    // Tested after the breaks are unified, so the marker line matches with either line ending, and
    // in upper or lower case. The 11 characters are its ten visible ones plus the break.
    if (work.Length() >= 11 && _strnicmp(work.Text(), "##NOWRAP##\r", 11) == 0) {
        work.DropLeft(11);
        return work;
    }
    int len = work.Length();
    if (len < 2) return work;

    const char* s = work.Text();
    BOOL wrap = force || (OSYS::GetWinVersion() < 5 && width != -1);
    STRING out("", text.CodePage);
    out.AppendChar(s[0]);
    int column = 1;
    // The first and last characters are copied outside the loop, so s[i - 1] and s[i + 1] always
    // exist here. "ab\rcd" becomes "ab cd"; "ab \rcd" gives the same, as a break after a blank is
    // dropped; "ab\r\rcd" keeps both breaks.
    for (int i = 1; i < len - 1; i++) {
        char decided = s[i];
        BOOL dropped = FALSE;
        if (decided == '\r') {
            char next = s[i + 1];
            if (s[i - 1] == '\r' || next == '\r' || next == ' ' || next == '\t')
                column = 0;
            else if (s[i - 1] == ' ')
                dropped = TRUE;
            else
                decided = ' ';
        }
        if (!dropped) out.AppendChar(decided);
        column++;
        // Only a blank can turn into a break, so no word is split and a line may run past width.
        // With width 55, the first line breaks at the first blank from its 56th character on.
        if (wrap && column > width && decided == ' ' && !dropped) {
            out[out.Length() - 1] = '\r';
            column = 0;
        }
    }
    out.AppendChar(s[len - 1]);
    return out;
}

namespace {

int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM lParam, LPARAM data)
{
    const WSTRING* start = (const WSTRING*)data;
    // The dialog must exist before a folder can be selected in it, hence the wait for this
    // message. TRUE says that the last argument is a path and not an item list.
    if (message == BFFM_INITIALIZED && start && start->NotEmpty())
        SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, (LPARAM)start->Text());
    if (message == BFFM_VALIDATEFAILEDA || message == BFFM_VALIDATEFAILEDW) return 1;
    return 0;
}

}  // namespace

STRING BrowseForFolder(HWND window, const STRING& title, const STRING& startfolder)
{
    // The new dialog style needs COM on this thread. A thread that was already initialized also
    // reports success and needs the matching CoUninitialize; after a failure that call must not be
    // made.
    HRESULT hr = CoInitialize(NULL);
    WSTRING start(startfolder.Text(), STRING_DEFAULT_CODEPAGE);

    BROWSEINFOA bi = {};
    bi.hwndOwner = window ? WINDOW(window).GetTopLevel().Hwnd() : NULL;
    bi.lpszTitle = title.Text();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bi.lpfn = BrowseCallback;
    // A pointer to a local is enough, because SHBrowseForFolderA returns only after the dialog has
    // closed.
    bi.lParam = (LPARAM)&start;

    STRING result;
    LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
    if (pidl) {
        char path[MAX_PATH + 1] = {};
        BOOL ok = SHGetPathFromIDListA(pidl, path);
        IMalloc* allocator = NULL;
        // The item list belongs to the caller and goes back to the shell's allocator, whether or
        // not it could be turned into a path.
        if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
            allocator->Free(pidl);
            allocator->Release();
        }
        if (ok) {
            result = STRING(path);
            if (result.Length() > 0 && result[result.Length() - 1] == '\\') result.DropRight(1);
        }
    }
    if (SUCCEEDED(hr)) CoUninitialize();
    return result;
}
