#include "services/printer_win32.h"

#include <commdlg.h>

#include "gui/windows_win32.h"
#include "gui/windraw_win32.h"
#include "runtime/quendal.h"

namespace {

// The default table; ReleaseDC puts it back, so calls that came with an attached device context do
// not outlast it.
const PRINTERDEVICE gSystemDevice = {GetDeviceCaps, StartDocW, StartPage, EndPage, EndDoc};

// Holds the printer's lock for one operation.
class PRINTERLOCK {
public:
    // The lock is held until the end of the enclosing scope, so early returns such as the one in
    // AttachDC release it too.
    explicit PRINTERLOCK(MUTEXSEM& lock) : Lock(lock) { Lock.Obtain(); }
    ~PRINTERLOCK() { Lock.Release(); }
    PRINTERLOCK(const PRINTERLOCK&) = delete;
    PRINTERLOCK& operator=(const PRINTERLOCK&) = delete;

private:
    MUTEXSEM& Lock;
};

// The log lines name the direct-output handle of other printer back ends; this one has none.
void* const gNoDirect = NULL;

}  // namespace

PRINTER::PRINTER()
    : hDC(0), hDevMode(0), hFont(0), CodePage(1252), FirstPage(FALSE), TabSize(8), PageCount(0),
      Device(gSystemDevice), Attached(FALSE), AttachedFont(0)
{
    Margins = RECT{0, 0, 0, 0};
    CharSize = SIZE{0, 0};
    Position = POINT{0, 0};
}

PRINTER::~PRINTER()
{
    // A document that was never ended still owns the dialog's device context.
    if (hDC)
        ReleaseDC();
    // By now the font is no longer selected in a device context of this object, which DeleteObject
    // needs in order to free it.
    if (hDevMode)
        GlobalFree(hDevMode);
    if (hFont)
        DeleteObject(hFont);
}

// Needs a nonzero hDC. An attached device context gets its earlier font back, one from the dialog
// is deleted, and the object returns to its unattached state.
void PRINTER::ReleaseDC()
{
    if (Attached) {
        if (AttachedFont)
            SelectObject(hDC, AttachedFont);
    } else {
        DeleteDC(hDC);
    }
    hDC = 0;
    Attached = FALSE;
    AttachedFont = 0;
    Device = gSystemDevice;
}

BOOL PRINTER::AttachDC(HDC hdc, const PRINTERDEVICE& device)
{
    PRINTERLOCK lock(Lock);
    if (hDC || !hdc)
        return FALSE;
    hDC = hdc;
    Device = device;
    Attached = TRUE;
    // Remembered before SetFont or NewPage can select another font, so that ReleaseDC can restore
    // it.
    AttachedFont = GetCurrentObject(hdc, OBJ_FONT);
    FirstPage = TRUE;
    // The text area is empty until SetMargins is called for this device context, and WriteText
    // asserts a bottom margin above 0.
    Margins = RECT{0, 0, 0, 0};
    return TRUE;
}

BOOL PRINTER::PrinterDialog(const BASEWINDOW* window)
{
    PRINTERLOCK lock(Lock);
    Logit("PRINTER::PrinterDialog\n");
    ASSERT(!this->hDC);
    ASSERT(!this->hFont);
    Margins = RECT{0, 0, 0, 0};

    PRINTDLGA pd = {};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = window ? window->hWnd : NULL;
    pd.Flags = PD_RETURNDC;
    pd.hDevMode = hDevMode;
    // The dialog's library is loaded when a page is to be printed, not with the program.
    typedef BOOL(WINAPI * PRINTDLGPROC)(LPPRINTDLGA);
    HMODULE dialogs = LoadLibraryW(L"comdlg32.dll");
    PRINTDLGPROC printdialog = dialogs ? (PRINTDLGPROC)(void*)GetProcAddress(dialogs, "PrintDlgA") : NULL;
    BOOL ok = printdialog && printdialog(&pd);
    // The dialog may have freed and replaced the device mode it was given.
    if (pd.hDevMode)
        hDevMode = pd.hDevMode;
    if (pd.hDevNames)
        GlobalFree(pd.hDevNames);
    BOOL result = FALSE;
    if (ok && pd.hDC) {
        if (hDC) {
            // Misuse reported above; the new printer replaces the old one.
            ReleaseDC();
        }
        hDC = pd.hDC;
        Device = gSystemDevice;
        FirstPage = TRUE;
        result = TRUE;
    } else if (pd.hDC) {
        DeleteDC(pd.hDC);
    }
    Logit("PRINTER::PrinterDialog returns %d\n", result);
    return result;
}

