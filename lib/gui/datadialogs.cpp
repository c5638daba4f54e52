/*
 * Builds dialog windows from resource templates, runs them modally and moves values between their
 * controls and the caller's data. The DIALOG constructor loads a writable template copy and
 * creates the window; QuendalDialogProc then finds the object through the window's user data and
 * hands messages to DialogProc. RunModal pumps messages until the one posted by EndDialog comes
 * back through the loop, and OnEndModal follows. In a DATADIALOGBOX, items are written to the
 * controls before that loop and read back in OnEndModal, so items must be added before RunModal.
 * Control notifications re-evaluate the dependency rules, which enable, disable, show or hide
 * their targets.
 */
#include "gui/datadialogs.h"

#include <string.h>

#include "base/osysfile.h"
#include "gui/datadialogitems.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"

// ---------------------------------------------------------------------------------------
// Template loading

namespace {

// Reads a template's walk over its variable parts without ever leaving its size bytes.
class TEMPLATEWALKER {
public:
    // Once a read fails, Ok stays false and Word returns 0, so a caller can chain many steps and
    // test Ok once at the end.
    TEMPLATEWALKER(const BYTE* data, size_t size) : Data(data), Size(size), Pos(0), Ok(true) {}

    bool Skip(size_t n)
    {
        // Comparing n with the bytes left, instead of Pos + n with Size, cannot wrap for a large
        // n. It relies on Pos never exceeding Size.
        if (!Ok || n > Size - Pos) return Ok = false;
        Pos += n;
        return true;
    }
    WORD Word()
    {
        if (!Ok || Size - Pos < 2) {
            Ok = false;
            return 0;
        }
        // Joining two bytes, low byte first, needs no alignment: 08 00 gives 8.
        WORD w = (WORD)(Data[Pos] | (Data[Pos + 1] << 8));
        Pos += 2;
        return w;
    }
    // A zero-terminated UTF-16 string.
    void String()
    {
        // Word also returns 0 when the data runs out, so an unterminated string ends the loop too;
        // Ok tells the two cases apart.
        while (Ok && Word() != 0) {
        }
    }
    // A string, or 0xFFFF and one ordinal word.
    void StringOrOrdinal()
    {
        if (!Ok || Size - Pos < 2) {
            Ok = false;
            return;
        }
        // The marker is looked at without moving Pos, because any other word is already the first
        // character of the string. Skipping 4 bytes passes the marker and its ordinal.
        if (Data[Pos] == 0xFF && Data[Pos + 1] == 0xFF) {
            Skip(4);
            return;
        }
        String();
    }
    void Align4()
    {
        // Rounds up to a multiple of 4: 45 becomes 48, and 48 stays. Offsets count from the start
        // of the template, as its DWORD alignment does.
        size_t aligned = (Pos + 3) & ~(size_t)3;
        if (aligned > Size) {
            // The last item's padding may be cut off at the resource's end.
            Pos = Size;
            return;
        }
        Pos = aligned;
    }

    const BYTE* Data;
    size_t Size;
    // Offset of the next unread byte, at most Size; whoever sets it directly must keep to that.
    size_t Pos;
    bool Ok;
};

// Extended template header up to cDlgItems and the coordinates.
constexpr size_t kExHeaderSize = 2 + 2 + 4 + 4 + 4 + 2 + 4 * 2;
// Help id, extended style, style, four 16-bit coordinates and a 32-bit control id: 4 + 4 + 4 + 8 +
// 4 bytes.
constexpr size_t kExItemFixedSize = 24;
// Room for a face name of 32 UTF-16 units, terminator included, and for the padding that aligns
// the first item after it.
constexpr size_t kFaceSpare = 2 * 32 + 4;

// Point size and face name of the system's message font; 0 when they cannot be had.
int MessageFont(wchar_t* face, int facesize)
{
    NONCLIENTMETRICSA ncm = {};
    ncm.cbSize = sizeof(ncm);
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
        // Systems before Vista know the structure without its last member.
        ncm.cbSize = sizeof(ncm) - sizeof(ncm.iPaddedBorderWidth);
        if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0)) return 0;
    }
    HDC screen = GetDC(NULL);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(NULL, screen);
    // A negative height is a character height in pixels; the sign is dropped below. At 96 dpi, -12
    // gives -12 * 72 / 96 = -9, so 9 points.
    int points = MulDiv(ncm.lfMessageFont.lfHeight, 72, dpi);
    if (points < 0) points = -points;
    if (!MultiByteToWideChar(CP_ACP, 0, ncm.lfMessageFont.lfFaceName, -1, face, facesize))
        face[0] = 0;
    // Ends the name even if the conversion filled the whole buffer. After a failed conversion the
    // name is empty, which the caller takes as no font.
    face[facesize - 1] = 0;
    return points;
}

