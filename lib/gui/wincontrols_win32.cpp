#include "gui/wincontrols_win32.h"

#include <commctrl.h>

#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"

// ---------------------------------------------------------------------------------------
// CONTROL

CONTROL::CONTROL(HWND parent, int id) : WINDOW(id == -1 ? parent : GetDlgItem(parent, id))
{
}

CONTROL::CONTROL(HWND parent, int id, const char* classname, DWORD style, int x, int y, int width,
                 int height, const char* text, DWORD exstyle)
{
    // Logged before the creation, so that the arguments are on record if the assertion below
    // fails.
    Logit("CONTROL::CONTROL %p, %d, %s, %s, %x, %x\n", (void*)parent, id,
          classname ? classname : "<NULL>", text ? text : "<NULL>", (unsigned)style,
          (unsigned)exstyle);
    Logit("CONTROL::CONTROL %d\n", IsWindow(parent));
    hWnd = CreateWindowExA(exstyle, classname, text, style | WS_CHILD, x, y, width, height, parent,
                           (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    ASSERT(this->hWnd);
    // SetCheck and SetSelection put Id into the WM_COMMAND they send, so it must match the id the
    // window was created with.
    Id = id;
    AutoDestroy = TRUE;
    AdoptParentFont(parent);
}

// The order of steps matters: rectangle and Z-order are taken from the placeholder while it still
// exists, and only then is it destroyed.
CONTROL::CONTROL(HWND parent, int id, const char* classname, DWORD style, int placeholderid,
                 const char* text, DWORD exstyle)
{
    Logit("CONTROL::CONTROL %p, %d, %s, %s, %x, %x\n", (void*)parent, id,
          classname ? classname : "<NULL>", text ? text : "<NULL>", (unsigned)style,
          (unsigned)exstyle);
    Logit("CONTROL::CONTROL %d\n", IsWindow(parent));
    HWND hwndparent = parent;
    HWND placeholder = GetDlgItem(parent, placeholderid);
    RECT rect = CONTROL(parent, placeholderid).GetRect();
    hWnd = CreateWindowExA(exstyle, classname, text, style | WS_CHILD, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent,
                           (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    ASSERT(this->hWnd);
    if (placeholder) {
        // Tab order in a dialog follows the Z-order, so the new control is placed next to the
        // placeholder before that one goes.
        SetZOrder(+1, placeholder);
        DestroyWindow(placeholder);
    }
    // The new control may have the placeholder's own id. With the placeholder gone, a lookup by id
    // must now find the new window.
    ASSERT(CONTROL(hwndparent, id).Hwnd()==this->hWnd);
    Id = id;
    AutoDestroy = TRUE;
    AdoptParentFont(parent);
}

CONTROL::~CONTROL()
{
}

// A newly created control starts with the system font and would look out of place among the
// dialog's other items. FALSE leaves out the immediate redraw.
void CONTROL::AdoptParentFont(HWND parent)
{
    HFONT font = (HFONT)SendMessageA(parent, WM_GETFONT, 0, 0);
    if (hWnd) SendMessageA(hWnd, WM_SETFONT, (WPARAM)font, FALSE);
}

int CONTROL::GetCheck() const
{
    return (int)SendMessageA(hWnd, BM_GETCHECK, 0, 0);
}

void CONTROL::SetCheck(int state)
{
    // BM_SETCHECK does not notify the parent, so the click is reported by hand, even when the
    // state did not change. A parent that calls SetCheck from its handler for this same control
    // enters that handler again.
    SendMessageA(hWnd, BM_SETCHECK, (WPARAM)state, 0);
    SendMessageA(::GetParent(hWnd), WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), (LPARAM)hWnd);
}

CHECKBOX::~CHECKBOX() {}
RADIOBUTTON::~RADIOBUTTON() {}
SCROLLBAR::~SCROLLBAR() {}

// ---------------------------------------------------------------------------------------
// ENTRYFIELD, PROGRESSBAR

ENTRYFIELD::~ENTRYFIELD() {}

void ENTRYFIELD::LimitText(int n)
{
    SendMessageA(hWnd, EM_LIMITTEXT, (WPARAM)n, 0);
}

void ENTRYFIELD::SetSelRange(int start, int end)
{
    SendMessageA(hWnd, EM_SETSEL, (WPARAM)start, (LPARAM)end);
}

static const char* ProgressClass()
{
    QUENDALAPP::CommonControls();
    return PROGRESS_CLASSA;
}

PROGRESSBAR::PROGRESSBAR(HWND parent, int id, int x, int y, int width, int height)
    : CONTROL(parent, id, ProgressClass(), WS_VISIBLE, x, y, width, height, "", 0)
{
    SetRange(100);
}

PROGRESSBAR::PROGRESSBAR(HWND parent, int id, int placeholderid)
    : CONTROL(parent, id, ProgressClass(), WS_VISIBLE, placeholderid, "", 0)
{
    SetRange(100);
}

PROGRESSBAR::~PROGRESSBAR() {}

void PROGRESSBAR::SetRange(int max)
{
    // The message carries both limits as 16-bit halves of one value, so max can be at most 65535.
    SendMessageA(hWnd, PBM_SETRANGE, 0, MAKELPARAM(0, max));
}

void PROGRESSBAR::SetPos(int n)
{
    SendMessageA(hWnd, PBM_SETPOS, (WPARAM)n, 0);
}

// ---------------------------------------------------------------------------------------
// LISTCONTROL and its kinds

LISTCONTROL::LISTCONTROL(HWND parent, int id) : CONTROL(parent, id)
{
    // Anything that is not a list box is treated as a combo box from here on.
    IsListBox = IsClass("ListBox");
}

LISTCONTROL::LISTCONTROL(HWND parent, int id, const char* classname, DWORD style,
                         int placeholderid, const char* text, DWORD exstyle)
    : CONTROL(parent, id, classname, style, placeholderid, text, exstyle)
{
    IsListBox = IsClass("ListBox");
}

LISTCONTROL::~LISTCONTROL() {}

void LISTCONTROL::ResetContent()
{
    SendMessageA(hWnd, IsListBox ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
}

int LISTCONTROL::AddString(const char* text)
{
    UINT message = IsListBox ? LB_ADDSTRING : CB_ADDSTRING;
    // With this style bit set, text goes to the control as the pointer it is, NULL included.
    // Otherwise it is converted to Unicode first, and NULL becomes an empty string.
    if (GetWindowLongA(hWnd, GWL_STYLE) & 0x10)
        return (int)SendMessageA(hWnd, message, 0, (LPARAM)text);
    WSTRING wide(text ? text : "", UNICODE_CPSYSTEM);
    return (int)SendMessageW(hWnd, message, 0, (LPARAM)(wide.Text() ? wide.Text() : L""));
}

int LISTCONTROL::GetSelection(int n) const
{
    if (IsListBox && (GetWindowLongA(hWnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) {
        int selected[256];
        // At most 256 selected indexes are fetched, so a higher n gives -1. With items 2 and 5
        // selected, n = 0 gives 2, n = 1 gives 5 and n = 2 gives -1. An error count of -1 also
        // ends in -1.
        int count = (int)SendMessageA(hWnd, LB_GETSELITEMS, 256, (LPARAM)selected);
        if (n < 0 || n >= count) return -1;
        return selected[n];
    }
    if (n != 0) return -1;
    return (int)SendMessageA(hWnd, IsListBox ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
}

void LISTCONTROL::SetSelection(int index, BOOL select)
{
    // Combo boxes and single-selection lists are cleared by selecting -1, whatever index says;
    // only a multiple-selection list clears just the given item.
    if (!IsListBox)
        SendMessageA(hWnd, CB_SETCURSEL, (WPARAM)(select ? index : -1), 0);
    else if (GetWindowLongA(hWnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
        SendMessageA(hWnd, LB_SETSEL, (WPARAM)select, (LPARAM)index);
    else
        SendMessageA(hWnd, LB_SETCURSEL, (WPARAM)(select ? index : -1), 0);
    // LBN_SELCHANGE and CBN_SELCHANGE are both 1.
    SendMessageA(::GetParent(hWnd), WM_COMMAND, MAKEWPARAM(Id, 1), (LPARAM)hWnd);
}

STRING LISTCONTROL::GetItemText(int index) const
{
    // GetSelection also answers -1 when nothing is selected, so the index is tested again after
    // this. An index past the end is caught by the negative length.
    if (index == -1) index = GetSelection(0);
    if (index < 0) return STRING("");
    int length = (int)SendMessageA(hWnd, IsListBox ? LB_GETTEXTLEN : CB_GETLBTEXTLEN,
                                   (WPARAM)index, 0);
    if (length < 0) return STRING("");
    // The length a control reports for its ANSI text can be larger than the text, never
    // smaller, so the buffer is sized by it.
    STRING text;
    if (!text.Make(length, NULL)) return STRING("");
    int got = (int)SendMessageA(hWnd, IsListBox ? LB_GETTEXT : CB_GETLBTEXT, (WPARAM)index,
                                (LPARAM)text.Buffer);
    if (got < 0) got = 0;
    if (got > length) got = length;
    // Cuts off the unused rest when fewer characters were copied than the control had announced.
    text.Truncate(got);
    return text;
}

// Without LBS_NOTIFY the list box would not tell its parent about selections made by the user.
LISTBOX::LISTBOX(HWND parent, int id, DWORD extrastyle, int placeholderid)
    : LISTCONTROL(parent, id, "ListBox",
                  extrastyle | WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY,
                  placeholderid, "LISTBOX", WS_EX_CLIENTEDGE)
{
}

LISTBOX::~LISTBOX() {}

DROPDOWNLIST::DROPDOWNLIST(HWND parent, int id) : LISTCONTROL(parent, id)
{
    // A missing item passes, leaving an object without a valid window; an item of another kind
    // does not.
    ASSERT(this->IsDropdownList() || !this->IsValid());
}

DROPDOWNLIST::~DROPDOWNLIST() {}

DROPDOWNCOMBO::DROPDOWNCOMBO(HWND parent, int id) : LISTCONTROL(parent, id)
{
    ASSERT(this->IsDropdownCombo() || !this->IsValid());
}

DROPDOWNCOMBO::~DROPDOWNCOMBO() {}

// ---------------------------------------------------------------------------------------
// HLINE3D

HLINE3D::HLINE3D(HWND parent, int id)
{
    Create(WS_CHILD, "", 0, 0, 100, 2, parent, id, 0, "QuendalWinClassHline3D", NULL);
    AutoDestroy = TRUE;
}

HLINE3D::~HLINE3D()
{
    // The window must go while this object can still answer its messages.
    if (AutoDestroy && hWnd && IsWindow(hWnd)) {
        Logit("WINDOW::~WINDOW auto-destroying %s %d\n", GetText().Printable(), Id);
        WINDOW::Destroy();
    }
}

// Returns 1 for WM_PAINT, which it handles completely, and 0 for every other message.
LRESULT HLINE3D::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT) return 0;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(&ps);
    RECT client = {};
    ::GetClientRect(hWnd, &client);
    // The colours are read at each paint, so a changed system colour shows at the next one.
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = SelectObject(hdc, shadow);
    MoveToEx(hdc, 0, 0, NULL);
    // LineTo leaves out its end point, so at a width of 100 the line covers x = 0 to 99. The dark
    // row is y = 0, the light one y = 1.
    LineTo(hdc, client.right, 0);
    SelectObject(hdc, highlight);
    MoveToEx(hdc, 0, 1, NULL);
    LineTo(hdc, client.right, 1);
    // A pen must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(hdc, old);
    DeleteObject(shadow);
    DeleteObject(highlight);
    EndPaint(&ps);
    return 1;
}