void PRINTER::SetFont(const char* face, int points, BOOL bold, BOOL italic, BOOL fixed, int codepage)
{
    PRINTERLOCK lock(Lock);
    CodePage = codepage;

    LOGFONTA lf = {};
    // A point is 1/72 inch: 12 points at 600 dpi give 12 * 600 / 72 = 100 device units. Without a
    // device context the height is 0, which makes GDI choose a default.
    lf.lfHeight = hDC ? points * Device.fpGetDeviceCaps(hDC, LOGPIXELSY) / 72 : 0;
    lf.lfWidth = 0;
    lf.lfCharSet = (BYTE)CharsetFromCodePage(codepage, 0);
    lf.lfItalic = italic ? 1 : 0;
    lf.lfWeight = bold ? 700 : 400;
    lf.lfOutPrecision = 0;
    lf.lfClipPrecision = 0;
    lf.lfQuality = 0;
    lf.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : 0;
    if (face)
        lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);

    ASSERT(this->hDC);
    if (hFont) {
        // Never delete the font while the device context still has it selected.
        if (hDC && GetCurrentObject(hDC, OBJ_FONT) == hFont)
            SelectObject(hDC, GetStockObject(SYSTEM_FONT));
        DeleteObject(hFont);
    }
    hFont = CreateFontIndirectA(&lf);
    ASSERT(this->hFont);
    // CharSize is not measured here, so a font set in mid-page is drawn at once but wrapped with
    // the old width until the next NewPage.
    if (hDC && hFont)
        SelectObject(hDC, hFont);
}

void PRINTER::SetMargins(int left, int top, int right, int bottom)
{
    PRINTERLOCK lock(Lock);
    Logit("PRINTER::SetMargins hdc= %p, hdirect= %p\n", (void*)hDC, gNoDirect);
    ASSERT(this->hDC);
    if (hDC) {
        int dpiX = Device.fpGetDeviceCaps(hDC, LOGPIXELSX);
        int dpiY = Device.fpGetDeviceCaps(hDC, LOGPIXELSY);
        // An inch is 25.4 mm, written as 254 / 10 to stay in integers: 20 mm at 600 dpi give 20 *
        // 600 * 10 / 254 = 472. Right and bottom are stored as coordinates, so a width of 4800
        // with a 20 mm right margin gives 4328.
        Margins.left = left * dpiX * 10 / 254;
        Margins.top = top * dpiY * 10 / 254;
        Margins.right = Device.fpGetDeviceCaps(hDC, HORZRES) - right * dpiX * 10 / 254;
        Margins.bottom = Device.fpGetDeviceCaps(hDC, VERTRES) - bottom * dpiY * 10 / 254;
    }
    Logit("PRINTER::SetMargins done\n");
}

int PRINTER::StartDoc(const char* name)
{
    WSTRING wide(name ? name : "", UNICODE_CPSYSTEM);
    return StartDoc(wide.Text() ? wide.Text() : L"");
}

int PRINTER::StartDoc(const wchar_t* name)
{
    PRINTERLOCK lock(Lock);
    STRING shown(name ? name : L"", -1, UNICODE_CPSYSTEM);
    Logit("PRINTER::StartDoc %s hdc= %p, hdirect= %p\n", shown.Printable(), (void*)hDC, gNoDirect);
    // Makes the first NewPage start a page without ending one before it.
    FirstPage = TRUE;
    PageCount = 0;
    int job = 0;
    if (ASSERT(this->hDC)) {
        DOCINFOW info = {};
        info.cbSize = sizeof(info);
        info.lpszDocName = name;
        job = Device.fpStartDocW(hDC, &info);
    }
    Logit("PRINTER::StartDoc done\n");
    return job;
}

int PRINTER::NewPage()
{
    PRINTERLOCK lock(Lock);
    Logit("PRINTER::NewPage hdc= %p, hdirect= %p\n", (void*)hDC, gNoDirect);
    int ok = 0;
    if (ASSERT(this->hDC)) {
        if (!FirstPage)
            Device.fpEndPage(hDC);
        ok = Device.fpStartPage(hDC);
        if (ok > 0) {
            PageCount++;
            SetMapMode(hDC, MM_TEXT);
            SetTextColor(hDC, RGB(0, 0, 0));
            SetBkMode(hDC, TRANSPARENT);
            // With TA_UPDATECP, TextOutW ignores its coordinates, draws at the current position
            // and moves that position past the text. WriteText depends on this to learn how wide
            // the text really was.
            SetTextAlign(hDC, TA_UPDATECP);
            if (hFont)
                SelectObject(hDC, hFont);
            SIZE extent = {0, 0};
            // Measured after the font is selected, since the extent belongs to the selected font.
            GetTextExtentPoint32A(hDC, "X", 1, &extent);
            CharSize = extent;
            Position.x = Margins.left;
            Position.y = Margins.top;
            Logit("PRINTER::NewPage for page #%d done\n", PageCount);
        }
    }
    FirstPage = FALSE;
    Logit("PRINTER::NewPage done, ok= %d\n", ok);
    return ok;
}

