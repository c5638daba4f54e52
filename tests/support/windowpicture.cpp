/*
 * Turns a window of the calling process, or a text laid out like a static control's, into a plain
 * array of pixels. Both drawing functions first check ownership and a non-empty client area, then
 * draw into a memory bitmap and copy its bytes into the caller's picture as the last step, so a
 * false return leaves that picture untouched. Whole windows are drawn recursively, parent before
 * children; text is drawn in one call with flags derived from the control's style.
 */
#include "windowpicture.h"

#include <stdio.h>

namespace uidriver
{

namespace
{

// Draws window's client area at origin of dc, then its children from the bottom of their
// z-order up, as the screen would show them. Wine's PrintWindow paints no children, so each
// window paints its own client area into a bitmap of its size, which is then put in place.
void PrintTree(HWND window, HDC dc, POINT origin)
{
    RECT client;
    GetClientRect(window, &client);
    if (client.right > 0 && client.bottom > 0) {
        HDC own = CreateCompatibleDC(dc);
        // Made from dc, not own: a new memory DC holds a monochrome bitmap, and a bitmap
        // compatible with it would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(own, bitmap);
        // What the window leaves unpainted shows what lies below it.
        BitBlt(own, 0, 0, client.right, client.bottom, dc, origin.x, origin.y, SRCCOPY);
        SendMessageW(window, WM_ERASEBKGND, (WPARAM)own, 0);
        SendMessageW(window, WM_PRINTCLIENT, (WPARAM)own, PRF_CLIENT);
        BitBlt(dc, origin.x, origin.y, client.right, client.bottom, own, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first.
        SelectObject(own, old);
        DeleteObject(bitmap);
        DeleteDC(own);
    }

    HWND top = GetWindow(window, GW_CHILD);
    if (!top) return;
    POINT windowOrigin = {0, 0};
    ClientToScreen(window, &windowOrigin);
    for (HWND child = GetWindow(top, GW_HWNDLAST); child; child = GetWindow(child, GW_HWNDPREV)) {
        // Tests the child's own style bit, not IsWindowVisible, which would also fail for a hidden
        // ancestor. A hidden child drops its whole subtree.
        if (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) {
            POINT childOrigin = {0, 0};
            ClientToScreen(child, &childOrigin);
            // Screen positions serve only for the difference: with origin (10,20), the window's
            // client area at (100,200) and the child's at (130,250), the child lands at (40,70).
            POINT at = {origin.x + childOrigin.x - windowOrigin.x, origin.y + childOrigin.y - windowOrigin.y};
            // The sunken edge lies outside the client area, so the two paint messages leave it
            // out; it is drawn here from the full window rectangle.
            if (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) {
                RECT edge;
                GetWindowRect(child, &edge);
                OffsetRect(&edge, origin.x - windowOrigin.x, origin.y - windowOrigin.y);
                DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
            }
            PrintTree(child, dc, at);
        }
        if (child == top) break;
    }
}

// False for null and for a handle that names no window. Ownership matters because the paint
// messages carry a DC handle, which is valid only in this process.
bool IsOwn(HWND window)
{
    DWORD process = 0;
    return window && GetWindowThreadProcessId(window, &process) && process == GetCurrentProcessId();
}

// A 32-bit top-down bitmap of width x height selected into a memory DC, filled with fill.
class CANVAS {
public:
    CANVAS(int width, int height, DWORD fill) : Width(width), Height(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, the order PICTURE promises.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        Dc = CreateCompatibleDC(nullptr);
        Bitmap = Dc ? CreateDIBSection(Dc, &info, DIB_RGB_COLORS, &Bits, nullptr, 0) : nullptr;
        if (Bitmap && Bits) {
            Old = SelectObject(Dc, Bitmap);
            PatBlt(Dc, 0, 0, width, height, fill);
        }
    }
    ~CANVAS()
    {
        if (Old) SelectObject(Dc, Old);
        if (Bitmap) DeleteObject(Bitmap);
        if (Dc) DeleteDC(Dc);
    }
    CANVAS(const CANVAS&) = delete;
    CANVAS& operator=(const CANVAS&) = delete;

    bool IsValid() const { return Old != nullptr; }
    void Take(PICTURE& picture)
    {
        // GDI may batch drawing calls; without the flush the bytes read directly could miss the
        // last ones.
        GdiFlush();
        const unsigned char* first = static_cast<const unsigned char*>(Bits);
        picture.Width = Width;
        picture.Height = Height;
        // Rows of 32-bit pixels need no padding, so 100 x 50 gives exactly 20000 bytes.
        picture.Bgra.assign(first, first + static_cast<size_t>(Width) * Height * 4);
    }

    HDC Dc = nullptr;

private:
    int Width, Height;
    HBITMAP Bitmap = nullptr;
    void* Bits = nullptr;
    // Set only once the bitmap is selected, so it also serves as the sign of success.
    HGDIOBJ Old = nullptr;
};

// How a static control of this style lays out its text.
UINT StaticFormat(HWND control)
{
    LONG style = GetWindowLongW(control, GWL_STYLE);
    UINT format = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK;
    // The types are numbers within a mask, not separate bits, so they are compared whole.
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: format = DT_CENTER | DT_EXPANDTABS | DT_WORDBREAK; break;
    case SS_RIGHT: format = DT_RIGHT | DT_EXPANDTABS | DT_WORDBREAK; break;
    case SS_SIMPLE: format = DT_LEFT | DT_SINGLELINE; break;
    case SS_LEFTNOWORDWRAP: format = DT_LEFT | DT_EXPANDTABS; break;
    default: break;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // DrawText centres vertically only together with DT_SINGLELINE.
    if (style & SS_CENTERIMAGE) format |= DT_SINGLELINE | DT_VCENTER;
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: format |= DT_SINGLELINE | DT_END_ELLIPSIS; break;
    case SS_PATHELLIPSIS: format |= DT_SINGLELINE | DT_PATH_ELLIPSIS; break;
    case SS_WORDELLIPSIS: format |= DT_SINGLELINE | DT_WORD_ELLIPSIS; break;
    default: break;
    }
    return format;
}

} // namespace

bool DrawOwnWindow(HWND window, PICTURE& picture)
{
    RECT client;
    if (!IsOwn(window) || !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0)
        return false;
    CANVAS canvas(client.right, client.bottom, BLACKNESS);
    if (!canvas.IsValid()) return false;
    PrintTree(window, canvas.Dc, POINT{0, 0});
    canvas.Take(picture);
    return true;
}

bool DrawOwnControlText(HWND control, const std::wstring& text, PICTURE& picture)
{
    RECT client;
    if (!IsOwn(control) || !GetClientRect(control, &client) || client.right <= 0 || client.bottom <= 0)
        return false;
    CANVAS canvas(client.right, client.bottom, WHITENESS);
    if (!canvas.IsValid()) return false;
    // A null font means the control uses the system font, which a new DC already has; the
    // selection then fails harmlessly and oldFont stays null.
    HGDIOBJ oldFont = SelectObject(canvas.Dc, (HFONT)SendMessageW(control, WM_GETFONT, 0, 0));
    SetBkMode(canvas.Dc, TRANSPARENT);
    SetTextColor(canvas.Dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(canvas.Dc, text.c_str(), (int)text.size(), &client, StaticFormat(control));
    if (oldFont) SelectObject(canvas.Dc, oldFont);
    canvas.Take(picture);
    return true;
}

std::wstring PictureMappingName(DWORD driver, DWORD sequence)
{
    wchar_t name[64];
    // Two 10-digit numbers make 42 characters at most, within the 64. Driver 1234 and sequence 5
    // give QuendalWindowPicture.1234.5.
    swprintf(name, 64, L"QuendalWindowPicture.%lu.%lu", (unsigned long)driver, (unsigned long)sequence);
    return name;
}

} // namespace uidriver
