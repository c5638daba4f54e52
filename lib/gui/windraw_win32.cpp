/*
 * Creates GDI fonts for the display from a face name, a point size and a code page, with the
 * narrow-text version converting the name and handing over to the wide one; the caller owns the
 * returned font.
 */
#include "gui/windraw_win32.h"

#include "runtime/quendal.h"

int CharsetFromCodePage(int codepage, int fallback)
{
    switch (codepage) {
    case 0:
    case 850:
    case 1000:
    case 1252:
        return ANSI_CHARSET;
    case 437:
    case 737:
    case 852:
    case 866:
        return OEM_CHARSET;
    case 1250:
        return EASTEUROPE_CHARSET;
    case 1251:
        return RUSSIAN_CHARSET;
    case 1253:
        return GREEK_CHARSET;
    case -1:
        return DEFAULT_CHARSET;
    default:
        return fallback;
    }
}

HFONT CreateDisplayFont(const wchar_t* face, int points, BOOL bold, BOOL italic, BOOL fixed,
                        int codepage)
{
    int dpi = 96;
    HDC hdc = CreateDCW(L"DISPLAY", NULL, NULL, NULL);
    if (ASSERT(hdc)) {
        dpi = GetDeviceCaps(hdc, LOGPIXELSY);
        DeleteDC(hdc);
    }

    LOGFONTW lf = {};
    // Negative, so that GDI takes it as character height without internal leading: 12 points at 96
    // dpi give -16.
    lf.lfHeight = -MulDiv(points, dpi, 72);
    lf.lfWidth = 0;
    lf.lfCharSet = (BYTE)CharsetFromCodePage(codepage, 0);
    lf.lfItalic = italic ? 1 : 0;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfOutPrecision = 0;
    lf.lfClipPrecision = 0;
    lf.lfQuality = 0;
    lf.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : 0;
    // Cuts the name to 31 characters plus terminator. Without a name, GDI chooses by the other
    // attributes.
    if (face) lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

HFONT CreateDisplayFont(const char* face, int points, BOOL bold, BOOL italic, BOOL fixed,
                        int codepage)
{
    wchar_t wide[LF_FACESIZE] = {};
    // The conversion returns 0 when the name and its terminator don't fit.
    if (face && !MultiByteToWideChar(CP_ACP, 0, face, -1, wide, LF_FACESIZE)) {
        // A face name longer than a font can have is cut.
        MultiByteToWideChar(CP_ACP, 0, face, LF_FACESIZE - 1, wide, LF_FACESIZE - 1);
        wide[LF_FACESIZE - 1] = 0;
    }
    return CreateDisplayFont(wide, points, bold, italic, fixed, codepage);
}
