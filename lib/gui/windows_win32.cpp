#include "gui/windows_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include "base/osys_win32.h"
#include "base/stringarray.h"
#include "gui/wincontrols_win32.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"

namespace {

// Supplies the number in generated class names. It only counts up, so two windows created without
// a class name never share a class, and each gets its own icon and cursor.
int gWindowClassCounter = 0;

void ProcessMessagesHook(int max)
{
    WINDOW::WinProcessMessages(max);
}

// Long waits in the operating-system layer keep the windows alive through the toolkit.
struct PUMPHOOKINSTALLER {
    // Runs during static initialization, so no start-up code has to call anything to install the
    // hook.
    PUMPHOOKINSTALLER() { OSYS::gpfnProcessMessages = ProcessMessagesHook; }
} gPumpHookInstaller;

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and lifetime

WINDOW::WINDOW() : AutoDestroy(FALSE)
{
}

// A null handle gives an empty object: Id keeps the -1 set by BASEWINDOW.
WINDOW::WINDOW(HWND hwnd) : AutoDestroy(FALSE)
{
    hWnd = hwnd;
    if (!hwnd) return;
    Id = (int)GetWindowLongPtrA(hwnd, GWLP_ID);
    if (Id != 0) return;
    // Only windows of this process can answer: the message carries a pointer into our own
    // address space.
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process != GetCurrentProcessId()) return;
    // Starts at 0 because a window procedure that doesn't know WMU_GETID leaves it untouched.
    // SendMessageA returns only after the message was handled, so a pointer to this local is
    // valid.
    int id = 0;
    SendMessageA(hwnd, WMU_GETID, (WPARAM)&id, 0);
    Id = id;
}

// While this constructor runs, virtual calls still resolve to WINDOW's own handlers, so messages
// sent during creation don't reach a derived class. OnCreate does reach it, because it is
// triggered by a posted message. A failed creation shows only as hWnd being 0.
WINDOW::WINDOW(DWORD style, const char* title, int x, int y, int width, int height, HWND parent,
               int id, int menuid, const char* classname, HCURSOR cursor)
    : AutoDestroy(FALSE)
{
    Create(style, title, x, y, width, height, parent, id, menuid, classname, cursor);
    AutoDestroy = TRUE;
}

// The window's user data still points to the original object, so messages keep going there. The
// copied HookProc is plain data and is not called on behalf of the copy.
WINDOW::WINDOW(const WINDOW& other) : BASEWINDOW(), AutoDestroy(FALSE)
{
    hWnd = other.hWnd;
    Id = other.Id;
    HookProc = other.HookProc;
}

WINDOW& WINDOW::operator=(const WINDOW& other)
{
    if (this == &other) return *this;
    hWnd = other.hWnd;
    Id = other.Id;
    HookProc = other.HookProc;
    // Cleared whatever it was before, so an owning object that is assigned to gives up ownership.
    AutoDestroy = FALSE;
    return *this;
}

WINDOW::~WINDOW()
{
    // The user or a parent may have destroyed the window already, hence the IsWindow test.
    if (AutoDestroy && hWnd && IsWindow(hWnd)) {
        Logit("WINDOW::~WINDOW auto-destroying %s %d\n", GetText().Printable(), Id);
        // The derived part of the object is gone by now, so the WM_DESTROY sent from here reaches
        // WINDOW::OnDestroy. A derived class that needs its own OnDestroy must have the window
        // destroyed earlier.
        WINDOW::Destroy();
    }
    hWnd = 0;
}

// DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so handlers still see a valid
// hWnd. Afterwards the object is empty, even if the call failed.
BOOL WINDOW::Destroy()
{
    BOOL ok = DestroyWindow(hWnd);
    hWnd = 0;
    return ok;
}

