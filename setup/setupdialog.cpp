#include "setup/setupdialog.h"

#include <windows.h>
#include <commctrl.h>

#include "base/osys_win32.h"
#include "gui/msgbox.h"
#include "gui/windraw_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"
#include "setup/outcome.h"
#include "setup/unattended.h"

SETUPSTEP steps[STEPMAX];

int SystemDpi()
{
    HDC screen = GetDC(NULL);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(NULL, screen);
    return dpi > 0 ? dpi : 96;
}

int WindowDpi(HWND window)
{
    // Windows 10 1607 and later know the DPI of each window's screen.
    typedef UINT(WINAPI * PFNGETDPIFORWINDOW)(HWND);
    static PFNGETDPIFORWINDOW pfnGetDpiForWindow =
        (PFNGETDPIFORWINDOW)(void*)GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow");
    UINT dpi = pfnGetDpiForWindow && window ? pfnGetDpiForWindow(window) : 0;
    return dpi ? (int)dpi : SystemDpi();
}

namespace {

HBRUSH gHeaderBrush = NULL;

// The header icon's size at 96 dots per inch; the icons hold it at 150 and 200 % as well.
const int kHeaderIconSize = 32;

HICON LoadProgramIcon(int id, int pixels)
{
    return (HICON)LoadImageA(gInstance, MAKEINTRESOURCEA(id), IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR);
}

void ReplaceIcon(HICON& slot, HICON icon)
{
    if (slot) DestroyIcon(slot);
    slot = icon;
}

// The header texts and the icon lie on the white header band; they are painted on white.
LRESULT HeaderColourHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CTLCOLORSTATIC) {
        int id = GetDlgCtrlID((HWND)lParam);
        if (id != IDC_WIZARD_TITLE && id != IDC_WIZARD_SUBTITLE && id != IDC_WIZARD_HEADER_ICON)
            return 0;
        if (!gHeaderBrush) gHeaderBrush = CreateSolidBrush(RGB(255, 255, 255));
        SetBkColor((HDC)wParam, RGB(255, 255, 255));
        return (LRESULT)gHeaderBrush;
    }
    if (message == WM_DESTROY && gHeaderBrush) {
        DeleteObject(gHeaderBrush);
        gHeaderBrush = NULL;
    }
    return 0;
}

}  // namespace

SETUPDIALOGBOX::SETUPDIALOGBOX(const STRING& title, const STRING& cancelquestion, int ignored,
                               int subtitlesize)
    : DATADIALOGBOX(IDD_WIZARD_FRAME, NULL, NULL),
      pSubDlg(NULL),
      fpPageHook(NULL),
      fpWithoutPage(NULL),
      hTitleFont(NULL),
      hSubtitleFont(NULL),
      SubtitleSize(subtitlesize),
      CancelQuestion(cancelquestion),
      pHeaderLine(NULL),
      pButtonLine(NULL),
      hFocus(NULL),
      WindowIconId(0),
      HeaderIconId(0),
      hBigIcon(NULL),
      hSmallIcon(NULL),
      hHeaderIcon(NULL),
      LastPage(FALSE)
{
    pHeaderLine = new HLINE3D(hWnd, IDC_WIZARD_LINE_HEADER);
    pButtonLine = new HLINE3D(hWnd, IDC_WIZARD_LINE_BUTTONS);
    if (!hWnd) return;

    SetText(title);
    HookProc = HeaderColourHook;
    SetWindowIcon(1);

    CONTROL subtitle(hWnd, IDC_WIZARD_SUBTITLE);
    RECT r = subtitle.GetRect();
    subtitle.Move(r.left, r.top + 1);
    CONTROL(hWnd, IDC_WIZARD_SPARE).Show(SW_HIDE);

    RECT header = CONTROL(hWnd, IDC_WIZARD_HEADER).GetRect();
    RECT area = CONTROL(hWnd, IDC_WIZARD_PAGE_AREA).GetRect();
    RECT back = CONTROL(hWnd, IDC_WIZARD_BACK).GetRect();
    pHeaderLine->Move(0, header.bottom - 1, header.right, 2);
    pHeaderLine->Show(SW_SHOW);
    pButtonLine->Move(0, area.bottom + (back.top - area.bottom) / 4, header.right, 2);
    pButtonLine->Show(SW_SHOW);
    Logit("SETUPDIALOGBOX::SETUPDIALOGBOX title=%s\n", title.Printable());
}

