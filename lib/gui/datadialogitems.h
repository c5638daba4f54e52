// Data items of data dialogs: each binds one control to a STRING that the caller owns and
// copies the value into the control (ToControl) and back (FromControl).
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "gui/wincontrols_win32.h"

class STRINGARRAY;

class DATAITEM {
public:
    int Id;             // control id in the dialog
    STRING* pData;      // the caller's value; never owned

    DATAITEM(int id, STRING* data) : Id(id), pData(data) {}
    DATAITEM(const DATAITEM&) = delete;
    DATAITEM& operator=(const DATAITEM&) = delete;

    virtual void ToControl(HWND dialog) = 0;
    virtual void FromControl(HWND dialog) = 0;
    virtual ~DATAITEM() {}
};

// Edit field <-> text.
class ENTRYITEM : public DATAITEM {
public:
    int MaxLength;
    ENTRYFIELD* pEntry;

    ENTRYITEM(int id, STRING* data, int maxlength);
    void ToControl(HWND dialog) override;
    void FromControl(HWND dialog) override;
    ~ENTRYITEM() override;
};

// Radio button <-> one value of a group: items sharing pData form the group.
class RADIOITEM : public DATAITEM {
public:
    int Value;
    RADIOBUTTON* pRadio;

    RADIOITEM(int id, STRING* data, int value);
    void ToControl(HWND dialog) override;
    void FromControl(HWND dialog) override;
    ~RADIOITEM() override;
};

class LISTITEMBASE : public DATAITEM {
public:
    LISTCONTROL* pList;

    LISTITEMBASE(int id, STRING* data) : DATAITEM(id, data), pList(NULL) {}
    ~LISTITEMBASE() override;
};

// List box or combo box <-> selected index (decimal text); entries, when given, replace the
// list's content.
class LISTITEM : public LISTITEMBASE {
public:
    const STRINGARRAY* Entries;   // the caller's; never owned

    LISTITEM(int id, STRING* data, const STRINGARRAY* entries = NULL);
    void ToControl(HWND dialog) override;
    void FromControl(HWND dialog) override;
    ~LISTITEM() override;
};

// callbackdata and value as given to the item; window is the dialog; text the item's copy
// of its value, which the callback may change.
typedef int (*PUSHCALLBACK)(int callbackdata, int value, HWND window, STRING* text);

// Push button -> action.
class PUSHITEM : public DATAITEM {
public:
    PUSHCALLBACK Callback;
    int CallbackData;
    int Value;
    HWND Window;
    STRING Text;
    DWORD Magic;

    PUSHITEM(int id, STRING* data, PUSHCALLBACK callback, int callbackdata = 0, int value = 0);
    void ToControl(HWND dialog) override;
    void FromControl(HWND dialog) override;
    ~PUSHITEM() override;

    void Press();

    // Opens the file, folder or address in text with the shell.
    static int OpenCallback(int callbackdata, int value, HWND window, STRING* text);
    // Lets the user choose a folder for the edit with id value (callbackdata when value is
    // 0), starting at the edit's text; the title is the first "|" field of text.
    static int BrowseCallback(int callbackdata, int value, HWND window, STRING* text);
};