// Gives an extended template in 8 point "MS Shell Dlg" the message font. block holds the
// template (size bytes) and room for kFaceSpare more.
void AdjustTemplateFont(BYTE* block, size_t size)
{
    // The whole template is walked before a byte is changed, so one that is cut short or malformed
    // is left as it was.
    TEMPLATEWALKER walk(block, size);
    if (!walk.Skip(12)) return;
    // The style follows version, signature, help id and extended style: 2 + 2 + 4 + 4 = 12. The
    // caller has checked that the block holds the full fixed header.
    DWORD style = *(const DWORD*)(block + 12);
    // Without this style the template has no font fields after the title, and the walk would take
    // item data for them.
    if (!(style & DS_SETFONT)) return;
    walk.Pos = 0;
    walk.Skip(16);
    WORD items = walk.Word();
    walk.Skip(8);
    walk.StringOrOrdinal();  // menu
    walk.StringOrOrdinal();  // window class
    walk.String();           // title
    size_t fontpos = walk.Pos;
    WORD points = walk.Word();
    walk.Skip(4);            // weight, italic, character set
    size_t facepos = walk.Pos;
    walk.String();
    size_t faceend = walk.Pos;
    walk.Align4();
    size_t itemstart = walk.Pos;
    // The items are walked just to find where the last one ends. Each starts on a 4-byte boundary
    // and ends with a byte count and that many bytes of creation data.
    for (WORD i = 0; walk.Ok && i < items; i++) {
        walk.Align4();
        walk.Skip(kExItemFixedSize);
        walk.StringOrOrdinal();
        walk.StringOrOrdinal();
        WORD extra = walk.Word();
        walk.Skip(extra);
    }
    if (!walk.Ok) return;
    size_t end = walk.Pos;

    static const wchar_t kShellDlg[] = L"MS Shell Dlg";
    size_t facebytes = faceend - facepos;
    // Both lengths include the terminator, so the face must match exactly: "MS Shell Dlg" takes 26
    // bytes, while "MS Shell Dlg 2" takes 30 and keeps its font.
    if (points != 8 || facebytes != sizeof(kShellDlg) ||
        memcmp(block + facepos, kShellDlg, sizeof(kShellDlg)) != 0)
        return;

    wchar_t face[32] = {};
    int systempoints = MessageFont(face, 32);
    if (systempoints <= 0 || face[0] == 0) return;

    size_t newfacebytes = (wcslen(face) + 1) * sizeof(wchar_t);
    // With the face at 38, the old name ends at 64 and the items start there; "Segoe UI" takes 18
    // bytes, so they move to 56. Both starts are multiples of 4, so the alignment of all later
    // items is kept.
    size_t newitemstart = (facepos + newfacebytes + 3) & ~(size_t)3;
    size_t itembytes = end - itemstart;
    if (newitemstart + itembytes > size + kFaceSpare) return;

    // The items move before the name is written, since a longer name would overwrite the first of
    // them. Old and new place can overlap, hence memmove.
    memmove(block + newitemstart, block + itemstart, itembytes);
    memset(block + facepos, 0, newitemstart - facepos);
    memcpy(block + facepos, face, newfacebytes);
    // Only size and face change; weight, italic and character set stay as the template has them.
    block[fontpos] = (BYTE)(systempoints & 0xFF);
    block[fontpos + 1] = (BYTE)((systempoints >> 8) & 0xFF);
}

}  // namespace

