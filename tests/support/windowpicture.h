// Pictures of windows drawn by the windows themselves into memory, never copied from the
// screen, so that a picture shows its window whatever lies over it. The drawing must run in
// the window's own process: the UI driver does it for its own windows, and the hook module
// (picturehook.dll) does it inside the program under test when the driver asks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace uidriver
{

// A picture of a window: top row first, 4 bytes (blue, green, red, unused) per pixel.
struct PICTURE {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Bgra;
};

// Draws the client area of a window of this process with all its children into a memory
// bitmap, each window painting itself (WM_ERASEBKGND, WM_PRINTCLIENT). False for a window of
// another process or one without a client area.
bool DrawOwnWindow(HWND window, PICTURE& picture);

// Draws text as the static control shows it (laid out by the control's style), in control's
// font, black on white, in a picture of control's client size: the reference that a picture
// of the control is compared with. Control must belong to this process.
bool DrawOwnControlText(HWND control, const std::wstring& text, PICTURE& picture);

// The request the driver hands to the hook module through a named file mapping: the driver
// fills the head, sends the registered message kPictureMessage to a window of the program's
// GUI thread with wParam the driver's process id and lParam the request's number, and reads
// the answer from the same mapping once the message has returned.
constexpr wchar_t kPictureMessage[] = L"QuendalDrawWindowPicture";
constexpr DWORD kPictureMagic = 0x51505631;  // "QPV1"

enum PICTUREKIND : LONG { PICTURE_WINDOW = 1, PICTURE_CONTROL_TEXT = 2 };
enum PICTURESTATUS : LONG { PICTURE_ASKED = 0, PICTURE_DRAWN = 1, PICTURE_FAILED = 2, PICTURE_TOO_SMALL = 3 };

struct PICTUREREQUEST {
    DWORD Magic;
    LONG Kind;
    // The window to draw (PICTURE_WINDOW) or the control whose font and size the text takes.
    ULONG Window;
    // PICTURE_CONTROL_TEXT: the window whose client area the control's place is given in.
    ULONG Frame;
    // Bytes for pixels behind the head.
    DWORD Capacity;
    // Filled by the hook module.
    LONG Status;
    LONG Width;
    LONG Height;
    // PICTURE_CONTROL_TEXT: the control's client area in Frame's client coordinates.
    LONG Left;
    LONG Top;
    WCHAR Text[1024];
    // Pixels follow.
};

// The mapping's name for a request of process driver with number sequence.
std::wstring PictureMappingName(DWORD driver, DWORD sequence);

} // namespace uidriver
