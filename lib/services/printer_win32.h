// Plain-text printing on a printer chosen in the system's print dialog: one font, fixed
// margins, wrapping at the right margin after whole character widths and page breaks at the
// bottom margin.
//
// The object serves one document: PrinterDialog, SetFont, SetMargins, StartDoc, NewPage,
// WriteText (as often as needed), EndDoc. Every operation holds the object's lock, which is
// re-entrant because WriteText calls itself and NewPage.
#pragma once

#include <windows.h>

#include "base/osys_win32.h"
#include "base/strings.h"

class BASEWINDOW;

// The device calls a document makes on its device context. The printer dialog's device
// context uses the system's own; a device context attached with calls of its own (a page
// preview, a recording for tests) can stand in for a printer.
struct PRINTERDEVICE {
    int(WINAPI* fpGetDeviceCaps)(HDC hdc, int index);
    int(WINAPI* fpStartDocW)(HDC hdc, const DOCINFOW* info);
    int(WINAPI* fpStartPage)(HDC hdc);
    int(WINAPI* fpEndPage)(HDC hdc);
    int(WINAPI* fpEndDoc)(HDC hdc);
};

class PRINTER {
public:
    MUTEXSEM Lock;
    HDC hDC;                // the printer's device context; 0 until a printer was chosen
    HGLOBAL hDevMode;       // the print dialog's device mode, handed back to it next time
    RECT Margins;           // text area in device units of the printable area
    HFONT hFont;            // the document font, owned
    SIZE CharSize;          // extent of "X" in the document font, measured at each new page
    int CodePage;           // code page of 8-bit text given to WriteText
    POINT Position;         // text cursor in device units
    BOOL FirstPage;         // no page of the current document has been started yet
    int TabSize;            // tab stop distance in characters
    int PageCount;          // pages started in the current document

    PRINTER();
    ~PRINTER();
    PRINTER(const PRINTER&) = delete;
    PRINTER& operator=(const PRINTER&) = delete;

    // Shows the print dialog owned by window (may be NULL). TRUE when a printer device context
    // was obtained; on Cancel or failure hDC stays 0.
    BOOL PrinterDialog(const BASEWINDOW* window);
    // Makes the document font (points at the device's vertical resolution) and selects it.
    void SetFont(const char* face, int points, BOOL bold, BOOL italic, BOOL fixed, int codepage);
    // Margins in millimetres from the edges of the printable area.
    void SetMargins(int left, int top, int right, int bottom);
    // The result of StartDocW: a print job id greater than 0 on success. name is in the
    // system's ANSI code page.
    int StartDoc(const char* name);
    int StartDoc(const wchar_t* name);
    // Ends the current page (not before the first) and starts the next; the result of
    // StartPage. A failed page start leaves the cursor where it was.
    int NewPage();
    // Lays out text from the cursor; length -1 means up to the terminating zero (bytes for
    // 8-bit text in CodePage, characters for UTF-16 text). Always TRUE.
    BOOL WriteText(const char* text, int length);
    BOOL WriteText(const wchar_t* text, int length);
    // Ends the last page and the document and gives up the device context.
    void EndDoc();

    // Uses hdc as the printer, with device calls of its own, as if the print dialog had
    // returned it. The device context stays the caller's: EndDoc and the destructor detach
    // it with its previous font selected again, and never delete it. FALSE when the object
    // has a device context already.
    BOOL AttachDC(HDC hdc, const PRINTERDEVICE& device);

private:
    PRINTERDEVICE Device;   // the calls made on hDC
    BOOL Attached;          // hDC belongs to the caller
    HGDIOBJ AttachedFont;   // the attached device context's font before ours

    void ReleaseDC();
};