HGLOBAL DIALOG::LoadDialogTemplate(HMODULE module, int id)
{
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), (LPCSTR)RT_DIALOG);
    if (!resource) return NULL;
    HGLOBAL loaded = LoadResource(module, resource);
    const BYTE* data = loaded ? (const BYTE*)LockResource(loaded) : NULL;
    size_t size = SizeofResource(module, resource);
    if (!data || size < 4) return NULL;

    // An extended template has the signature FFFF in its second word. A classic one has part of
    // its style there and is copied unchanged.
    BOOL extended = data[2] == 0xFF && data[3] == 0xFF;
    // Resource memory is not to be written, so the font is changed in a copy. GMEM_FIXED makes the
    // returned handle the block's address, which is why it can be cast to a pointer.
    HGLOBAL copy = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size + (extended ? kFaceSpare : 0));
    if (!copy) return NULL;
    memcpy((BYTE*)copy, data, size);
    if (extended && size >= kExHeaderSize) AdjustTemplateFont((BYTE*)copy, size);
    return copy;
}

// ---------------------------------------------------------------------------------------
// DIALOG

DIALOG::DIALOG(int templateid, HWND parent, HMODULE module)
{
    Id = templateid;
    if (!module) module = gResourceModule;
    HGLOBAL dialogtemplate = LoadDialogTemplate(module, templateid);
    if (dialogtemplate) {
        // The wide function keeps the template's UTF-16 texts; the 8-bit one would pass them
        // through the system code page.
        QUENDALAPP::CommonControls();
        // WM_INITDIALOG arrives during this call, so QuendalDialogProc has already set hWnd when
        // it returns. The pointer is passed as DIALOG* because the procedure casts it back to
        // exactly that type.
        HWND created = CreateDialogIndirectParamW(module, (LPCDLGTEMPLATEW)dialogtemplate, parent,
                                                  QuendalDialogProc, (LPARAM)(DIALOG*)this);
        GlobalFree(dialogtemplate);
        if (created) {
            hWnd = created;
            AutoDestroy = TRUE;
        }
    }
    if (!ASSERTMSG(this->hWnd, "%d", templateid) || !hWnd) return;

    // A child dialog keeps the position its creation gave it; others are centred over the parent's
    // top-level window.
    if (!IsChildStyle()) CenterOver(WINDOW(parent).GetTopLevel().Hwnd());
    if (GetWindowLongPtrA(hWnd, GWLP_ID) == 0) SetWindowLongPtrA(hWnd, GWLP_ID, templateid);
}

DIALOG::~DIALOG()
{
    // The window goes now, while its messages still reach a DIALOG.
    if (AutoDestroy && hWnd && IsWindow(hWnd)) {
        Logit("WINDOW::~WINDOW auto-destroying %s %d\n", GetText().Printable(), Id);
        WINDOW::Destroy();
    }
    // The base part is destroyed next and finds no window handle left.
    hWnd = 0;
}

INT_PTR CALLBACK QuendalDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that come before WM_INITDIALOG find no object in the user data and get FALSE, which
    // leaves them to the system's dialog handling.
    if (message == WM_INITDIALOG && lParam) {
        DIALOG* created = (DIALOG*)lParam;
        created->hWnd = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)created);
        // Posted because the DIALOG constructor is still running: virtual calls made now would
        // reach DIALOG's own methods and not an override. OnCreate follows when this message is
        // dispatched.
        PostMessageA(hwnd, WMU_POSTCREATE, 0, 0);
    }
    DIALOG* object = (DIALOG*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (!object) return FALSE;

    LRESULT hookresult = 0;
    if (object->HookProc) hookresult = object->HookProc(hwnd, message, wParam, lParam);
    HandleDebugHotkey(message, wParam, lParam);
    // A non-zero answer of the hook replaces DialogProc; zero lets the message go on to it.
    INT_PTR result = hookresult ? (INT_PTR)hookresult : object->DialogProc(message, wParam, lParam);

    // This is the last message a window gets. The object is still used here, so a handler must not
    // delete the dialog while this message is being handled.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        if (object->hWnd == hwnd) object->hWnd = 0;
    }
    return result;
}

LRESULT DIALOG::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Zero tells the dialog manager to do its own default handling; calling a default window
    // procedure from a dialog procedure would be wrong.
    return 0;
}

