// The floor for the start-up: a Win32 program that shows one dialog (made in memory, with a
// text and a button) and waits until it is closed.
#include <windows.h>

#include <string.h>

namespace {

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        DestroyWindow(dialog);
        PostQuitMessage(0);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

// One dialog with a static text and an OK button, laid out as DLGTEMPLATE wants it.
struct TEMPLATE {
    alignas(4) WORD Data[256];
    int Used = 0;
    void Word(WORD w) { Data[Used++] = w; }
    void Align() { if (Used & 1) Word(0); }
    void Text(const wchar_t* text) { while (*text) Word(*text++); Word(0); }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const wchar_t* text)
    {
        Align();
        DLGITEMTEMPLATE item = {style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
        memcpy(&Data[Used], &item, sizeof item);
        Used += sizeof item / 2;
        Word(0xFFFF);
        Word(cls);
        Text(text);
        Word(0);
    }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    TEMPLATE t;
    DLGTEMPLATE dialog = {DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 2, 0, 0, 300, 160};
    memcpy(t.Data, &dialog, sizeof dialog);
    t.Used = sizeof dialog / 2;
    t.Word(0);
    t.Word(0);
    t.Text(L"Bare dialog");
    t.Word(8);
    t.Text(L"MS Shell Dlg");
    t.Item(SS_LEFT, 10, 10, 280, 100, 100, 0x0082, L"A dialog and nothing else.");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 240, 140, 50, 14, IDOK, 0x0080, L"OK");
    HWND window = CreateDialogIndirectParamW(instance, (DLGTEMPLATE*)t.Data, NULL, DialogProc, 0);
    if (!window) return 1;
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return 0;
}
