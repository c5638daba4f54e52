/*
 * Moves values between the caller's strings and dialog controls. Except for push buttons, an
 * item's ToControl wraps its control anew in an object the item owns and fills it; this has to run
 * before FromControl, which otherwise leaves the caller's string untouched. Radio values and list
 * indexes travel as decimal text. A push button instead keeps a private copy of the text, which
 * Press hands to the callback and FromControl writes back.
 */
#include "gui/datadialogitems.h"

#include "base/osys_win32.h"
#include "base/stringarray.h"
#include "gui/msgbox.h"
#include "runtime/quendal.h"

namespace {

STRING Decimal(int number)
{
    return STRING(number);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ENTRYITEM

ENTRYITEM::ENTRYITEM(int id, STRING* data, int maxlength)
    : DATAITEM(id, data), MaxLength(maxlength), pEntry(NULL)
{
}

ENTRYITEM::~ENTRYITEM()
{
    delete pEntry;
}

void ENTRYITEM::ToControl(HWND dialog)
{
    // A dialog can be filled repeatedly, so the wrapper of the previous round goes first; at the
    // first round it is NULL.
    delete pEntry;
    pEntry = new ENTRYFIELD(dialog, Id);
    ASSERTMSG(this->pEntry->IsValid(), "%d", Id);
    if (!pEntry->IsValid()) return;
    if (GetWindowLongA(pEntry->Hwnd(), GWL_STYLE) & ES_MULTILINE) pEntry->AddStyle(ES_AUTOHSCROLL);
    pEntry->LimitText(MaxLength);
    pEntry->SetText(pData && !pData->IsNull() ? *pData : STRING(""));
    SendMessageA(::GetParent(pEntry->Hwnd()), WM_COMMAND, MAKEWPARAM(Id, EN_CHANGE),
                 (LPARAM)pEntry->Hwnd());
    pEntry->SetSelRange(0, -1);
}

void ENTRYITEM::FromControl(HWND dialog)
{
    if (!pEntry || !pEntry->IsValid() || !pData) return;
    *pData = pEntry->GetText();
}

// ---------------------------------------------------------------------------------------
// RADIOITEM

RADIOITEM::RADIOITEM(int id, STRING* data, int value) : DATAITEM(id, data), Value(value), pRadio(NULL)
{
}

RADIOITEM::~RADIOITEM()
{
    delete pRadio;
}

void RADIOITEM::ToControl(HWND dialog)
{
    delete pRadio;
    pRadio = new RADIOBUTTON(dialog, Id);
    ASSERTMSG(this->pRadio->IsValid(), "%d", Id);
    if (!pRadio->IsValid()) return;
    // With "2" in the shared string, the item whose Value is 2 is checked and the others are
    // cleared.
    BOOL match = pData && pData->ToInt() == Value;
    pRadio->SetCheck(match ? BST_CHECKED : BST_UNCHECKED);
}

void RADIOITEM::FromControl(HWND dialog)
{
    if (!pRadio || !pRadio->IsValid() || !pData) return;
    // An unchecked button must not write, or it would wipe the choice another item of the group
    // has stored.
    if (pRadio->GetCheck() == BST_CHECKED) *pData = Decimal(Value);
}

// ---------------------------------------------------------------------------------------
// LISTITEM

LISTITEMBASE::~LISTITEMBASE()
{
    delete pList;
}

LISTITEM::LISTITEM(int id, STRING* data, const STRINGARRAY* entries)
    : LISTITEMBASE(id, data), Entries(entries)
{
}

LISTITEM::~LISTITEM() {}

void LISTITEM::ToControl(HWND dialog)
{
    delete pList;
    pList = NULL;
    CONTROL control(dialog, Id);
    // The wrapper has to match the control's actual class; whatever none of the tests recognises
    // gets the general LISTCONTROL.
    if (control.IsClass("Static", SS_BLACKRECT, SS_GRAYRECT, SS_GRAYRECT))
        pList = new LISTBOX(dialog, Id, 0, Id);
    else if (control.IsClass("ListBox"))
        pList = new LISTBOX(dialog, Id);
    else if (control.IsDropdownList())
        pList = new DROPDOWNLIST(dialog, Id);
    else if (control.IsDropdownCombo())
        pList = new DROPDOWNCOMBO(dialog, Id);
    else
        pList = new LISTCONTROL(dialog, Id);
    ASSERTMSG(this->pList->IsValid(), "%d", Id);
    if (!pList->IsValid()) return;

    // Without entries the list keeps its present content and just gets its selection set.
    if (Entries) {
        pList->ResetContent();
        for (int i = 0; i < Entries->NumItems(); i++) pList->AddString(Entries->Item(i)->Text());
    }
    // A missing string gives -1, since 0 would name the first entry.
    int index = pData ? pData->ToInt() : -1;
    pList->SetSelection(index, TRUE);
}

void LISTITEM::FromControl(HWND dialog)
{
    if (!pList || !pList->IsValid() || !pData) return;
    *pData = Decimal(pList->GetSelection(0));
}

// ---------------------------------------------------------------------------------------
// PUSHITEM

PUSHITEM::PUSHITEM(int id, STRING* data, PUSHCALLBACK callback, int callbackdata, int value)
    : DATAITEM(id, data),
      Callback(callback),
      CallbackData(callbackdata),
      Value(value),
      Window(0),
      Magic(0x50555348)
{
}

PUSHITEM::~PUSHITEM()
{
    Magic = 0;
}

void PUSHITEM::ToControl(HWND dialog)
{
    Window = dialog;
    if (pData) Text = *pData;
}

void PUSHITEM::FromControl(HWND dialog)
{
    if (pData) *pData = Text;
}

void PUSHITEM::Press()
{
    // The constructor sets the mark and the destructor clears it, so the callback runs only for an
    // item that carries it.
    if (!ASSERT(this->Magic==0x50555348)) return;
    if (Callback) Callback(CallbackData, Value, Window, &Text);
}

int PUSHITEM::OpenCallback(int callbackdata, int value, HWND window, STRING* text)
{
    if (!text || text->IsEmpty()) return 0;
    return OSYS::OpenDocument(text->Text(), window);
}

int PUSHITEM::BrowseCallback(int callbackdata, int value, HWND window, STRING* text)
{
    // Called with (1001, 0) this works on edit 1001, with (1001, 1002) on edit 1002.
    int editid = value ? value : callbackdata;
    ENTRYFIELD edit(window, editid);
    STRING title = text ? text->Token(0, "|") : STRING();
    STRING chosen = BrowseForFolder(window, title, edit.GetText());
    if (chosen.IsNull()) return 0;
    edit.SetText(chosen);
    return 1;
}