BOOL WINDOW::Create(DWORD style, const char* title, int x, int y, int width, int height,
                    HWND parent, int id, int menuid, const char* classname, HCURSOR cursor)
{
    hWnd = 0;
    HookProc = NULL;
    Id = id;

    char generated[32];
    if (!classname || !*classname) {
        SafeFormat(generated, sizeof(generated), "AppWindow%d", gWindowClassCounter++);
        classname = generated;
    }

    WSTRING wideclass(classname, UNICODE_CPSYSTEM);
    WSTRING widetitle(title, UNICODE_CPSYSTEM);
    WNDCLASSW wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = QuendalWindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = gResourceModule;
    wc.hIcon = LoadIconA(gResourceModule, MAKEINTRESOURCEA(id));
    if (!wc.hIcon) wc.hIcon = LoadIconA(gInstance, MAKEINTRESOURCEA(1));
    if (!wc.hIcon) wc.hIcon = LoadIconA(gResourceModule, MAKEINTRESOURCEA(1));
    wc.hCursor = cursor ? cursor : LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(LTGRAY_BRUSH);
    wc.lpszClassName = wideclass.Text();
    RegisterClassW(&wc);  // an existing class of that name is fine

    HMENU menu;
    if (style & WS_CHILD)
        menu = (HMENU)(INT_PTR)id;
    else
        menu = menuid ? LoadMenuA(gResourceModule, MAKEINTRESOURCEA(menuid)) : NULL;

    QUENDALAPP::CommonControls();
    HWND created = CreateWindowExW(0, wideclass.Text(), widetitle.Text(), style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                   x, y, width, height, parent, menu, gResourceModule, this);
    if (created && !hWnd) hWnd = created;
    if (!hWnd) return FALSE;

    if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
        RECT client = GetClientRect();
        if ((width == CW_USEDEFAULT && client.right <= client.left) ||
            (height == CW_USEDEFAULT && client.bottom <= client.top))
            Move(32, 32, 600, 400);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// The toolkit's window procedure

LRESULT CALLBACK QuendalWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_CREATE, such as WM_NCCREATE, find no object yet and go to
    // DefWindowProcW below.
    if (message == WM_CREATE && lParam) {
        WINDOW* created = (WINDOW*)((CREATESTRUCTW*)lParam)->lpCreateParams;
        if (created) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)created);
            created->hWnd = hwnd;
        }
    }
    WINDOW* object = (WINDOW*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (!object) return DefWindowProcW(hwnd, message, wParam, lParam);

    LRESULT hookresult = 0;
    // The hook can't stop the object from seeing the message. Its answer is combined bitwise with
    // the object's, so a hook that only watches must return 0.
    if (object->HookProc) hookresult = object->HookProc(hwnd, message, wParam, lParam);
    HandleDebugHotkey(message, wParam, lParam);
    LRESULT result = object->WindowProc(message, wParam, lParam) | hookresult;

    // The object is still used here after its WindowProc has returned, so no handler may delete it
    // while WM_NCDESTROY is being processed.
    if (message == WM_NCDESTROY) {
        // The object may outlive its window; it must not keep a dead handle.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        // The object may have been attached to another window meanwhile; that handle must survive.
        if (object->hWnd == hwnd) object->hWnd = 0;
    }
    return result;
}

// The wide version matches Create, which registers the class with RegisterClassW.
LRESULT WINDOW::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------
// Message dispatcher

