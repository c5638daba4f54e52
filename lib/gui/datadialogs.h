// Dialogs made from templates of a resource module (DIALOG), and data dialogs that bind
// their controls to program data through data items and dependency rules (DATADIALOG,
// DATADIALOGBOX). Main thread only.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "gui/wincontrols_win32.h"
#include "gui/windows_win32.h"

class DATAITEM;

#ifndef ARRAYMAX
#define ARRAYMAX(a) ((int)(sizeof(a) / sizeof((a)[0])))
#endif

// A modeless dialog from a template of a resource module; RunModal runs it modally.
class DIALOG : public WINDOW {
public:
    // module NULL: gResourceModule. A template that cannot be loaded or created leaves the
    // object without a window.
    DIALOG(int templateid, HWND parent, HMODULE module = NULL);
    DIALOG(const DIALOG&) = delete;
    DIALOG& operator=(const DIALOG&) = delete;
    ~DIALOG() override;

    // The dialog dispatcher; answers as a Win32 dialog procedure does.
    virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Non-zero takes the message out of the modal loop.
    virtual int PreTranslateMessage(MSG* msg);
    virtual BOOL IsDialogMessage(HWND hwnd, MSG* msg);
    virtual int OnEndModal(int result);
    // Disables the owner, shows the dialog (unless noshow), runs MessageLoop and undoes both.
    // Returns the result given to EndDialog.
    virtual int RunModal(BOOL noshow = FALSE);
    virtual int MessageLoop();
    // Ends the modal loop with result once the loop gets to the message.
    virtual void EndDialog(int result);

    // Cancel (IDCANCEL) ends the dialog with 0, any other push button with its id.
    int OnButton(int id) override;
    int OnCancel() override;

    // The template resource id of module, prepared for creation: an extended template in
    // 8 point "MS Shell Dlg" gets the system's message font. The caller frees the returned
    // block with GlobalFree. NULL when the module has no such template.
    static HGLOBAL LoadDialogTemplate(HMODULE module, int id);

protected:
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The toolkit's dialog procedure.
INT_PTR CALLBACK QuendalDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Condition codes of dependency rules (low 12 bits of the condition).
constexpr int DEPEND_SET = 0;           // check box checked / edit not empty
constexpr int DEPEND_CLEAR = 1;         // not checked / edit empty
constexpr int DEPEND_EQUAL = 2;         // selected item text or edit text equals Value
constexpr int DEPEND_NOTEQUAL = 3;
constexpr int DEPEND_INDEX = 5;         // selected index equals the number in Value
constexpr int DEPEND_NOTINDEX = 6;
constexpr int DEPEND_EXISTS = 7;        // the edit names an existing file or directory
constexpr int DEPEND_NOTEXISTS = 8;
constexpr int DEPEND_ISDIR = 9;         // the edit names an existing directory
constexpr int DEPEND_NOTDIR = 10;
constexpr int DEPEND_ALWAYS = 11;       // no deciding control
constexpr int DEPEND_NEVER = 12;        // no deciding control
// Flags of the condition.
constexpr int DEPEND_HIDE = 0x10000;    // hide and show instead of disable and enable
constexpr int DEPEND_ALL = 0x40000;     // every rule of the target must hold, not just one
constexpr int DEPEND_CODEMASK = 0xFFF;

// A companion of an edit (its label or browse button) has the edit's id plus this; it is
// hidden and shown with the edit.
constexpr int DEPEND_COMPANION_OFFSET = 55000;

// One dependency rule: the target control is disabled (or hidden) while the condition on
// the deciding control holds.
struct DEPENDENCY {
    HWND TargetDialog = 0;
    int TargetId = 0;
    HWND SourceDialog = 0;
    int SourceId = 0;           // 0 for the constant conditions
    int Condition = 0;
    STRING Value;
    BOOL Done = FALSE;          // scratch mark of one update
};

class DATADIALOGBASE {
public:
    DATAITEM* Items[64];
    int Howmany;
    int Max;
    DEPENDENCY DisableItems[64];
    int DisableItemCount;
    int NotifyCount;            // dependency updates run so far
    BOOL TransferEnabled;       // FALSE: FromControls does nothing

    DATADIALOGBASE();
    DATADIALOGBASE(const DATADIALOGBASE&) = delete;
    DATADIALOGBASE& operator=(const DATADIALOGBASE&) = delete;

    virtual HWND GetDialogWindow() = 0;
    // Re-applies the rules that the notifying control decides; always returns 0.
    virtual int UpdateDependencies(int code, CONTROL& control, LPARAM data);
    // Presses the push item with that id; 1 when there is one.
    virtual int OnPushButton(int id);
    virtual ~DATADIALOGBASE();
    virtual void ToControls();
    virtual void FromControls();
    virtual void CancelTransfer();

    // Takes ownership of item. Returns its index; -1 (item deleted) when the table is full.
    int AddItem(DATAITEM* item);
    // A dialog of 0 means this dialog. Returns the rule's index; -1 when the table is full.
    int AddDependency(HWND targetdialog, int targetid, HWND sourcedialog, int sourceid,
                      int condition, const char* value = NULL);

    // Whether the rule's condition holds now.
    BOOL EvaluateCondition(const DEPENDENCY& rule);

protected:
    void DeleteItems();

private:
    void ApplyRule(const DEPENDENCY& rule, BOOL off);
};

class DATADIALOG : public DATADIALOGBASE, public DIALOG {
public:
    DATADIALOG(int templateid, WINDOW* parent, HMODULE module = NULL);
    ~DATADIALOG() override;

    HWND GetDialogWindow() override { return DIALOG::hWnd; }
    // Push items first; a button that has none ends the dialog.
    int OnButton(int id) override;
    int OnControlNotify(int code, CONTROL& control, LPARAM data) override;
};

// A data dialog run modally: the items fill the controls before the run and store their
// values after it, except after Cancel.
class DATADIALOGBOX : public DATADIALOG {
public:
    DATADIALOGBOX(int templateid, WINDOW* parent, HMODULE module = NULL);
    ~DATADIALOGBOX() override;

    int RunModal(BOOL noshow = FALSE) override;
    int OnEndModal(int result) override;
    int OnButton(int id) override;
};
