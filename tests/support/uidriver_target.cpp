// The program the UI driver's own test works on. Its first argument chooses what it shows:
//
//   box TITLE TEXT    a Yes/No message box; the exit code is the button (IDYES 6, IDNO 7)
//   environment NAME  an OK box with the text "cwd=<working folder>|NAME=<value>"; exit 1
//   wizard            a frame with header controls 666 and 667, Back 148, Next 149 and
//                     Cancel 2, over a child page; see WizardProc
//
// Its dialogs come from templates built in memory, so it needs no resource file.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Builds a DLGTEMPLATE with items; every piece sits on the alignment the format asks.
class TEMPLATE {
public:
    TEMPLATE(DWORD style, short cx, short cy, const char* title)
    {
        DLGTEMPLATE head = {};
        // DS_SETFONT obliges the template to carry a point size and a typeface after the title.
        // The order menu, class, title, size, typeface is fixed by the format, and the item count
        // in head starts at 0.
        head.style = style | DS_SETFONT;
        head.cx = cx;
        head.cy = cy;
        Append(&head, sizeof head);
        Word(0); // no menu
        Word(0); // standard class
        Text(title);
        Word(8);
        Text("MS Shell Dlg");
    }

    void Add(const char* className, int id, DWORD style, short x, short y, short cx, short cy, const char* text)
    {
        // Each item must start on a multiple of 4 bytes. On the first page, the buffer holds 104
        // bytes after the edit; the check box adds 58, and the resulting 162 are padded to 164
        // before the next item.
        while (Bytes.size() % 4)
            Bytes.push_back(0);
        DLGITEMTEMPLATE item = {};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = static_cast<WORD>(id);
        Append(&item, sizeof item);
        Text(className);
        Text(text);
        Word(0); // no creation data
        // The header's count must match the items appended, or the dialog is built without the
        // later ones. The header is looked up anew through data(), since appending may have moved
        // the buffer.
        ++reinterpret_cast<DLGTEMPLATE*>(Bytes.data())->cdit;
    }

    const DLGTEMPLATE* Get()
    {
        // The pointer refers to Bytes, so it holds only until the next Add or the end of this
        // object.
        return reinterpret_cast<const DLGTEMPLATE*>(Bytes.data());
    }

private:
    void Append(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        Bytes.insert(Bytes.end(), b, b + n);
    }
    void Word(WORD w)
    {
        Append(&w, sizeof w);
    }
    void Text(const char* s)
    {
        wchar_t wide[256];
        // The -1 makes the conversion include the null that ends each string in the template; an
        // empty string becomes a single zero word.
        int n = MultiByteToWideChar(CP_ACP, 0, s, -1, wide, 256);
        Append(wide, (n > 0 ? n : 1) * sizeof(wchar_t));
    }

    std::vector<unsigned char> Bytes;
};

// The first two must equal kWizardTitle and kWizardSubtitle in uidriver.h, or IsWizard no longer
// recognises the frame.
enum {
    IDC_TITLE = 666,
    IDC_SUBTITLE = 667,
    IDC_BACK = 148,
    IDC_NEXT = 149,
    IDC_EDIT = 201,
    IDC_SUMMARY = 202,
    IDC_CHECK = 301,
    IDC_RADIO1 = 401,
    IDC_RADIO2 = 402
};

HWND gFrame = nullptr;
HWND gPage = nullptr;
int gPageNumber = 0;
// Counts clicks that reached the page as notifications, so the summary shows that the driver's
// clicks arrived as messages and did not just change a state.
int gNotifications = 0;
std::string gSummary;

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
        (LOWORD(wParam) == IDC_CHECK || LOWORD(wParam) == IDC_RADIO1 || LOWORD(wParam) == IDC_RADIO2))
    {
        ++gNotifications;
        return TRUE;
    }
    return FALSE;
}