LRESULT WINDOW::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;

    // Covers WM_USER + 1 to WM_USER + 256. WMU_ENDMODAL (+241) therefore reaches OnUserMessage,
    // WMU_GETID (+243) is excepted, and WMU_POSTCREATE (+257) lies just outside, so both of the
    // latter are handled in the switch. A new private message must be numbered with these limits
    // in mind.
    if (message > WM_USER && message <= WM_USER + 256 && message != WMU_GETID) {
        result = OnUserMessage(message, wParam, lParam);
        return result ? result : DefaultProc(message, wParam, lParam);
    }

    switch (message) {
    case WM_CREATE:
        // Windows sends WM_CREATE with a creation structure, which only posts a reminder. When
        // WMU_POSTCREATE is dispatched, it calls WindowProc again with lParam 0, and that pass
        // runs OnCreate. Until the caller pumps messages, OnCreate has not run.
        if (lParam) {
            PostMessageA(hWnd, WMU_POSTCREATE, 0, 0);
            break;
        }
        result = OnCreate();
        break;
    case WM_DESTROY:
        result = OnDestroy();
        // Cleared after OnDestroy, so the hook still sees WM_DESTROY but not the WM_NCDESTROY that
        // follows.
        HookProc = NULL;
        break;
    case WM_MOVE:
        result = OnMove();
        break;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            result = OnMinimize();
        } else {
            // SIZE_RESTORED accompanies ordinary resizing too, so OnRestore runs on each such
            // change and not just after minimizing. Its answer is ignored; the one from OnSize
            // counts.
            if (wParam == SIZE_RESTORED) OnRestore();
            result = OnSize();
        }
        break;
    case WM_ACTIVATE:
        // The low word is 0 on deactivation. The high word tells whether the window is minimized
        // and must not take part in the test.
        result = LOWORD(wParam) ? OnActivate() : OnDeactivate();
        break;
    case WM_SETFOCUS:
        result = OnSetFocus();
        break;
    case WM_KILLFOCUS:
        result = OnKillFocus();
        break;
    case WM_PAINT:
        result = OnPaint();
        break;
    case WM_CLOSE:
        result = OnClose();
        break;
    case WM_NCPAINT:
        result = OnNcPaint();
        break;
    case WM_HELP:
        result = OnHelp();
        break;
    case WM_TIMER:
        result = OnTimer((int)wParam);
        break;
    case WM_SHOWWINDOW:
        result = wParam ? OnShow() : OnHide();
        break;
    case WM_ENDSESSION:
        // A zero wParam means that the session goes on after all, so nothing is done.
        if (wParam) result = OnEndSession();
        break;
    // The 1 agrees to the end of the session, or claims that the background is erased. As nothing
    // was erased, an OnPaint override has to cover the whole client area itself.
    case WM_QUERYENDSESSION:
    case WM_ERASEBKGND:
        return 1;
    case WM_NOTIFY:
        if (lParam) result = DispatchNotify((NMHDR*)lParam);
        break;
    case WM_COMMAND:
        result = DispatchCommand(wParam, lParam);
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        result = DispatchScroll(wParam, lParam);
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        // The casts to short keep the sign: with the mouse captured, a point left of the window
        // arrives as 0xFFFB and must become -5, not 65531.
        result = OnMouse(message, (short)LOWORD(lParam), (short)HIWORD(lParam), (int)wParam);
        break;
    case WM_MOUSEWHEEL: {
        // Unlike the other mouse messages, the wheel reports screen coordinates. The last argument
        // to OnMouse then carries wheel steps instead of key flags: a delta of 240 gives 2, -120
        // gives -1, and less than a full step gives 0.
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        ScreenToClient(hWnd, &pt);
        result = OnMouse(message, pt.x, pt.y, GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        break;
    }
    case WM_SIZING: {
        // Turns the WMSZ_ edge number into bits: 1 left, 2 right, 4 top, 8 bottom. WMSZ_TOPLEFT is
        // 4 and gives 5, which is top plus left. Numbers outside 1 to 8 give 0.
        static const int kEdges[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        int edges = (wParam >= 1 && wParam <= 8) ? kEdges[wParam] : 0;
        result = OnSizing((RECT*)lParam, edges);
        break;
    }
    case WM_DROPFILES:
        result = DispatchDropFiles((HDROP)wParam);
        break;
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
        result = OnImeMessage(message, wParam, lParam);
        break;
    case WMU_GETID:
        if (wParam) *(int*)wParam = Id;
        return 1;
    case WMU_POSTCREATE:
        return WindowProc(WM_CREATE, 0, 0);
    default:
        break;
    }
    // A handler can't answer a message with 0 and also suppress default processing; it must return
    // something else to keep the message for itself.
    return result ? result : DefaultProc(message, wParam, lParam);
}