INT_PTR DIALOG::DialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The range starts above WM_USER, which is DM_GETDEFID to a dialog and goes on to the switch.
    if (message > WM_USER && message <= WM_USER + 256) return WINDOW::WindowProc(message, wParam, lParam);

    switch (message) {
    case WM_INITDIALOG:
        // WM_INITDIALOG comes twice: from the system with the object in lParam, then from
        // WMU_POSTCREATE with 0, which calls OnCreate. The answer to the first tells the system
        // whether to set the default focus; control 800 can refuse that by its text.
        if (lParam) {
            char text[128] = {};
            HWND optout = GetDlgItem(hWnd, 800);
            if (optout) GetWindowTextA(optout, text, sizeof(text));
            return strcmp(text, "WM_INITDIALOG:RC=0") != 0;
        }
        OnCreate();
        return TRUE;
    case WMU_POSTCREATE:
        DialogProc(WM_INITDIALOG, 0, 0);
        return FALSE;
    // Outside the user range above, the window dispatcher sees just the messages listed here; a
    // handler for another one needs its message added.
    case WM_DESTROY:
    case WM_MOVE:
    case WM_SIZE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CLOSE:
    case WM_ENDSESSION:
    case WM_SHOWWINDOW:
    case WM_NOTIFY:
    case WM_HELP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_COMMAND:
    case WM_TIMER:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_SIZING:
    case WMU_GETID:
        return WINDOW::WindowProc(message, wParam, lParam);
    default:
        return FALSE;
    }
}

int DIALOG::PreTranslateMessage(MSG* msg)
{
    return 0;
}

BOOL DIALOG::IsDialogMessage(HWND hwnd, MSG* msg)
{
    // The wide function matches GetMessageW in MessageLoop, so typed characters outside the system
    // code page are kept.
    return ::IsDialogMessageW(hwnd, msg);
}

int DIALOG::OnEndModal(int result)
{
    // MessageLoop calls this however the loop ended, WM_QUIT and a destroyed window included, and
    // ignores the return value.
    return 0;
}

void DIALOG::EndDialog(int result)
{
    // MessageLoop recognises the end among the messages it retrieves, and a sent message would
    // bypass it. Posting also lets the handler that called this finish first.
    PostMessageA(hWnd, WMU_ENDMODAL, (WPARAM)result, 0);
}

int DIALOG::OnButton(int id)
{
    EndDialog(id == IDCANCEL ? 0 : id);
    return 1;
}

int DIALOG::OnCancel()
{
    EndDialog(0);
    return 1;
}

int DIALOG::RunModal(BOOL noshow)
{
    WINDOW owner = GetOwner();
    WINDOW parent = GetParent();
    BOOL disabled = FALSE;
    // A child dialog whose owner is also its parent leaves it enabled, because disabling a parent
    // blocks input to the windows inside it.
    if (owner.IsValid() && (!IsChildStyle() || owner.Hwnd() != parent.Hwnd())) {
        owner.Enable(FALSE);
        disabled = TRUE;
    }
    if (!noshow) {
        Show(1);
        SetForeground(FALSE);
    }
    int result = MessageLoop();
    // The owner is enabled before the dialog is hidden; otherwise Windows could not activate it
    // and might bring another program's window to the front.
    if (disabled) owner.Enable(TRUE);
    if (!noshow) Show(0);
    return result;
}

int DIALOG::MessageLoop()
{
    // Stays 0, the same result as Cancel, when the loop ends by WM_QUIT, an error or the dialog's
    // destruction.
    int result = 0;
    // Kept apart from hWnd, which QuendalDialogProc clears when the window is destroyed.
    HWND dialog = hWnd;
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, NULL, 0, 0);
        if (got == 0 || got == -1) {
            // WM_QUIT belongs to the outermost loop; leave it there for it.
            if (got == 0) PostQuitMessage((int)msg.wParam);
            break;
        }
        if (PreTranslateMessage(&msg)) continue;
        BOOL redirected = FALSE;
        // Ctrl+Tab goes to the dialog itself and past IsDialogMessage, which would use it to move
        // the focus between controls.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000)) {
            msg.hwnd = dialog;
            redirected = TRUE;
        }
        // IsDialogMessage dispatches what it accepts and returns non-zero, so an end message given
        // to it would be handled there and the loop would go on without noticing it.
        if (!redirected && msg.message != WMU_ENDMODAL && IsDialogMessage(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // The window is compared too, so the end message of another dialog is dispatched but does
        // not end this loop.
        if (msg.message == WMU_ENDMODAL && msg.hwnd == dialog) {
            result = (int)msg.wParam;
            break;
        }
        // A dialog destroyed while it runs can never end its loop by message.
        if (!IsWindow(dialog)) break;
    }
    OnEndModal(result);
    return result;
}

