// Control objects: CONTROL and its wrappers for buttons, edits, scroll bars, progress bars
// and lists, and the separator line HLINE3D. Wrappers attach to a dialog item by (parent,
// id) unless their constructor says it creates the window.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "gui/windows_win32.h"

class CONTROL : public WINDOW {
public:
    // Attaches to the item id of parent; with id -1, parent is the control itself.
    CONTROL(HWND parent, int id);
    // Creates a child control (style gets WS_CHILD) with the parent's font, and owns it.
    CONTROL(HWND parent, int id, const char* classname, DWORD style, int x, int y, int width,
            int height, const char* text, DWORD exstyle);
    // Creates a child control in place of the placeholder item placeholderid, which is
    // destroyed; the new control takes its rectangle and its place in the Z-order.
    CONTROL(HWND parent, int id, const char* classname, DWORD style, int placeholderid,
            const char* text, DWORD exstyle);
    CONTROL(const CONTROL& other) = default;
    CONTROL& operator=(const CONTROL& other) = default;
    ~CONTROL() override;

    // BM_GETCHECK.
    int GetCheck() const;
    // BM_SETCHECK, then tells the parent as if the user had clicked the control.
    void SetCheck(int state);

private:
    void AdoptParentFont(HWND parent);
};

class CHECKBOX : public CONTROL {
public:
    CHECKBOX(HWND parent, int id) : CONTROL(parent, id) {}
    ~CHECKBOX() override;
};

class RADIOBUTTON : public CONTROL {
public:
    RADIOBUTTON(HWND parent, int id) : CONTROL(parent, id) {}
    ~RADIOBUTTON() override;
};

class ENTRYFIELD : public CONTROL {
public:
    ENTRYFIELD(HWND parent, int id) : CONTROL(parent, id) {}
    ~ENTRYFIELD() override;

    void LimitText(int n);
    void SetSelRange(int start, int end);
};

class SCROLLBAR : public CONTROL {
public:
    explicit SCROLLBAR(HWND hwnd) : CONTROL(hwnd, -1) {}
    ~SCROLLBAR() override;
};

class PROGRESSBAR : public CONTROL {
public:
    // Creates a visible progress bar with the range 0 to 100.
    PROGRESSBAR(HWND parent, int id, int x, int y, int width, int height);
    // The same in place of the placeholder item placeholderid (which may be id itself).
    PROGRESSBAR(HWND parent, int id, int placeholderid);
    ~PROGRESSBAR() override;

    void SetRange(int max);
    void SetPos(int n);
};

// A list box or a combo box; IsListBox chooses the messages.
class LISTCONTROL : public CONTROL {
public:
    BOOL IsListBox;

    LISTCONTROL(HWND parent, int id);
    LISTCONTROL(HWND parent, int id, const char* classname, DWORD style, int placeholderid,
                const char* text, DWORD exstyle);
    ~LISTCONTROL() override;

    void ResetContent();
    // Returns the new item's index, or a negative error code of the control.
    int AddString(const char* text);
    // The n-th selected index of a multiple-selection list box; for other lists the current
    // selection when n is 0. -1 when there is none.
    int GetSelection(int n) const;
    // Selects (or clears) index and tells the parent as for a selection by the user.
    void SetSelection(int index, BOOL select);
    // index -1: the current selection. Empty when nothing is selected.
    STRING GetItemText(int index) const;
};

class LISTBOX : public LISTCONTROL {
public:
    LISTBOX(HWND parent, int id) : LISTCONTROL(parent, id) {}
    // Creates a notifying, scrolling list box in place of the placeholder item.
    LISTBOX(HWND parent, int id, DWORD extrastyle, int placeholderid);
    ~LISTBOX() override;
};

class DROPDOWNLIST : public LISTCONTROL {
public:
    DROPDOWNLIST(HWND parent, int id);
    ~DROPDOWNLIST() override;
};

class DROPDOWNCOMBO : public LISTCONTROL {
public:
    DROPDOWNCOMBO(HWND parent, int id);
    ~DROPDOWNCOMBO() override;
};

// A two-pixel raised separator line; created hidden at 0,0 with size 100 x 2.
class HLINE3D : public WINDOW {
public:
    HLINE3D(HWND parent, int id);
    HLINE3D(const HLINE3D&) = delete;
    HLINE3D& operator=(const HLINE3D&) = delete;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ~HLINE3D() override;
};