// Passes on a chosen set of notifications for each control class and answers 0 to the rest. The
// CONTROL is a temporary attached to the sender, so handlers must not keep the reference.
LRESULT WINDOW::DispatchNotify(NMHDR* pnm)
{
    CONTROL control(pnm->hwndFrom, -1);
    UINT code = pnm->code;
    if (control.IsClass("SysListView32")) {
        switch (code) {
        case NM_RCLICK:
        case NM_RETURN:
        case NM_DBLCLK:
        case LVN_ITEMCHANGED:
            return OnControlNotify(code, control, 0);
        case LVN_COLUMNCLICK: {
            return NotifyColumnClick(code, control, (NMLISTVIEW*)pnm);
        }
        case LVN_KEYDOWN:
            // The whole structure is passed because the handler needs the key stored in it.
            return OnControlNotify(code, control, (LPARAM)pnm);
        default:
            return 0;
        }
    }
    if (control.IsClass("SysTabControl32")) {
        if (code == TCN_SELCHANGE) return OnControlNotify(code, control, 0);
        if (code == TCN_SELCHANGING) return 1;
        return 0;
    }
    if (control.IsClass("SysTreeView32")) {
        if (code == TVN_SELCHANGEDA) return OnControlNotify(code, control, 0);
        return 0;
    }
    if (code == UDN_DELTAPOS) {
        NMUPDOWN* pud = (NMUPDOWN*)pnm;
        // Hands over the position the control is about to take: at 5 with a step of -1 the handler
        // gets 4. A non-zero answer makes the up-down control refuse the change.
        return OnControlNotify(code, control, pud->iPos + pud->iDelta);
    }
    // The handler gets the structure itself because it has to fill in the tooltip's text.
    if (code == TTN_GETDISPINFOA) return OnControlNotify(code, control, (LPARAM)pnm);
    return 0;
}

LRESULT WINDOW::NotifyColumnClick(int code, CONTROL& control, NMLISTVIEW* pnm)
{
    ASSERT(pnm->iItem==-1);
    // For a column click the column's index is in iSubItem; the row carries no information.
    return OnControlNotify(code, control, pnm->iSubItem);
}

LRESULT WINDOW::DispatchCommand(WPARAM wParam, LPARAM lParam)
{
    int code = HIWORD(wParam);
    int id = LOWORD(wParam);
    // Menus send code 0 and accelerators 1, but controls use the same codes, BN_CLICKED being 0 as
    // well. Only the missing control handle tells the two apart.
    if ((code == 0 || code == 1) && lParam == 0) return OnMenuCommand(id);

    CONTROL control((HWND)lParam, -1);
    switch (code) {
    case BN_CLICKED: {
        // Push buttons are offered to OnHelp or OnButton first and reach OnControlNotify only if
        // that answers 0. Check boxes and radio buttons go there directly.
        if (control.IsPushButton()) {
            int handled = (id == IDHELP || id == 65532) ? OnHelp() : OnButton(id);
            if (handled) return handled;
        }
        return OnControlNotify(BN_CLICKED, control, 0);
    }
    // Such small codes are unique only within one control class, so the handler has to look at the
    // control as well as the code.
    case 1:
    case 2:
    case 4:
    case 5:
    case EN_KILLFOCUS:
    case EN_CHANGE:
        return OnControlNotify(code, control, 0);
    default:
        return 0;
    }
}

LRESULT WINDOW::DispatchScroll(WPARAM wParam, LPARAM lParam)
{
    int request = LOWORD(wParam);
    int position = HIWORD(wParam);
    SCROLLBAR scrollbar((HWND)lParam);
    int low = 0;
    int high = 100;
    // Fails for a window's own scroll bars, which send no control handle; 0 to 100 then applies.
    if (!GetScrollRange((HWND)lParam, SB_CTL, &low, &high)) {
        low = 0;
        high = 100;
    }
    // Jumps to either end are turned into a thumb position, so OnScroll needs no case for them:
    // with a range of 0 to 50, SB_BOTTOM arrives as SB_THUMBPOSITION with position 50.
    if (request == SB_TOP) {
        request = SB_THUMBPOSITION;
        position = low;
    } else if (request == SB_BOTTOM) {
        request = SB_THUMBPOSITION;
        position = high;
    } else if (request == SB_ENDSCROLL) {
        return 0;
    }
    return OnScroll(request, scrollbar, position);
}