// ---------------------------------------------------------------------------------------
// DATADIALOG, DATADIALOGBOX

DATADIALOG::DATADIALOG(int templateid, WINDOW* parent, HMODULE module)
    : DATADIALOGBASE(), DIALOG(templateid, parent ? parent->Hwnd() : NULL, module)
{
}

// DIALOG is the second base and is destroyed before DATADIALOGBASE, whose own clean-up would come
// after the window is gone.
DATADIALOG::~DATADIALOG()
{
    // Items own controls inside the dialog; they go before the dialog window does.
    DeleteItems();
}

int DATADIALOG::OnButton(int id)
{
    if (OnPushButton(id)) return 1;
    return DIALOG::OnButton(id);
}

int DATADIALOG::OnControlNotify(int code, CONTROL& control, LPARAM data)
{
    // Rules are applied first, so handlers further on see the controls in their new state.
    UpdateDependencies(code, control, data);
    return WINDOW::OnControlNotify(code, control, data);
}

DATADIALOGBOX::DATADIALOGBOX(int templateid, WINDOW* parent, HMODULE module)
    : DATADIALOG(templateid, parent, module)
{
}

DATADIALOGBOX::~DATADIALOGBOX() {}

int DATADIALOGBOX::RunModal(BOOL noshow)
{
    // A cancelled run leaves the flag FALSE; setting it again lets the same object run once more
    // and store its values.
    TransferEnabled = TRUE;
    ToControls();
    return DIALOG::RunModal(noshow);
}

int DATADIALOGBOX::OnEndModal(int result)
{
    // Runs inside MessageLoop, before RunModal hides the dialog. After CancelTransfer it changes
    // nothing.
    FromControls();
    return 1;
}

int DATADIALOGBOX::OnButton(int id)
{
    if (id == IDCANCEL) CancelTransfer();
    return DATADIALOG::OnButton(id);
}

// ---------------------------------------------------------------------------------------
// DATADIALOGBASE

DATADIALOGBASE::DATADIALOGBASE()
    : Howmany(0), Max(64), DisableItemCount(0), NotifyCount(0), TransferEnabled(TRUE)
{
    for (int i = 0; i < ARRAYMAX(Items); i++) Items[i] = NULL;
}

DATADIALOGBASE::~DATADIALOGBASE()
{
    DeleteItems();
    DisableItemCount = 0;
}

void DATADIALOGBASE::DeleteItems()
{
    for (int i = 0; i < Howmany; i++) {
        delete Items[i];
        Items[i] = NULL;
    }
    // Makes a second call harmless, as when both the derived and the base destructor come here.
    Howmany = 0;
}

int DATADIALOGBASE::AddItem(DATAITEM* item)
{
    // The item belongs to the table even on failure, so the caller must not use its pointer after
    // -1.
    if (!ASSERT(this->Howmany < this->Max) || Howmany >= Max || Howmany >= ARRAYMAX(Items)) {
        delete item;
        return -1;
    }
    Items[Howmany] = item;
    return Howmany++;
}

int DATADIALOGBASE::AddDependency(HWND targetdialog, int targetid, HWND sourcedialog, int sourceid,
                                  int condition, const char* value)
{
    if (!ASSERT(this->DisableItemCount<ARRAYMAX(this->DisableItems)) ||
        DisableItemCount >= ARRAYMAX(DisableItems))
        return -1;
    DEPENDENCY& rule = DisableItems[DisableItemCount];
    // Window handles are resolved now, not at the update, so the dialog window must exist when a
    // rule is added. Adding does not apply the rule; that waits for the next update.
    rule.TargetDialog = targetdialog ? targetdialog : GetDialogWindow();
    rule.TargetId = targetid;
    rule.SourceDialog = sourcedialog ? sourcedialog : GetDialogWindow();
    rule.SourceId = sourceid;
    rule.Condition = condition;
    rule.Value = STRING(value, STRING_DEFAULT_CODEPAGE);
    rule.Done = FALSE;
    return DisableItemCount++;
}