BOOL PRINTER::WriteText(const char* text, int length)
{
    PRINTERLOCK lock(Lock);
    WSTRING wide = length < 0 ? WSTRING(text ? text : "", CodePage) : WSTRING(text ? text : "", length, CodePage);
    const wchar_t* wtext = wide.Text() ? wide.Text() : L"";
    // A given length counts bytes, but the wide overload needs characters, so the converted length
    // is passed on.
    return WriteText(wtext, length < 0 ? -1 : wide.Length());
}

BOOL PRINTER::WriteText(const wchar_t* text, int length)
{
    PRINTERLOCK lock(Lock);
    Logit("PRINTER::WriteText %d bytes hdc= %p, hdirect= %p\n", length, (void*)hDC, gNoDirect);
    ASSERT(this->hDC);
    ASSERT(this->Margins.bottom>0);
    if (!text)
        text = L"";
    if (length < 0)
        length = lstrlenW(text);

    if (hDC) {
        // A font that measures nothing must not stop the cursor or divide by zero.
        int width = CharSize.cx > 0 ? CharSize.cx : 1;
        int i = 0;
        while (i < length) {
            int start = i;
            while (i < length && text[i] >= 32)
                i++;
            int count = i - start;
            const wchar_t* run = text + start;
            POINT now;
            // The width is an estimate from "X"; a run that fits by it is drawn in one call, and
            // the cursor then takes the real end position.
            if (count > 0 && Position.x + count * CharSize.cx < Margins.right) {
                MoveToEx(hDC, Position.x, Position.y, NULL);
                TextOutW(hDC, 0, 0, run, count);
                GetCurrentPositionEx(hDC, &now);
                Position.x = now.x;
            } else {
                while (count > 0) {
                    // With margins 100 and 1000, width 50 and the cursor at 100, 18 characters
                    // fit. A run of 20 in a fixed font draws 18, breaks the line and draws the
                    // other 2.
                    int fit = (Margins.right - Position.x) / width;
                    if (fit < 0)
                        fit = 0;
                    // Forces one character when even an empty line is too narrow. Otherwise
                    // nothing would be drawn and the line breaks would never end.
                    if (fit == 0 && Position.x <= Margins.left)
                        fit = 1;
                    if (fit > count)
                        fit = count;
                    if (fit > 0) {
                        MoveToEx(hDC, Position.x, Position.y, NULL);
                        TextOutW(hDC, 0, 0, run, fit);
                        GetCurrentPositionEx(hDC, &now);
                        Position.x = now.x;
                    }
                    run += fit;
                    count -= fit;
                    if (count > 0) {
                        // The nested call moves the cursor and makes the page break if the bottom
                        // margin is reached.
                        WriteText(L"\r\n", 2);
                        // A page break in between may have found a different font size.
                        width = CharSize.cx > 0 ? CharSize.cx : 1;
                    }
                }
            }

            if (i < length) {
                wchar_t control = text[i++];
                switch (control) {
                case 8:
                    // Moves back without erasing, and never to the left of the margin.
                    if (Position.x > Margins.left + CharSize.cx)
                        Position.x -= CharSize.cx;
                    break;
                case 9:
                    // Goes to the next tab stop, even from a position on one. With left margin
                    // 100, width 50 and TabSize 8, position 250 goes to 500 and 500 goes to 900.
                    Position.x = Margins.left + (((Position.x - Margins.left) / width) / TabSize + 1) * TabSize * width;
                    break;
                case 10:
                    // A line feed also returns to the left margin, so "\n" alone starts a new
                    // line.
                    Position.y += CharSize.cy;
                    Position.x = Margins.left;
                    break;
                case 12:
                    NewPage();
                    break;
                case 13:
                    Position.x = Margins.left;
                    break;
                default:
                    break;
                }
            }
            // Checked after each run and control character, so that the text that follows starts
            // on the new page.
            if (Position.y >= Margins.bottom)
                NewPage();
        }
    }

    Logit("PRINTER::WriteText %d bytes done, ok= %d\n", length, 1);
    return TRUE;
}

void PRINTER::EndDoc()
{
    PRINTERLOCK lock(Lock);
    Logit("PRINTER::EndDoc hdc= %p, hdirect= %p\n", (void*)hDC, gNoDirect);
    if (ASSERT(this->hDC)) {
        Device.fpEndPage(hDC);
        Device.fpEndDoc(hDC);
        // Must come last, because it clears hDC and resets Device, which both calls above use.
        // hFont stays with the object.
        ReleaseDC();
    }
    Logit("PRINTER::EndDoc done\n");
}