LRESULT WINDOW::DispatchDropFiles(HDROP hdrop)
{
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT count = DragQueryFileW(hdrop, 0xFFFFFFFF, NULL, 0);
    STRINGARRAY names((int)count + 1);
    for (UINT i = 0; i < count; i++) {
        wchar_t name[MAX_PATH + 1] = {};
        DragQueryFileW(hdrop, i, name, MAX_PATH + 1);
        names.AddItem(STRING(name, -1, UNICODE_CPSYSTEM));
    }
    // The array lives only until this method returns, so a handler that needs the names later must
    // copy them.
    int result = OnDropFiles((int)count, names);
    DragFinish(hdrop);
    return result;
}

// ---------------------------------------------------------------------------------------
// Default handlers

int WINDOW::OnCreate() { return 0; }
int WINDOW::OnActivate() { return 0; }
int WINDOW::OnDeactivate() { return 0; }
int WINDOW::OnMenuCommand(int id) { return 0; }
int WINDOW::OnButton(int id) { return 0; }
int WINDOW::OnControlNotify(int code, CONTROL& control, LPARAM data) { return 0; }
int WINDOW::OnScroll(int request, SCROLLBAR& scrollbar, int position) { return 0; }
int WINDOW::OnImeMessage(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
int WINDOW::OnTimer(int id) { return 0; }
int WINDOW::OnMove() { return 0; }
int WINDOW::OnSize() { return 0; }
int WINDOW::OnSizing(RECT* rect, int edges) { return 0; }
int WINDOW::OnShow() { return 0; }
int WINDOW::OnHide() { return 0; }
int WINDOW::OnSetFocus() { return 0; }
int WINDOW::OnKillFocus() { return 0; }
int WINDOW::OnMinimize() { return 0; }
int WINDOW::OnRestore() { return 0; }
int WINDOW::OnMouse(UINT message, int x, int y, int keys) { return 0; }
int WINDOW::OnDropFiles(int count, STRINGARRAY& names) { return 0; }
int WINDOW::OnNcPaint() { return 0; }
// The 0 lets DefWindowProcW destroy the window. An override returns non-zero to keep it open.
int WINDOW::OnClose() { return 0; }
int WINDOW::OnDestroy() { return 0; }
LRESULT WINDOW::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
int WINDOW::OnCancel() { return 0; }

int WINDOW::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(&ps);
    RECT client = GetClientRect();
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    EndPaint(&ps);
    // BeginPaint has already validated the window, so the message must not go on to default
    // processing.
    return 1;
}

// No help file is ever configured for this program.
int WINDOW::OnHelp() { return 0; }