void DATADIALOGBASE::ToControls()
{
    HWND dialog = GetDialogWindow();
    for (int i = 0; i < Howmany; i++) Items[i]->ToControl(dialog);
}

void DATADIALOGBASE::FromControls()
{
    if (!TransferEnabled) return;
    HWND dialog = GetDialogWindow();
    for (int i = 0; i < Howmany; i++) Items[i]->FromControl(dialog);
}

void DATADIALOGBASE::CancelTransfer()
{
    TransferEnabled = FALSE;
}

int DATADIALOGBASE::OnPushButton(int idc)
{
    ASSERT(idc!=IDHELP);
    for (int i = 0; i < Howmany; i++) {
        if (Items[i]->Id != idc) continue;
        PUSHITEM* push = dynamic_cast<PUSHITEM*>(Items[i]);
        // An item of another kind may share the id; the search goes on to the first push item that
        // has it.
        if (!push) continue;
        push->Press();
        return 1;
    }
    return 0;
}

namespace {

BOOL IsRadioButton(const WINDOW& control)
{
    return control.IsClass("Button", BS_RADIOBUTTON, BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON);
}

// The code does not apply to the deciding control's class.
BOOL Undefined()
{
    // The rule then counts as not holding, so by itself it does not switch its target off.
    ASSERT(FALSE);
    return FALSE;
}

BOOL EvaluateButton(int code, const CONTROL& button)
{
    switch (code) {
    case DEPEND_SET:
        return button.GetCheck() == BST_CHECKED;
    case DEPEND_CLEAR:
        // The indeterminate state of a three-state box counts as clear.
        return button.GetCheck() != BST_CHECKED;
    default:
        return Undefined();
    }
}

BOOL EvaluateList(int code, const LISTCONTROL& list, const STRING& value)
{
    // Set and clear have no meaning for a list and end in the assertion.
    switch (code) {
    case DEPEND_EQUAL:
        return list.GetItemText(-1) == value;
    case DEPEND_NOTEQUAL:
        return list.GetItemText(-1) != value;
    case DEPEND_INDEX:
        return list.GetSelection(0) == value.ToInt();
    case DEPEND_NOTINDEX:
        return list.GetSelection(0) != value.ToInt();
    default:
        return Undefined();
    }
}

BOOL EvaluateEdit(int code, const CONTROL& edit, const STRING& value)
{
    // With DEPEND_NOTDIR, for example, the target is off until the typed text names a directory,
    // since every EN_CHANGE evaluates the rule again.
    STRING text = edit.GetText();
    switch (code) {
    case DEPEND_SET:
        return text.NotEmpty();
    case DEPEND_CLEAR:
        return text.IsEmpty();
    case DEPEND_EQUAL:
        return text == value;
    case DEPEND_NOTEQUAL:
        return text != value;
    case DEPEND_EXISTS:
        return FILENAME(text).Exists();
    case DEPEND_NOTEXISTS:
        return !FILENAME(text).Exists();
    case DEPEND_ISDIR:
        return FILENAME(text).IsDirectory();
    case DEPEND_NOTDIR:
        return !FILENAME(text).IsDirectory();
    default:
        return Undefined();
    }
}

}  // namespace

