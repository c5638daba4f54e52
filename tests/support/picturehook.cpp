// The hook module of the UI driver's pictures. The driver sets it as a WH_CALLWNDPROC hook
// on the GUI thread of a window of the program under test, which loads the module into that
// program; when the driver then sends the registered picture message, the window's own
// thread draws the picture into memory and hands its pixels back through the request's file
// mapping (see windowpicture.h). It does nothing for any other message.
#include <windows.h>

#include <string.h>

#include "windowpicture.h"

using namespace uidriver;

namespace
{

LONG Answer(PICTUREREQUEST* request)
{
    HWND window = (HWND)(ULONG_PTR)request->Window;
    PICTURE picture;
    bool drawn = false;
    if (request->Kind == PICTURE_WINDOW) {
        drawn = DrawOwnWindow(window, picture);
    } else if (request->Kind == PICTURE_CONTROL_TEXT) {
        request->Text[sizeof request->Text / sizeof request->Text[0] - 1] = 0;
        drawn = DrawOwnControlText(window, request->Text, picture);
        RECT place;
        GetClientRect(window, &place);
        MapWindowPoints(window, (HWND)(ULONG_PTR)request->Frame, (POINT*)&place, 2);
        request->Left = place.left;
        request->Top = place.top;
    }
    if (!drawn) return PICTURE_FAILED;
    request->Width = picture.Width;
    request->Height = picture.Height;
    if (picture.Bgra.size() > request->Capacity) return PICTURE_TOO_SMALL;
    memcpy(request + 1, picture.Bgra.data(), picture.Bgra.size());
    return PICTURE_DRAWN;
}

void Serve(DWORD driver, DWORD sequence)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, PictureMappingName(driver, sequence).c_str());
    if (!mapping) return;
    PICTUREREQUEST* request = (PICTUREREQUEST*)MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    if (request && request->Magic == kPictureMagic && request->Status == PICTURE_ASKED)
        request->Status = Answer(request);
    if (request) UnmapViewOfFile(request);
    CloseHandle(mapping);
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK PictureHook(int code, WPARAM wParam, LPARAM lParam)
{
    static const UINT message = RegisterWindowMessageW(kPictureMessage);
    if (code == HC_ACTION) {
        const CWPSTRUCT* call = (const CWPSTRUCT*)lParam;
        if (call && call->message == message && message) Serve((DWORD)call->wParam, (DWORD)call->lParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