int WINDOW::OnEndSession()
{
    // Posted, so the close takes the usual way through OnClose after WM_ENDSESSION has been
    // answered.
    PostMessageA(hWnd, WM_CLOSE, 0, 0);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Queries and commands

BOOL WINDOW::IsValid() const { return hWnd != 0 && IsWindow(hWnd); }
BOOL WINDOW::IsEnabled() const { return IsWindowEnabled(hWnd); }
// Returns whether the window was disabled before, not whether the call succeeded.
BOOL WINDOW::Enable(BOOL enable) { return EnableWindow(hWnd, enable); }
HWND WINDOW::SetFocus() { return ::SetFocus(hWnd); }
BOOL WINDOW::Invalidate(const RECT* rect, BOOL erase) { return InvalidateRect(hWnd, rect, erase); }
HDC WINDOW::BeginPaint(PAINTSTRUCT* ps) { return ::BeginPaint(hWnd, ps); }
void WINDOW::EndPaint(PAINTSTRUCT* ps) { ::EndPaint(hWnd, ps); }

BOOL WINDOW::IsChildStyle() const
{
    return (GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) != 0;
}

BOOL WINDOW::IsMinimized() const
{
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    return GetWindowPlacement(hWnd, &wp) && wp.showCmd == SW_SHOWMINIMIZED;
}

BOOL WINDOW::IsMaximized() const
{
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    return GetWindowPlacement(hWnd, &wp) && wp.showCmd == SW_SHOWMAXIMIZED;
}

// Changes the stored bits only. After a change to the frame, such as a border or caption, the
// caller also needs SetWindowPos with SWP_FRAMECHANGED to make it show.
void WINDOW::AddStyle(DWORD bits)
{
    SetWindowLongA(hWnd, GWL_STYLE, GetWindowLongA(hWnd, GWL_STYLE) | bits);
}

void WINDOW::RemoveStyle(DWORD bits)
{
    SetWindowLongA(hWnd, GWL_STYLE, GetWindowLongA(hWnd, GWL_STYLE) & ~bits);
}

BOOL WINDOW::IsClass(const char* name, int style1, int style2, int style3) const
{
    char classname[128] = {};
    if (!hWnd || !::GetClassNameA(hWnd, classname, sizeof(classname))) return FALSE;
    if (lstrcmpiA(classname, name) != 0) return FALSE;
    if (style1 == -1) return TRUE;
    // The low four bits hold a number and not separate flags: CBS_DROPDOWN is 2 and
    // CBS_DROPDOWNLIST is 3, so only equality tells them apart. Omitted styles are -1 and can't
    // match a value from 0 to 15.
    int low = (int)(GetWindowLongA(hWnd, GWL_STYLE) & 0xF);
    return low == style1 || low == style2 || low == style3;
}

BOOL WINDOW::IsPushButton() const
{
    return IsClass("Button", BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_USERBUTTON);
}

BOOL WINDOW::IsDropdownList() const
{
    return IsClass("ComboBox", CBS_DROPDOWNLIST, CBS_DROPDOWNLIST, CBS_DROPDOWNLIST);
}

BOOL WINDOW::IsDropdownCombo() const
{
    return IsClass("ComboBox", CBS_DROPDOWN, CBS_DROPDOWN, CBS_DROPDOWN);
}

STRING WINDOW::GetClassName() const
{
    char classname[128] = {};
    if (hWnd) ::GetClassNameA(hWnd, classname, sizeof(classname));
    return STRING(classname);
}

// ---------------------------------------------------------------------------------------
// Text

BOOL WINDOW::SetText(const char* text)
{
    WSTRING wide(text ? text : "", UNICODE_CPSYSTEM);
    return SetWindowTextW(hWnd, wide.Text() ? wide.Text() : L"");
}

BOOL WINDOW::SetText(const STRING& text)
{
    // The text's own code page says what its bytes mean.
    WSTRING wide(text);
    return SetWindowTextW(hWnd, wide.Text() ? wide.Text() : L"");
}

BOOL WINDOW::SetTextW(const wchar_t* text)
{
    return SetWindowTextW(hWnd, text ? text : L"");
}

WSTRING WINDOW::GetTextW() const
{
    int length = GetWindowTextLengthW(hWnd);
    if (length < 0) length = 0;
    // Zero-filled, so the text is terminated even if GetWindowTextW fails or the text has become
    // shorter since its length was read.
    wchar_t* buffer = (wchar_t*)calloc((size_t)length + 1, sizeof(wchar_t));
    if (!buffer) return WSTRING(L"");
    GetWindowTextW(hWnd, buffer, length + 1);
    WSTRING text(buffer);
    free(buffer);
    return text;
}

STRING WINDOW::GetText() const
{
    // In the system code page as ever, unless that would lose a letter.
    WSTRING wide = GetTextW();
    // With no output buffer the conversion only measures and reports whether a character had no
    // match. WC_NO_BEST_FIT_CHARS makes a mere lookalike count as a loss too. A Greek letter on a
    // Western European system thus yields UTF-8, and callers must respect the string's code page.
    BOOL lossy = FALSE;
    if (wide.Length() > 0)
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.Text(), wide.Length(), NULL, 0, NULL, &lossy);
    return STRING(wide, lossy ? UNICODE_CPUTF8 : UNICODE_CPSYSTEM);
}

// ---------------------------------------------------------------------------------------
// Geometry

RECT WINDOW::GetRect() const
{
    RECT rect = {};
    if (!hWnd) {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &rect, 0);
        return rect;
    }
    GetWindowRect(hWnd, &rect);
    // For a top-level window GetParent may return the owner, whose coordinates don't apply. Only a
    // real parent leads to the conversion: a child at screen position (130, 90) in a client area
    // starting at (100, 50) gives (30, 40), which Move accepts unchanged.
    HWND parent = ::GetParent(hWnd);
    HWND owner = ::GetWindow(hWnd, GW_OWNER);
    if (parent && parent != owner) ::MapWindowPoints(NULL, parent, (POINT*)&rect, 2);
    return rect;
}