BOOL DATADIALOGBASE::EvaluateCondition(const DEPENDENCY& rule)
{
    // Removes the flags: 0x10005 is DEPEND_HIDE with code 5, DEPEND_INDEX.
    int code = rule.Condition & DEPEND_CODEMASK;
    // The constant codes are answered before a control is looked up, because their rules may have
    // a source id of 0.
    if (code == DEPEND_ALWAYS) return TRUE;
    if (code == DEPEND_NEVER) return FALSE;
    if (code == 4 || code > DEPEND_NEVER) return Undefined();

    CONTROL cdepend(rule.SourceDialog, rule.SourceId);
    if (!ASSERT(cdepend.IsValid()) || !cdepend.IsValid()) return FALSE;

    if (cdepend.IsClass("Button", BS_RADIOBUTTON, BS_AUTORADIOBUTTON, BS_CHECKBOX) ||
        cdepend.IsClass("Button", BS_AUTOCHECKBOX, BS_3STATE, BS_3STATE))
        return EvaluateButton(code, cdepend);
    if (cdepend.IsClass("ListBox"))
        return EvaluateList(code, LISTBOX(rule.SourceDialog, rule.SourceId), rule.Value);
    if (cdepend.IsDropdownCombo())
        return EvaluateList(code, DROPDOWNCOMBO(rule.SourceDialog, rule.SourceId), rule.Value);
    if (cdepend.IsDropdownList())
        return EvaluateList(code, DROPDOWNLIST(rule.SourceDialog, rule.SourceId), rule.Value);
    if (cdepend.IsClass("Edit")) return EvaluateEdit(code, cdepend, rule.Value);
    // A deciding control of any other class makes the condition false without an assertion.
    return FALSE;
}

void DATADIALOGBASE::ApplyRule(const DEPENDENCY& rule, BOOL off)
{
    CONTROL target(rule.TargetDialog, rule.TargetId);
    // A target that is itself a container of controls is hidden and shown even without
    // DEPEND_HIDE.
    BOOL hide = (rule.Condition & DEPEND_HIDE) ||
                (GetWindowLongA(target.Hwnd(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    if (!hide) {
        target.Enable(!off);
        return;
    }
    target.Show(off ? SW_HIDE : 1);
    if (target.IsClass("Edit")) {
        // An edit with id 120 takes the control 55120 along, if there is one.
        CONTROL companion(GetDialogWindow(), rule.TargetId + DEPEND_COMPANION_OFFSET);
        if (companion.IsValid()) companion.Show(off ? SW_HIDE : 1);
    }
}

int DATADIALOGBASE::UpdateDependencies(int code, CONTROL& control, LPARAM data)
{
    // The value 1 is the selection change of both list boxes and combo boxes. Any other code
    // returns before the update counter moves.
    if (code != BN_CLICKED && code != 1 && code != EN_CHANGE) return 0;
    int changed = control.Id;
    HWND self = GetDialogWindow();
    BOOL changedisradio = IsRadioButton(control);

    for (int i = 0; i < DisableItemCount; i++) DisableItems[i].Done = FALSE;
    NotifyCount++;

    for (int i = 0; i < DisableItemCount; i++) {
        DEPENDENCY& rule = DisableItems[i];
        if (rule.Done) continue;
        // Rules without a deciding control cannot change by a notification, so they start an
        // update just the first time. They still count below when another rule of the same target
        // is evaluated.
        if (NotifyCount > 1 && rule.SourceId == 0) continue;
        BOOL considered = (rule.SourceDialog == self && rule.SourceId == changed) || rule.SourceId == 0;
        // Selecting one radio button clears others that send no click of their own, so a radio
        // click re-evaluates the rules decided by any radio button.
        if (!considered && changedisradio)
            considered = IsRadioButton(CONTROL(rule.SourceDialog, rule.SourceId));
        if (!considered) continue;

        int n = 0;
        int t = 0;
        // All rules of the target are evaluated together, whichever control decides them, and
        // marked so that the outer loop handles the target once. n counts them, t those that hold.
        for (int j = 0; j < DisableItemCount; j++) {
            DEPENDENCY& other = DisableItems[j];
            if (other.TargetDialog != rule.TargetDialog || other.TargetId != rule.TargetId) continue;
            other.Done = TRUE;
            n++;
            if (EvaluateCondition(other)) t++;
        }
        // With three rules of which one holds, the target is off; with DEPEND_ALL it stays on
        // until all three hold. The flags are read from the rule that started the group, so rules
        // of one target should carry the same flags.
        BOOL off = t > 0 && (t == n || !(rule.Condition & DEPEND_ALL));
        ApplyRule(rule, off);
    }
    return 0;
}