void ShowPage(int number)
{
    if (gPage)
    {
        // The choices live only in the page's controls, so they are read before DestroyWindow.
        // With the text abc, the box checked, the second radio and two counted clicks, the summary
        // is "edit=abc check=1 radio=2 notified=2".
        if (number == 2)
        {
            char text[256] = "";
            GetDlgItemTextA(gPage, IDC_EDIT, text, sizeof text);
            int radio = IsDlgButtonChecked(gPage, IDC_RADIO1) ? 1 : IsDlgButtonChecked(gPage, IDC_RADIO2) ? 2 : 0;
            char summary[400];
            std::snprintf(summary, sizeof summary, "edit=%s check=%u radio=%d notified=%d", text,
                          IsDlgButtonChecked(gPage, IDC_CHECK), radio, gNotifications);
            gSummary = summary;
        }
        DestroyWindow(gPage);
    }
    // Created without WS_VISIBLE, the page stays hidden until it has been moved into place below.
    // DS_CONTROL lets the Tab key move between its controls and the frame's.
    TEMPLATE page(WS_CHILD | DS_CONTROL, 220, 90, "");
    if (number == 1)
    {
        page.Add("EDIT", IDC_EDIT, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 150, 14, "first text");
        page.Add("BUTTON", IDC_CHECK, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 30, 150, 12, "A check box");
        page.Add("BUTTON", IDC_RADIO1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 46, 150, 12, "First choice");
        page.Add("BUTTON", IDC_RADIO2, BS_AUTORADIOBUTTON, 10, 60, 150, 12, "Second choice");
    }
    else
    {
        page.Add("STATIC", IDC_SUMMARY, SS_LEFT, 10, 10, 200, 40, gSummary.c_str());
    }
    gPage = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), page.Get(), gFrame, PageProc, 0);
    if (number == 1)
        CheckRadioButton(gPage, IDC_RADIO1, IDC_RADIO2, IDC_RADIO1);
    // The position is in dialog units, which MapDialogRect converts to pixels by the frame's font;
    // the size is left alone by SWP_NOSIZE.
    RECT area = {7, 40, 0, 0};
    MapDialogRect(gFrame, &area);
    SetWindowPos(gPage, HWND_TOP, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // The title changes only after the new page is shown, so a driver that waits for the title
    // finds that page in place.
    SetDlgItemTextA(gFrame, IDC_TITLE, number == 1 ? "Choices" : "Summary");
    SetDlgItemTextA(gFrame, IDC_SUBTITLE, number == 1 ? "Make your choices" : "What you chose");
    gPageNumber = number;
}

// Next on the first page moves to the summary page; Next on the summary asks "Finish the
// test?" and ends with exit code 0 on Yes. Cancel ends with exit code 2.
INT_PTR CALLBACK WizardProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_NEXT)
        {
            if (gPageNumber == 1)
                ShowPage(2);
            else if (MessageBoxA(frame, "Finish the test?", "Target", MB_YESNO | MB_ICONQUESTION) == IDYES)
                PostQuitMessage(0);
            return TRUE;
        }
        // IsDialogMessage turns the Esc key into this command, so Esc ends the wizard like the
        // button does.
        if (LOWORD(wParam) == IDCANCEL)
        {
            PostQuitMessage(2);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        PostQuitMessage(2);
        return TRUE;
    }
    return FALSE;
}

int RunWizard()
{
    TEMPLATE frame(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, 240, 160, "Target wizard");
    frame.Add("STATIC", IDC_TITLE, SS_LEFT, 7, 5, 220, 10, "");
    frame.Add("STATIC", IDC_SUBTITLE, SS_LEFT, 14, 18, 210, 10, "");
    // Nothing enables Back later, which gives the driver a control that is present but disabled.
    frame.Add("BUTTON", IDC_BACK, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 70, 140, 50, 14, "< Back");
    frame.Add("BUTTON", IDC_NEXT, BS_DEFPUSHBUTTON | WS_TABSTOP, 125, 140, 50, 14, "Next >");
    frame.Add("BUTTON", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 183, 140, 50, 14, "Cancel");
    gFrame = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), frame.Get(), nullptr, WizardProc, 0);
    if (!gFrame)
        return 10;
    // Needs gFrame, which is the page's parent and holds the header texts, so the frame must exist
    // first.
    ShowPage(1);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        // Handles Tab, Enter and the other dialog keys for this modeless dialog; messages it has
        // processed must not be dispatched again.
        if (IsDialogMessageA(gFrame, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DestroyWindow(gFrame);
    // For WM_QUIT, wParam holds the value given to PostQuitMessage: 0 after Yes, 2 after a cancel
    // or close.
    return static_cast<int>(msg.wParam);
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "box" && argc > 3)
        return MessageBoxA(nullptr, argv[3], argv[2], MB_YESNO | MB_ICONQUESTION);
    if (mode == "environment" && argc > 2)
    {
        char folder[MAX_PATH] = "", value[512] = "";
        GetCurrentDirectoryA(sizeof folder, folder);
        // For a variable that is not set, value stays empty and the text ends with "NAME=".
        GetEnvironmentVariableA(argv[2], value, sizeof value);
        std::string text = std::string("cwd=") + folder + "|" + argv[2] + "=" + value;
        return MessageBoxA(nullptr, text.c_str(), "Environment", MB_OK);
    }
    if (mode == "wizard")
        return RunWizard();
    // An unknown mode or too few arguments end here, with a code that differs from the results of
    // the modes.
    return 100;
}