RECT WINDOW::GetClientRect() const
{
    RECT rect = {};
    ASSERT(this->hWnd!=HWND_DESKTOP);
    ::GetClientRect(hWnd, &rect);
    return rect;
}

BOOL WINDOW::Move(int x, int y, int width, int height)
{
    // Only the size has this convention; an x or y of -1 is a real coordinate.
    if (width == -1 || height == -1) {
        RECT rect = GetRect();
        if (width == -1) width = rect.right - rect.left;
        if (height == -1) height = rect.bottom - rect.top;
    }
    return MoveWindow(hWnd, x, y, width, height, TRUE);
}

BOOL WINDOW::MoveTo(const RECT& rect)
{
    return Move(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

BOOL WINDOW::Show(int command)
{
    // The given command counts only for a window in its normal state: a minimized one is restored,
    // a maximized one stays maximized. Zero is SW_HIDE and passes through.
    if (command) {
        if (IsMinimized())
            command = SW_RESTORE;
        else if (IsMaximized())
            command = SW_SHOWMAXIMIZED;
    }
    return ShowWindow(hWnd, command);
}

BOOL WINDOW::SetZOrder(int topbottom, HWND after)
{
    // Only the order changes. SWP_NOREDRAW leaves any repainting to the caller.
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW;
    if (!after) return SetWindowPos(hWnd, topbottom == -1 ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0, flags);
    ASSERT(topbottom==+1);
    return SetWindowPos(hWnd, after, 0, 0, 0, 0, flags);
}

void WINDOW::CenterOver(HWND hwnd)
{
    HWND reference = (hwnd && IsWindowVisible(hwnd)) ? hwnd : NULL;
    // Centring a window over one of its own descendants makes no sense.
    BOOL is_child = reference && IsChild(hWnd, reference);
    ASSERT(!is_child);
    BOOL inside = reference && IsChild(reference, hWnd);

    // Without a visible reference the empty WINDOW returns the work area, so the window is centred
    // there.
    RECT r = WINDOW(reference).GetRect();
    RECT own = GetRect();
    int w = own.right - own.left;
    int h = own.bottom - own.top;
    int left = ((r.right - r.left) - w) / 2;
    int top = ((r.bottom - r.top) - h) / 2;
    // A child is placed relative to its parent and needs no offset; other windows need screen
    // coordinates. Over a reference at (100, 100) measuring 800 by 600, a 400 by 300 window goes
    // to (200 + 100, 150 + 100), that is (300, 250).
    if (!inside) {
        left += r.left;
        top += r.top;
    }
    if (!reference || !inside) {
        RECT d = GetDesktopRect();
        int dw = d.right - d.left;
        int dh = d.bottom - d.top;
        // The far edge is corrected first and the near one last, so a window too large for the
        // desktop keeps its top left corner visible: 2000 wide on 1920 gives -80, then 0.
        if (left + w > dw) left = dw - w;
        if (left < 0) left = 0;
        if (top + h > dh) top = dh - h;
        if (top < 0) top = 0;
    }
    RECT target = {left, top, left + w, top + h};
    MoveTo(target);
}

RECT WINDOW::GetDesktopRect()
{
    int monitors = GetSystemMetrics(SM_CMONITORS);
    Logit("WINDOW::GetDesktopRect detected %d monitors\n", monitors);
    RECT rect = {};
    if (monitors > 1) {
        // Can be negative when a monitor stands left of the primary one: -1920 with a total width
        // of 3840 gives a right edge of 1920.
        rect.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        rect.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        rect.right = rect.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        rect.bottom = rect.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &rect, 0);
    }
    Logit("WINDOW::GetDesktopRect return (%d %d %d %d)\n", (int)rect.left, (int)rect.top,
          (int)rect.right, (int)rect.bottom);
    return rect;
}

int WINDOW::MapWindowPoints(HWND from, HWND to, POINT* points, int count)
{
    return ::MapWindowPoints(from, to, points, (UINT)count);
}

// ---------------------------------------------------------------------------------------
// Relatives

WINDOW WINDOW::GetParent() const
{
    return WINDOW(::GetParent(hWnd));
}

WINDOW WINDOW::GetOwner() const
{
    // A child window has no owner of its own, so its top-level window stands in.
    if (IsChildStyle()) return GetTopLevel();
    return WINDOW(::GetWindow(hWnd, GW_OWNER));
}

WINDOW WINDOW::GetTopLevel() const
{
    HWND hwnd = hWnd;
    // The style is tested before each step because GetParent returns the owner of a popup; without
    // the test the walk would leave the dialog for the window behind it.
    while (hwnd && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) {
        HWND parent = ::GetParent(hwnd);
        if (!parent) break;
        hwnd = parent;
    }
    return WINDOW(hwnd);
}

BOOL WINDOW::SetForeground(BOOL attach)
{
    BOOL result = SetForegroundWindow(hWnd);
    if (attach) {
        DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), NULL);
        DWORD own = GetCurrentThreadId();
        // Windows may refuse the foreground to a thread that lacks it, and sharing the input state
        // with the current foreground thread helps the second try. Only a successful attachment is
        // undone afterwards.
        BOOL attached = foreground != own && AttachThreadInput(own, foreground, TRUE);
        result = SetForegroundWindow(hWnd);
        if (attached) AttachThreadInput(own, foreground, FALSE);
    }
    return result;
}

