// Window objects over Win32 window handles: BASEWINDOW, WINDOW with its message dispatcher,
// and the small utilities around windows (centring, desktop rectangle, message pumping).
//
// A WINDOW is empty (no handle), attached (borrows a handle and never destroys it) or owning
// (AutoDestroy: created by the object, destroyed by its destructor). Attach objects are cheap
// and are made on the stack just to call one operation. Main thread only.
#pragma once

#include <windows.h>

#include "base/strings.h"

class CONTROL;
class SCROLLBAR;
class STRINGARRAY;

// Posted to a dialog to end its modal loop; wParam is the result.
constexpr UINT WMU_ENDMODAL = WM_USER + 241;
// wParam points to an int that receives the window object's Id.
constexpr UINT WMU_GETID = WM_USER + 243;
// Posted during creation so that OnCreate runs once the window and its object are complete.
constexpr UINT WMU_POSTCREATE = WM_USER + 257;

// A message hook that sees every message of a window before its object does.
typedef LRESULT (*WINDOWHOOKPROC)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class BASEWINDOW {
public:
    HWND hWnd;
    int Id;                     // GWL_ID of the window; -1 when attached to none
    WINDOWHOOKPROC HookProc;    // cleared when the window is destroyed

    BASEWINDOW() : hWnd(0), Id(-1), HookProc(NULL) {}
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual ~BASEWINDOW() {}
};

class WINDOW : public BASEWINDOW {
public:
    BOOL AutoDestroy;

    WINDOW();
    // Attaches to hwnd. A window whose GWL_ID is 0 is asked for its object's id.
    explicit WINDOW(HWND hwnd);
    // Creates a window (see Create) and owns it.
    WINDOW(DWORD style, const char* title, int x, int y, int width, int height, HWND parent,
           int id, int menuid, const char* classname, HCURSOR cursor);
    // Copies borrow: the copy never destroys the window.
    WINDOW(const WINDOW& other);
    WINDOW& operator=(const WINDOW& other);

    // The message dispatcher: turns messages into the handler calls below. A handler that
    // answers 0 leaves the message to default processing.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ~WINDOW() override;
    virtual BOOL Destroy();
    virtual int OnCreate();
    virtual int OnActivate();
    virtual int OnDeactivate();
    virtual int OnMenuCommand(int id);
    virtual int OnButton(int id);
    virtual int OnControlNotify(int code, CONTROL& control, LPARAM data);
    virtual int OnScroll(int request, SCROLLBAR& scrollbar, int position);
    virtual int OnImeMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int OnTimer(int id);
    virtual int OnMove();
    virtual int OnSize();
    virtual int OnSizing(RECT* rect, int edges);
    virtual int OnShow();
    virtual int OnHide();
    virtual int OnSetFocus();
    virtual int OnKillFocus();
    virtual int OnMinimize();
    virtual int OnRestore();
    virtual int OnMouse(UINT message, int x, int y, int keys);
    virtual int OnDropFiles(int count, STRINGARRAY& names);
    virtual int OnNcPaint();
    virtual int OnClose();
    virtual int OnDestroy();
    virtual LRESULT OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int OnCancel();
    virtual int OnPaint();
    virtual int OnHelp();
    virtual int OnEndSession();

    // Registers the window class and creates the window. TRUE when a window exists.
    BOOL Create(DWORD style, const char* title, int x, int y, int width, int height,
                HWND parent, int id, int menuid, const char* classname, HCURSOR cursor);

    BOOL IsValid() const;
    HWND Hwnd() const { return hWnd; }
    BOOL IsEnabled() const;
    BOOL Enable(BOOL enable);
    HWND SetFocus();
    BOOL Invalidate(const RECT* rect = NULL, BOOL erase = TRUE);
    HDC BeginPaint(PAINTSTRUCT* ps);
    void EndPaint(PAINTSTRUCT* ps);
    BOOL IsChildStyle() const;
    BOOL IsMinimized() const;
    BOOL IsMaximized() const;
    void AddStyle(DWORD bits);
    void RemoveStyle(DWORD bits);
    // Class name matches (case ignored) and, unless style1 is -1, the low four style bits
    // equal one of the three styles.
    BOOL IsClass(const char* name, int style1 = -1, int style2 = -1, int style3 = -1) const;
    BOOL IsPushButton() const;
    BOOL IsDropdownList() const;
    BOOL IsDropdownCombo() const;
    // At most 127 characters.
    STRING GetClassName() const;

    // 8-bit text in the system ANSI code page.
    BOOL SetText(const char* text);
    BOOL SetText(const STRING& text);
    BOOL SetTextW(const wchar_t* text);
    WSTRING GetTextW() const;
    STRING GetText() const;

    // Window rectangle, in the parent's client coordinates for a child window; the work area
    // when there is no window.
    RECT GetRect() const;
    RECT GetClientRect() const;
    // width or height -1 keeps the current one.
    BOOL Move(int x, int y, int width = -1, int height = -1);
    BOOL MoveTo(const RECT& rect);
    BOOL Show(int command);
    // Without after: -1 to the bottom, anything else to the top. With after (topbottom +1):
    // directly behind after.
    BOOL SetZOrder(int topbottom, HWND after = NULL);
    void CenterOver(HWND hwnd);

    WINDOW GetParent() const;
    WINDOW GetOwner() const;
    WINDOW GetTopLevel() const;
    BOOL SetForeground(BOOL attach);
    // Returns the id of the control that got the focus, 0 when none did.
    int FocusFirstControl();

    // Dispatches at most n queued messages; returns n minus the number dispatched.
    static int WinProcessMessages(int n);
    // Waits for handle (timeout in milliseconds, INFINITE allowed) while dispatching the
    // thread's messages. TRUE when the object was signalled.
    static BOOL WinWaitForSingleObject(HANDLE handle, DWORD timeout);
    // The virtual screen with several monitors, else the work area.
    static RECT GetDesktopRect();
    static int MapWindowPoints(HWND from, HWND to, POINT* points, int count);

protected:
    // Default processing of a message no handler took: DefWindowProcA for plain windows;
    // dialogs leave it to the dialog manager.
    virtual LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT DispatchNotify(NMHDR* pnm);
    LRESULT NotifyColumnClick(int code, CONTROL& control, struct tagNMLISTVIEW* pnm);
    LRESULT DispatchCommand(WPARAM wParam, LPARAM lParam);
    LRESULT DispatchScroll(WPARAM wParam, LPARAM lParam);
    LRESULT DispatchDropFiles(HDROP hdrop);
};

// The toolkit's window procedure for windows made by WINDOW::Create.
LRESULT CALLBACK QuendalWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