SETUPDIALOGBOX::~SETUPDIALOGBOX()
{
    ASSERT(!this->pSubDlg);
    DestroyPage();
    delete pHeaderLine;
    delete pButtonLine;
    pHeaderLine = pButtonLine = NULL;
    // The header controls use the fonts until the frame is gone.
    if (hWnd && IsWindow(hWnd)) WINDOW::Destroy();
    if (hTitleFont) DeleteObject(hTitleFont);
    if (hSubtitleFont) DeleteObject(hSubtitleFont);
    ReplaceIcon(hBigIcon, NULL);
    ReplaceIcon(hSmallIcon, NULL);
    ReplaceIcon(hHeaderIcon, NULL);
}

void SETUPDIALOGBOX::SetWindowIcon(int id)
{
    WindowIconId = id;
    if (!hWnd) return;
    int dpi = FrameDpi();
    HICON big = LoadProgramIcon(id, MulDiv(GetSystemMetrics(SM_CXICON), dpi, SystemDpi()));
    HICON small = LoadProgramIcon(id, MulDiv(GetSystemMetrics(SM_CXSMICON), dpi, SystemDpi()));
    SendMessageA(hWnd, WM_SETICON, ICON_BIG, (LPARAM)big);
    SendMessageA(hWnd, WM_SETICON, ICON_SMALL, (LPARAM)small);
    ReplaceIcon(hBigIcon, big);
    ReplaceIcon(hSmallIcon, small);
}

BOOL SETUPDIALOGBOX::SetHeaderIcon(int id)
{
    HeaderIconId = id;
    if (!hWnd) return FALSE;
    HICON icon = id ? LoadProgramIcon(id, MulDiv(kHeaderIconSize, FrameDpi(), 96)) : NULL;
    SendDlgItemMessageA(hWnd, IDC_WIZARD_HEADER_ICON, STM_SETICON, (WPARAM)icon, 0);
    ReplaceIcon(hHeaderIcon, icon);
    return icon != NULL;
}

int SETUPDIALOGBOX::FrameDpi() const
{
    return Dpi ? Dpi : WindowDpi(hWnd);
}

void SETUPDIALOGBOX::SetPagePicture(int id, int first, COLORREF transparent)
{
    HWND control = id && pSubDlg ? GetDlgItem(pSubDlg->Hwnd(), id) : NULL;
    HWND old = PictureId && pSubDlg ? GetDlgItem(pSubDlg->Hwnd(), PictureId) : NULL;
    PictureId = control ? id : 0;
    PictureFirst = first;
    PictureTransparent = transparent;
    HBITMAP picture = NULL;
    if (control) {
        // Drawn for 100 %, 150 % and 200 %: the closest is shown as drawn, never stretched.
        int percent = MulDiv(FrameDpi(), 100, 96);
        int bitmap = first + (percent >= 175 ? 2 : percent >= 125 ? 1 : 0);
        COLORMAP map = {transparent, GetSysColor(COLOR_BTNFACE)};
        typedef HBITMAP(WINAPI * CREATEMAPPEDBITMAPPROC)(HINSTANCE, INT_PTR, UINT, LPCOLORMAP, int);
        HMODULE controls = QUENDALAPP::CommonControls();
        CREATEMAPPEDBITMAPPROC create =
            controls ? (CREATEMAPPEDBITMAPPROC)(void*)GetProcAddress(controls, "CreateMappedBitmap") : NULL;
        picture = create ? create(gInstance, bitmap, 0, &map, 1) : NULL;
        Logit("SETUPDIALOGBOX::SetPagePicture bitmap %d %s\n", bitmap, picture ? "loaded" : "missing");
        LONG style = GetWindowLongW(control, GWL_STYLE);
        SetWindowLongW(control, GWL_STYLE, (style & ~(SS_TYPEMASK | SS_CENTERIMAGE)) | SS_BITMAP);
        SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)picture);
    } else if (old && IsWindow(old)) {
        // The control does not own its picture; it lets go of it before the picture is deleted.
        SendMessageW(old, STM_SETIMAGE, IMAGE_BITMAP, 0);
    }
    if (hPicture) DeleteObject(hPicture);
    hPicture = picture;
}