// Looks at direct children in z-order. A control whose own id is 0 gives the same result as
// finding none.
int WINDOW::FocusFirstControl()
{
    for (HWND child = FindWindowExA(hWnd, NULL, NULL, NULL); child;
         child = FindWindowExA(hWnd, child, NULL, NULL)) {
        WINDOW control(child);
        LONG style = GetWindowLongA(child, GWL_STYLE);
        // A hidden control cannot take the focus, and with it the keyboard would go nowhere.
        if (!(style & WS_VISIBLE)) continue;
        BOOL candidate = (style & WS_TABSTOP) && !control.IsClass("STATIC") &&
                         IsWindowEnabled(child) && !control.IsClass("Button", BS_AUTORADIOBUTTON);
        // An automatic radio button is passed over unless it is checked, so the focus goes to the
        // group's current choice and not simply to its first button.
        if (candidate || SendMessageA(child, BM_GETCHECK, 0, 0) != 0) {
            ::SetFocus(child);
            return (int)GetWindowLongPtrA(child, GWLP_ID);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Message pumping

int WINDOW::WinProcessMessages(int n)
{
    int done = 0;
    MSG msg;
    // Dispatching runs handlers, which may destroy windows or change state the caller relies on. A
    // result above 0 means the queue ran empty: with n = 10 and three messages it is 7. At 0 the
    // limit was reached and more may be waiting.
    while (done < n && PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        Logit("WINDOW::WinProcessMessages dispatch msg= %04x\n", msg.message);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        done++;
    }
    Logit("WINDOW::WinProcessMessages done after n=%d messages\n", done);
    return n - done;
}

BOOL WINDOW::WinWaitForSingleObject(HANDLE handle, DWORD timeout)
{
    BOOL signalled = FALSE;
    for (;;) {
        // MWMO_INPUTAVAILABLE also wakes for messages that were already queued, so the ones
        // left over after a batch of ten are not stuck until new input arrives.
        DWORD rc = MsgWaitForMultipleObjectsEx(1, &handle, timeout, 0xFF, MWMO_INPUTAVAILABLE);
        // With one handle, index 1 stands for messages. If the object is signalled as well, index
        // 0 is reported first, so going back to the wait after at most ten messages keeps a busy
        // queue from hiding the signal.
        if (rc == WAIT_OBJECT_0 + 1) {
            MSG msg;
            for (int i = 0; i < 10 && PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE); i++) {
                Logit("WINDOW::WinWaitForSingleObject dispatch msg= %04x\n", msg.message);
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            continue;
        }
        // A timeout, a failed wait and an abandoned mutex all give FALSE.
        signalled = rc == WAIT_OBJECT_0;
        break;
    }
    Logit("WINDOW::WinWaitForSingleObject finished\n");
    return signalled;
}