void SETUPDIALOGBOX::CreatePage(int dialog, HMODULE module, const STRING& title,
                                const STRING& subtitle)
{
    CONTROL titlecontrol(hWnd, IDC_WIZARD_TITLE);
    CONTROL subtitlecontrol(hWnd, IDC_WIZARD_SUBTITLE);
    titlecontrol.SetText(title);
    subtitlecontrol.SetText(subtitle);
    if (!hTitleFont) {
        hTitleFont = CreateDisplayFont("Arial", 9, TRUE, FALSE, FALSE, 1252);
        SendMessageA(titlecontrol.Hwnd(), WM_SETFONT, (WPARAM)hTitleFont, TRUE);
    }
    if (!hSubtitleFont && SubtitleSize != -1) {
        hSubtitleFont = CreateDisplayFont("Arial", SubtitleSize, TRUE, FALSE, FALSE, 1252);
        SendMessageA(subtitlecontrol.Hwnd(), WM_SETFONT, (WPARAM)hSubtitleFont, TRUE);
    }

    CONTROL area(hWnd, IDC_WIZARD_PAGE_AREA);
    area.Show(SW_SHOW);
    RECT rect = area.GetRect();
    area.Show(SW_HIDE);

    pSubDlg = new DATADIALOG(dialog, this, module);
    if (!pSubDlg->IsValid()) {
        // The page still runs without a window, over an empty page area, so that the user
        // can go on or cancel.
        Assert(0, "this->pSubDlg", __FILE__, __LINE__, NULL);
        return;
    }
    pSubDlg->RemoveStyle(WS_BORDER);
    pSubDlg->MoveTo(rect);
    HWND page = pSubDlg->Hwnd();
    SetWindowLongA(page, GWL_EXSTYLE, GetWindowLongA(page, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    pSubDlg->Show(SW_SHOW);
}

void SETUPDIALOGBOX::DestroyPage()
{
    SetPagePicture(0, 0, 0);
    delete pSubDlg;
    pSubDlg = NULL;
}

void SETUPDIALOGBOX::MakeDefaultButton(int id)
{
    // The dialog manager presses the default id on Enter; the style only draws the frame.
    SendMessageA(hWnd, DM_SETDEFID, (WPARAM)id, 0);
    SendMessageA(GetDlgItem(hWnd, id), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

namespace {

BOOL TakesDefaultFrame(HWND window)
{
    return (SendMessageW(window, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void DrawAsDefault(HWND button, BOOL drawn)
{
    BOOL now = (SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
    if (now != drawn) SendMessageW(button, BM_SETSTYLE, drawn ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

}  // namespace

void SETUPDIALOGBOX::DrawDefaultButton()
{
    // The dialog manager draws the default frame on a push button that takes the focus, but
    // takes it back only from the frame's own buttons and only when the focus moves by key:
    // a page's button clicked away from kept its frame beside Next's. The one button that
    // Enter presses is drawn so: the focused push button, or else the default id's.
    if (!hWnd) return;
    // While another window is in front, the control that gets the focus back on activation
    // keeps its look.
    HWND focus = GetFocus();
    if (!focus || !IsChild(hWnd, focus)) focus = hFocus;
    HWND pressed = focus && IsChild(hWnd, focus) && TakesDefaultFrame(focus)
                       ? focus
                       : GetDlgItem(hWnd, LOWORD(SendMessageW(hWnd, DM_GETDEFID, 0, 0)));
    const int frameButtons[] = {IDC_WIZARD_BACK, IDC_WIZARD_NEXT, IDC_WIZARD_CANCEL};
    for (int id : frameButtons) {
        HWND button = GetDlgItem(hWnd, id);
        if (button) DrawAsDefault(button, button == pressed);
    }
    if (!pSubDlg || !pSubDlg->Hwnd()) return;
    for (HWND child = GetWindow(pSubDlg->Hwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (TakesDefaultFrame(child)) DrawAsDefault(child, child == pressed);
}

void SETUPDIALOGBOX::SetupButtons(BOOL first, BOOL last)
{
    CONTROL back(hWnd, IDC_WIZARD_BACK);
    CONTROL next(hWnd, IDC_WIZARD_NEXT);
    CONTROL cancel(hWnd, IDC_WIZARD_CANCEL);
    if (last) {
        next.Show(SW_HIDE);
        back.Show(SW_HIDE);
        cancel.SetText(OSYS::GetStringFromResource(IDS_FINISH_BUTTON));
        MakeDefaultButton(IDC_WIZARD_CANCEL);
        cancel.Invalidate();
        FocusControl(cancel.Hwnd());
        return;
    }
    SendMessageA(back.Hwnd(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (first) {
        back.Show(SW_HIDE);
    } else {
        back.Show(SW_SHOW);
        back.Invalidate();
    }
    next.Show(SW_SHOW);
    MakeDefaultButton(IDC_WIZARD_NEXT);
    next.Invalidate();
    FocusControl(next.Hwnd());
}

void SETUPDIALOGBOX::FocusControl(HWND control)
{
    hFocus = control;
    ::SetFocus(control);
}

BOOL SETUPDIALOGBOX::RestoreFocus()
{
    HWND control = hFocus;
    if (!control || !IsChild(hWnd, control) || !IsWindowVisible(control) || !IsWindowEnabled(control)) {
        // What had the focus is gone or disabled: Enter's button is always a visible place.
        control = GetDlgItem(hWnd, LOWORD(SendMessageA(hWnd, DM_GETDEFID, 0, 0)));
        if (!control || !IsWindowVisible(control) || !IsWindowEnabled(control)) return FALSE;
    }
    FocusControl(control);
    return TRUE;
}

BOOL SETUPDIALOGBOX::AskCancel()
{
    // A page that failed has said why, and an unattended run has nobody to go on with it:
    // either ends without the question.
    BOOL failed = SETUP::GetOutcome() >= SETUP::OUTCOME_FAILED;
    if (!failed && !SETUP::IsSilent() && DIDUZIVAZO::YesNoMsgBox(hWnd, GetText(), CancelQuestion)) return TRUE;
    SETUP::SetOutcome(SETUP::OUTCOME_CANCELLED, "the wizard was cancelled");
    return FALSE;
}

int SETUPDIALOGBOX::Run(SETUPSTEP* steps, int finish)
{
    int step = 0;
    // A first page that repeats the previous result moves on.
    int previous = WIZARD_NEXT;
    int wizardresult = 0;
    if (!IsValid()) {
        SETUP::SetOutcome(SETUP::OUTCOME_FAILED, "the wizard frame could not be created");
        return 0;
    }
    for (;;) {
        if (step >= STEPMAX || steps[step].idstep == 0) {
            // Past the table's end there is nothing to show: the wizard ends unfinished.
            Assert(0, "steps[step].idstep!=0", __FILE__, __LINE__, NULL);
            SETUP::SetOutcome(SETUP::OUTCOME_FAILED, "the wizard ran past its last step");
            break;
        }
        SETUPSTEP entry = steps[step];
        BOOL last = entry.idstep == finish;
        LastPage = last;

        int result = fpWithoutPage && !last ? fpWithoutPage(this, entry.idstep) : WIZARD_SHOWPAGE;
        if (result == WIZARD_SHOWPAGE) {
            CreatePage(entry.iddialog, entry.hmodule, OSYS::GetStringFromResource(entry.idtitle),
                       OSYS::GetStringFromResource(entry.idsubtitle));
            SetupButtons(step == 0, last);
            HWND page = pSubDlg->Hwnd();

            if (fpPageHook)
                fpPageHook(NEWSETUPHOOK_PAGEBEFORE, entry.idstep, (void*)hWnd, (void*)page,
                           (void*)entry.pfnPage, (void*)(INT_PTR)entry.hookparam);
            result = entry.pfnPage ? entry.pfnPage(this, pSubDlg) : RunPage();
            if (fpPageHook)
                fpPageHook(NEWSETUPHOOK_PAGEAFTER, entry.idstep, (void*)hWnd, (void*)page,
                           (void*)entry.pfnPage, (void*)(INT_PTR)result);
            DestroyPage();
        } else {
            Logit("SETUPDIALOGBOX::Run step=%d decided without its page\n", step);
        }

        if (result == WIZARD_REPEAT) result = previous;
        Logit("SETUPDIALOGBOX::Run step=%d id=%d result=%d\n", step, entry.idstep, result);

        if (result == WIZARD_BACK) {
            if (step > 0)
                step--;
            else
                ASSERT(FALSE);
        } else if (result == WIZARD_NEXT) {
            // A Next that reaches the last page after its button went (a click queued while
            // the page before pressed Next itself) finishes the wizard; there is nothing after it.
            if (last && (step + 1 >= STEPMAX || steps[step + 1].idstep == 0)) {
                wizardresult = 1;
                break;
            }
            step++;
        } else if (result == WIZARD_CANCEL) {
            if (last) {
                wizardresult = 1;
                break;
            }
            if (CancelAsked || !AskCancel()) break;
        }
        previous = result;
    }
    Logit("SETUPDIALOGBOX::Run returns %d\n", wizardresult);
    return wizardresult;
}

int SETUPDIALOGBOX::RunPage()
{
    if (SETUP::IsSilent()) {
        // Unattended, a page keeps the values its procedure (or a switch) preset; its
        // controls show them for the product hook, which may read them.
        if (pSubDlg) pSubDlg->ToControls();
        Logit("SETUPDIALOGBOX::RunPage unattended, last= %d\n", LastPage);
        return LastPage ? WIZARD_CANCEL : WIZARD_NEXT;
    }
    if (pSubDlg) pSubDlg->ToControls();
    Show(SW_SHOW);
    if (pSubDlg && pSubDlg->IsValid() && !ButtonFocus) {
        int id = pSubDlg->FocusFirstControl();
        if (id) FocusControl(GetDlgItem(pSubDlg->Hwnd(), id));
    }

    ButtonFocus = FALSE;
    BOOL cancelonpage = CancelOnPage;
    CancelOnPage = FALSE;
    CancelAsked = FALSE;
    int result = 0;
    HWND frame = hWnd;
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, NULL, 0, 0);
        if (got == 0 || got == -1) {
            // WM_QUIT belongs to the outermost loop; leave it there for it.
            if (got == 0) PostQuitMessage((int)msg.wParam);
            break;
        }
        if (msg.message != WMU_ENDMODAL && IsDialogMessage(frame, &msg)) {
            DrawDefaultButton();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.message == WMU_ENDMODAL && msg.hwnd == frame) {
            result = (int)msg.wParam;
            if (result == WIZARD_CANCEL && cancelonpage && !LastPage) {
                if (AskCancel()) {
                    RestoreFocus();
                    continue;
                }
                CancelAsked = TRUE;
            }
            break;
        }
        if (!IsWindow(frame)) break;
        DrawDefaultButton();
    }
    if (pSubDlg) pSubDlg->FromControls();
    return result;
}

void SETUPDIALOGBOX::DisableButtonsForWorker()
{
    static const int kButtons[] = {IDC_WIZARD_BACK, IDC_WIZARD_NEXT, IDC_WIZARD_CANCEL};
    for (int id : kButtons) EnableWindow(GetDlgItem(hWnd, id), FALSE);
    // A disabled button that kept the focus would take no keys (Windows leaves it there), and
    // a page left without it answers none: the page's first control takes it (Show details
    // while copying), else the frame.
    int id = pSubDlg && pSubDlg->Hwnd() ? pSubDlg->FocusFirstControl() : 0;
    FocusControl(id ? GetDlgItem(pSubDlg->Hwnd(), id) : hWnd);
}

int SETUPDIALOGBOX::RunUnattendedWorkerPage(HANDLE worker, void (*cancel)())
{
    if (SETUP::gUnattended.Mode != SETUP::RUNMODE_SILENT) cancel = NULL;
    if (SETUP::gUnattended.Mode == SETUP::RUNMODE_SILENT) {
        // The progress window: the frame with the product's title, the page and no buttons
        // but Cancel.
        CONTROL(hWnd, IDC_WIZARD_BACK).Show(SW_HIDE);
        CONTROL(hWnd, IDC_WIZARD_NEXT).Show(SW_HIDE);
        if (worker && cancel) EnableWindow(GetDlgItem(hWnd, IDC_WIZARD_CANCEL), TRUE);
        Show(SW_SHOW);
    }
    // Whatever the worker sends or posts is delivered while it runs; its clicks on the
    // frame's buttons are for a person and are dropped.
    while (worker) {
        DWORD rc = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
        if (rc != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_COMMAND && msg.hwnd == hWnd) continue;
            if (msg.message == WMU_ENDMODAL && msg.hwnd == hWnd) {
                // The person watching pressed Cancel (or closed the window): no question, as
                // in every unattended run; the worker stops and undoes its work.
                if (cancel && (int)msg.wParam == WIZARD_CANCEL) {
                    Logit("SETUPDIALOGBOX::RunUnattendedWorkerPage cancelled\n");
                    EnableWindow(GetDlgItem(hWnd, IDC_WIZARD_CANCEL), FALSE);
                    cancel();
                    cancel = NULL;
                }
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (worker) OSYS::WaitThread(worker, -1);
    if (SETUP::gUnattended.Mode == SETUP::RUNMODE_SILENT) Show(SW_HIDE);
    if (!worker) SETUP::SetOutcome(SETUP::OUTCOME_FAILED, "the worker could not be started");
    int result = SETUP::GetOutcome() >= SETUP::OUTCOME_CANCELLED || LastPage ? WIZARD_CANCEL : WIZARD_NEXT;
    Logit("SETUPDIALOGBOX::RunUnattendedWorkerPage result= %d\n", result);
    return result;
}

int SETUPDIALOGBOX::RunWorkerPage(HANDLE worker, BOOL backonfailure, void (*cancel)())
{
    if (SETUP::IsSilent()) return RunUnattendedWorkerPage(worker, cancel);
    if (!worker) {
        EnableWindow(GetDlgItem(hWnd, IDC_WIZARD_BACK), backonfailure);
        EnableWindow(GetDlgItem(hWnd, IDC_WIZARD_CANCEL), TRUE);
    }
    int result = RunPage();
    if (worker) {
        // The worker's last messages to the wizard are sent, and may still be on their way
        // when the page has ended. Posted messages stay queued for the next page's loop.
        for (;;) {
            DWORD rc = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_SENDMESSAGE);
            if (rc != WAIT_OBJECT_0 + 1) break;
            MSG msg;
            PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        OSYS::WaitThread(worker, -1);
    }
    ::SetFocus(hWnd);
    return result;
}

INT_PTR SETUPDIALOGBOX::DialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // Enter without a default button arrives as IDOK. It stands for Next, but only while
        // Next can be pressed: a hidden or disabled button must not end the page.
        HWND next = GetDlgItem(hWnd, IDC_WIZARD_NEXT);
        if (!next || !IsWindowVisible(next) || !IsWindowEnabled(next)) return TRUE;
        wParam = MAKEWPARAM(IDC_WIZARD_NEXT, BN_CLICKED);
        lParam = (LPARAM)next;
    } else if (message == WM_SETFOCUS && hFocus == hWnd) {
        // The dialog manager would pass the focus on to a control; the frame keeps it itself.
        return TRUE;
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        // Escape and the window's close box arrive as Cancel; while a worker keeps the button
        // disabled they must not end its page either.
        HWND cancel = GetDlgItem(hWnd, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return TRUE;
    } else if (message == WMU_WIZARDFOCUS) {
        HWND control = GetDlgItem(hWnd, (int)wParam);
        if (control) FocusControl(control);
        return TRUE;
    } else if (message == WM_DPICHANGED) {
        // The message carries the new screen's DPI; the window may not report it yet.
        Dpi = HIWORD(wParam) ? HIWORD(wParam) : 0;
        const RECT* suggested = (const RECT*)lParam;
        if (suggested)
            SetWindowPos(hWnd, NULL, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowIcon(WindowIconId);
        if (HeaderIconId) SetHeaderIcon(HeaderIconId);
        if (PictureId) SetPagePicture(PictureId, PictureFirst, PictureTransparent);
        return TRUE;
    } else if (message == WM_ACTIVATE) {
        // The dialog manager would give the focus back to the first tab stop when nothing
        // had it at deactivation; the frame keeps the control that was chosen instead.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hWnd, focus)) hFocus = focus;
            return TRUE;
        }
        if (!HIWORD(wParam) && RestoreFocus()) return TRUE;
    }
    return DATADIALOGBOX::DialogProc(message, wParam, lParam);
}

BOOL SETUPDIALOGBOX::IsDialogMessage(HWND hwnd, MSG* msg)
{
    // The dialog manager hands every key to a multi-line edit, which passes Tab, Escape and
    // Enter on to its own parent: on a page that is the page, which knows neither the frame's
    // buttons nor its other controls, so the keys would go round the page or nowhere. The
    // frame takes them as it does for any other control; Ctrl+Tab and a wanted Enter stay the
    // edit's.
    HWND page = pSubDlg ? pSubDlg->Hwnd() : NULL;
    LONG style = GetWindowLongA(msg->hwnd, GWL_STYLE);
    if (msg->message == WM_KEYDOWN && (style & ES_MULTILINE) && page && IsChild(page, msg->hwnd) &&
        GetKeyState(VK_CONTROL) >= 0 && (SendMessageW(msg->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) {
        WPARAM key = msg->wParam;
        if (key == VK_TAB) {
            SendMessageW(hWnd, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, 0);
            return TRUE;
        }
        // Enter stands for Next (see IDOK in DialogProc) unless the edit wants it.
        int id = key == VK_ESCAPE ? IDCANCEL : key == VK_RETURN && !(style & ES_WANTRETURN) ? IDOK : 0;
        if (id) {
            SendMessageW(hWnd, WM_COMMAND, id, (LPARAM)GetDlgItem(hWnd, id));
            return TRUE;
        }
    }
    return ::IsDialogMessageW(hwnd, msg);
}
