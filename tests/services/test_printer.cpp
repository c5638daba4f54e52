// Page layout of the printer class, recorded on an enhanced metafile instead of a printer:
// the device calls of the attached metafile mark each page start with a comment record and
// may pretend another resolution and page size. The text records, with the current position
// set before each, give every line's page and place.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "runtime/quendal.h"
#include "services/printer_win32.h"

namespace {

// The mark is written and compared without its terminator, as five bytes.
const char kPageMark[] = "QPAGE";

// What the pretend printer was asked, and how it answers.
struct DEVICESTATE {
    int dpi = 0;                // 0: the metafile's own capabilities
    int width = 0;
    int height = 0;
    int startDocs = 0;
    UINT docInfoSize = 0;
    std::wstring docName;
    int startPages = 0;
    int endPages = 0;
    int endDocs = 0;
};
// The device functions have no parameter for a context of their own, so their answers and counters
// are kept in a global that SetUp resets.
DEVICESTATE gDevice;

int WINAPI DeviceCaps(HDC hdc, int index)
{
    // A resolution of 0 turns the pretence off altogether. Otherwise just these four values are
    // replaced, and other indexes still reach the metafile.
    if (gDevice.dpi) {
        switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY:
            return gDevice.dpi;
        case HORZRES:
            return gDevice.width;
        case VERTRES:
            return gDevice.height;
        default:
            break;
        }
    }
    return GetDeviceCaps(hdc, index);
}

int WINAPI DeviceStartDoc(HDC, const DOCINFOW* info)
{
    gDevice.startDocs++;
    // The structure belongs to the caller and is valid during the call, so the test copies what it
    // checks later.
    gDevice.docInfoSize = info->cbSize;
    gDevice.docName = info->lpszDocName ? info->lpszDocName : L"<none>";
    // StartDoc reports success with a job number above zero; the value itself has no meaning here.
    return 7;
}

int WINAPI DeviceStartPage(HDC hdc)
{
    gDevice.startPages++;
    // The mark goes into the same stream of records as the text, so its place among them tells
    // which text belongs to which page.
    GdiComment(hdc, sizeof(kPageMark) - 1, reinterpret_cast<const BYTE*>(kPageMark));
    return 1;
}

int WINAPI DeviceEndPage(HDC)
{
    gDevice.endPages++;
    return 1;
}

int WINAPI DeviceEndDoc(HDC)
{
    gDevice.endDocs++;
    return 1;
}

// The functions stand in the order of the members of PRINTERDEVICE, so a change in that order has
// to be followed here.
const PRINTERDEVICE kDevice = {DeviceCaps, DeviceStartDoc, DeviceStartPage, DeviceEndPage, DeviceEndDoc};

struct LINE {
    int page;       // 1 for the first started page
    int x, y;
    std::wstring text;
};

int CALLBACK CollectRecord(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data)
{
    // Finish passes a structure of its own with the same members in the same order through the
    // untyped parameter. The two definitions must be changed together.
    struct STATE {
        std::vector<LINE>* lines;
        int page;
        POINT position;
    };
    STATE* state = reinterpret_cast<STATE*>(data);
    switch (record->iType) {
    case EMR_GDICOMMENT: {
        const EMRGDICOMMENT* comment = reinterpret_cast<const EMRGDICOMMENT*>(record);
        // The length is compared first, so memcmp reads no more than the record contains, and
        // comments from other sources are skipped. The count begins at 0, so the first mark makes
        // it page 1.
        if (comment->cbData == sizeof(kPageMark) - 1 && memcmp(comment->Data, kPageMark, comment->cbData) == 0)
            state->page++;
        break;
    }
    case EMR_MOVETOEX: {
        const EMRMOVETOEX* move = reinterpret_cast<const EMRMOVETOEX*>(record);
        state->position = POINT{move->ptl.x, move->ptl.y};
        break;
    }
    case EMR_EXTTEXTOUTW: {
        // Output at the current position records no position of its own: the text starts
        // where the move before it put the cursor.
        const EMREXTTEXTOUTW* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        // The offset is counted in bytes from the start of the record. The text has no terminator
        // to rely on, hence the explicit count below.
        const wchar_t* chars =
            reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(record) + text->emrtext.offString);
        state->lines->push_back(LINE{state->page, (int)state->position.x, (int)state->position.y,
                                     std::wstring(chars, text->emrtext.nChars)});
        break;
    }
    default:
        break;
    }
    // A zero would end the enumeration early.
    return 1;
}

std::string Narrow(const std::wstring& text)
{
    // Characters from 128 up become '?', so texts that differ in such characters alone look equal
    // here and have to be compared as wide strings.
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? (char)c : '?';
    return out;
}

// A printer on a fresh metafile. The pretend page is 254 dpi, so that a millimetre is 10
// device units: margins 2, 3, 4, 5 mm on a 400 x 300 page give the text area
// x 20 to 360 and y 30 to 250.
class Printer : public ::testing::Test {
protected:
    HDC screen = NULL;
    HDC hdc = NULL;
    PRINTER printer;
    std::vector<LINE> lines;
    int left = 0, top = 0, w = 0, h = 0;

    void SetUp() override
    {
        gNoAssert = TRUE;
        // The pretend device must be set up before the printer is attached and asks for its
        // values. A test may change the values afterwards, before it calls SetFont or SetMargins.
        gDevice = DEVICESTATE();
        gDevice.dpi = 254;
        gDevice.width = 400;
        gDevice.height = 300;
        screen = GetDC(NULL);
        hdc = CreateEnhMetaFileA(screen, NULL, NULL, NULL);
        ASSERT_NE(hdc, nullptr);
        ASSERT_TRUE(printer.AttachDC(hdc, kDevice));
    }

    void TearDown() override
    {
        // Finish sets hdc to NULL once it has closed the metafile, so this runs for tests that did
        // not finish their document.
        if (hdc)
            DeleteEnhMetaFile(CloseEnhMetaFile(hdc));
        ReleaseDC(NULL, screen);
    }

    // The document set up as the licence page does, in a fixed-pitch font whose "X" width is
    // every character's advance.
    void Begin(int points = 7)
    {
        // The font and the margins come before the document, and the first page is started
        // explicitly. Positions are then read back from the printer, so the expected places follow
        // whatever size the font really has.
        printer.SetFont("DejaVu Sans Mono", points, FALSE, FALSE, TRUE, 1252);
        printer.SetMargins(2, 3, 4, 5);
        printer.StartDoc("ORDER");
        printer.NewPage();
        left = printer.Margins.left;
        top = printer.Margins.top;
        w = printer.CharSize.cx;
        h = printer.CharSize.cy;
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
    }

    // Ends the document and reads back the text records.
    void Finish()
    {
        // The document must end before the metafile is closed, since EndDoc still uses the device
        // context.
        printer.EndDoc();
        HENHMETAFILE emf = CloseEnhMetaFile(hdc);
        hdc = NULL;
        ASSERT_NE(emf, nullptr);
        // The page count starts at 0 and the lines are appended to the member, so a test that
        // finishes twice has to clear it in between.
        struct {
            std::vector<LINE>* lines;
            int page;
            POINT position;
        } state = {&lines, 0, {0, 0}};
        // No device context is needed, because the callback reads the records and does not play
        // them.
        EnumEnhMetaFile(NULL, emf, CollectRecord, &state, NULL);
        DeleteEnhMetaFile(emf);
    }

    // Expected line: text at column and line (in character widths and heights of the text
    // area) on page.
    struct PLACED {
        int page, column, line;
        std::wstring text;
    };
    void ExpectLines(const std::vector<PLACED>& expected, const char* what)
    {
        std::string got;
        for (const LINE& line : lines)
            got += "page " + std::to_string(line.page) + " at " + std::to_string(line.x) + "," +
                   std::to_string(line.y) + ": " + Narrow(line.text) + "\n";
        // The counts are compared first and a mismatch ends the check, so the loop does not index
        // past the shorter list. The message lists every recorded line with its page and position.
        ASSERT_EQ(lines.size(), expected.size()) << what << "; text area from " << left << "," << top << ", "
                                                 << w << " x " << h << " per character:\n" << got;
        for (size_t i = 0; i < expected.size(); ++i) {
            const LINE& got = lines[i];
            const PLACED& want = expected[i];
            EXPECT_EQ(Narrow(got.text), Narrow(want.text)) << what << ", record " << i;
            EXPECT_EQ(got.page, want.page) << what << ", record " << i;
            EXPECT_EQ(got.x, left + want.column * w) << what << ", record " << i;
            EXPECT_EQ(got.y, top + want.line * h) << what << ", record " << i;
        }
    }
};

TEST_F(Printer, MarginsAndFontOfTheLicencePageOnA600DpiPrinter)
{
    gDevice.dpi = 600;
    gDevice.width = 4800;
    gDevice.height = 6600;
    printer.SetFont("Courier New", 12, FALSE, FALSE, FALSE, 1252);
    printer.SetMargins(25, 25, 15, 20);
    // 25 mm at 600 dpi is 25 * 600 * 10 / 254 = 590.5, cut to 590. The right and bottom margins
    // are kept as positions measured from the page's origin: 15 mm gives 354 and 20 mm gives 472,
    // each taken off the page size.
    EXPECT_EQ(printer.Margins.left, 590);
    EXPECT_EQ(printer.Margins.top, 590);
    EXPECT_EQ(printer.Margins.right, 4800 - 354);
    EXPECT_EQ(printer.Margins.bottom, 6600 - 472);

    LOGFONTA font = {};
    ASSERT_TRUE(GetObjectA(printer.hFont, sizeof(font), &font));
    // 12 points at 600 dpi is 12 * 600 / 72 = 100. A positive height asks for the height of the
    // character cell, not of the glyphs alone.
    EXPECT_EQ(font.lfHeight, 100);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(font.lfPitchAndFamily, 0);
    EXPECT_STREQ(font.lfFaceName, "Courier New");
    EXPECT_EQ(GetCurrentObject(hdc, OBJ_FONT), printer.hFont);
}

TEST_F(Printer, BoldItalicFixedFontInTheCodePagesCharacterSet)
{
    printer.SetFont("DejaVu Sans Mono", 9, TRUE, TRUE, TRUE, 1250);
    LOGFONTA font = {};
    ASSERT_TRUE(GetObjectA(printer.hFont, sizeof(font), &font));
    // The division cuts 31.75 to 31.
    EXPECT_EQ(font.lfHeight, 9 * 254 / 72);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 1);
    // Code page 1250 has to select the matching character set in the font, or its bytes would be
    // shown as other letters.
    EXPECT_EQ(font.lfCharSet, EASTEUROPE_CHARSET);
    EXPECT_EQ(font.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
    EXPECT_EQ(printer.CodePage, 1250);
}

TEST_F(Printer, MarginsFollowTheDevicesOwnResolution)
{
    // With 0 the real values of the metafile are used, so the expected margins are computed from
    // them. The multiplication comes first to lose as little as possible: 25 mm at 96 dpi is 24000
    // / 254 = 94.
    gDevice.dpi = 0;
    printer.SetMargins(25, 25, 15, 20);
    int dpiX = GetDeviceCaps(hdc, LOGPIXELSX), dpiY = GetDeviceCaps(hdc, LOGPIXELSY);
    EXPECT_EQ(printer.Margins.left, 25 * dpiX * 10 / 254);
    EXPECT_EQ(printer.Margins.top, 25 * dpiY * 10 / 254);
    EXPECT_EQ(printer.Margins.right, GetDeviceCaps(hdc, HORZRES) - 15 * dpiX * 10 / 254);
    EXPECT_EQ(printer.Margins.bottom, GetDeviceCaps(hdc, VERTRES) - 20 * dpiY * 10 / 254);
}

TEST_F(Printer, ControlCharactersMoveTheCursor)
{
    struct CASE {
        const char* what;
        const wchar_t* text;
        std::vector<PLACED> expected;
    };
    // A line feed also returns to the margin, while a carriage return stays on the line. A tab
    // moves to the next multiple of 8 widths, so from column 3 to 8 and from 8 to 16. Codes below
    // 32 without a function vanish but split the output, whereas 0x7f is printed. That literal is
    // written in two parts because B would otherwise be read as another hex digit.
    const CASE cases[] = {
        {"line ends", L"one\r\ntwo\nthree\rfour",
         {{1, 0, 0, L"one"}, {1, 0, 1, L"two"}, {1, 0, 2, L"three"}, {1, 0, 2, L"four"}}},
        {"tab at the margin", L"\tA", {{1, 8, 0, L"A"}}},
        {"tab inside the first stop", L"abc\tB", {{1, 0, 0, L"abc"}, {1, 8, 0, L"B"}}},
        {"tab at 8 widths", L"12345678\tC", {{1, 0, 0, L"12345678"}, {1, 16, 0, L"C"}}},
        {"tabs in a row", L"\t\tD", {{1, 16, 0, L"D"}}},
        {"backspace one width from the margin", L"A\bB", {{1, 0, 0, L"A"}, {1, 1, 0, L"B"}}},
        {"backspace two widths from the margin", L"AB\bC", {{1, 0, 0, L"AB"}, {1, 1, 0, L"C"}}},
        {"backspace at the margin", L"\bE", {{1, 0, 0, L"E"}}},
        {"other control characters print nothing", L"A\x01\x1b\x7f" L"B\x1f",
         {{1, 0, 0, L"A"}, {1, 1, 0, L"\x7f" L"B"}}},
    };
    for (const CASE& c : cases) {
        lines.clear();
        // Finish has closed the previous metafile and EndDoc has let go of it, so the same printer
        // can be attached to a new one.
        if (!hdc) {
            hdc = CreateEnhMetaFileA(screen, NULL, NULL, NULL);
            ASSERT_TRUE(printer.AttachDC(hdc, kDevice));
        }
        Begin();
        EXPECT_TRUE(printer.WriteText(c.text, -1));
        Finish();
        ExpectLines(c.expected, c.what);
        EXPECT_EQ(gDevice.startPages, 1) << c.what;
        // The counter belongs to the global device, which is set up once for the whole test and
        // not for each case.
        gDevice.startPages = 0;
    }
}

TEST_F(Printer, LongLinesWrapAfterWholeCharacterWidthsAtTheRightMargin)
{
    Begin();
    // This is the number of whole characters between the margins: with 340 units and a width of 15
    // it would be 22, with 10 units left over.
    int fit = (printer.Margins.right - left) / w;
    ASSERT_GT(fit, 10);
    std::wstring full(fit, L'X');
    std::wstring longer = std::wstring(fit + 5, L'y');
    // After a tab the line has room for fit - 8 characters.
    std::wstring text = full + L"\n" + longer + L"\n\t" + std::wstring(fit, L'z') + L"\n" + std::wstring(fit + 1, L'o');
    printer.WriteText(text.c_str(), (int)text.size());
    Finish();
    // The line after the tab starts at column 8, so its fit characters break into fit - 8 and a
    // rest of 8. A line of exactly fit characters followed by a line feed must not add an empty
    // line.
    ExpectLines({{1, 0, 0, full},
                 {1, 0, 1, std::wstring(fit, L'y')},
                 {1, 0, 2, L"yyyyy"},
                 {1, 8, 3, std::wstring(fit - 8, L'z')},
                 {1, 0, 4, L"zzzzzzzz"},
                 {1, 0, 5, std::wstring(fit, L'o')},
                 {1, 0, 6, L"o"}},
                "wrapping");
    // These two checks confirm that fit is the largest count that stays inside the right margin.
    EXPECT_LT(left + fit * w, printer.Margins.right);
    EXPECT_GE(left + (fit + 1) * w, printer.Margins.right);
}

TEST_F(Printer, TextAreaNarrowerThanOneCharacterStillAdvances)
{
    // The margins take 20 units on the left and 40 on the right, leaving x from 20 to 24. At least
    // one character must be written per line, or wrapping would make no progress.
    gDevice.width = 20 + 40 + 4;   // four device units between the margins
    Begin();
    printer.WriteText(L"abc", -1);
    Finish();
    ExpectLines({{1, 0, 0, L"a"}, {1, 0, 1, L"b"}, {1, 0, 2, L"c"}}, "narrow page");
}

TEST_F(Printer, FormFeedAndBottomMarginStartNewPages)
{
    Begin();
    // Lines start at top + k * h while that is above the bottom margin.
    int perPage = (printer.Margins.bottom - top + h - 1) / h;
    // The division above rounds up, because a line that starts above the bottom margin still
    // counts: 220 units with a height of 25 give (220 + 24) / 25 = 9 lines.
    ASSERT_GT(perPage, 2);
    std::wstring text = L"first\fsecond\f";
    // This writes one line more than a page can take, so that the last one lands on page 4.
    for (int i = 0; i <= perPage; ++i)
        text += L"L" + std::to_wstring(i) + L"\n";
    printer.WriteText(text.c_str(), -1);
    int pagesStarted = printer.PageCount;
    Finish();

    // A form feed puts the cursor at the top left of the next page.
    std::vector<PLACED> expected = {{1, 0, 0, L"first"}, {2, 0, 0, L"second"}};
    for (int i = 0; i < perPage; ++i)
        expected.push_back({3, 0, i, L"L" + std::to_wstring(i)});
    expected.push_back({4, 0, 0, L"L" + std::to_wstring(perPage)});
    ExpectLines(expected, "pages");
    EXPECT_EQ(pagesStarted, 4);
    EXPECT_EQ(gDevice.startPages, 4);
    // Every page start has its end, the last one through EndDoc.
    EXPECT_EQ(gDevice.endPages, 4);
    EXPECT_EQ(gDevice.endDocs, 1);
}

TEST_F(Printer, LineBreakAtTheBottomLeavesAnEmptyNextPageAndWrapsAcrossPages)
{
    Begin();
    int perPage = (printer.Margins.bottom - top + h - 1) / h;
    int fit = (printer.Margins.right - left) / w;
    std::wstring text;
    // These line feeds put the cursor on the last line of page 1.
    for (int i = 0; i < perPage - 1; ++i)
        text += L"\n";
    // The last line of the page overflows onto the next page.
    text += std::wstring(fit, L'a') + L"bb\n";
    // The line feed after "bb" moves to the second line of page 2, and these move on past its last
    // line.
    for (int i = 0; i < perPage - 1; ++i)
        text += L"\n";
    printer.WriteText(text.c_str(), -1);
    Finish();
    ExpectLines({{1, 0, perPage - 1, std::wstring(fit, L'a')}, {2, 0, 0, L"bb"}}, "across pages");
    // The third page is started by the line break itself, although no text follows, so it appears
    // in the count but not among the records.
    EXPECT_EQ(gDevice.startPages, 3);
}

TEST_F(Printer, DocumentCallsAndLogLines)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string log = std::string(temp) + "qprinter.log";
    DeleteFileA(log.c_str());
    // Logging begins before the document is set up, because the lines of SetMargins and StartDoc
    // are expected as well.
    ASSERT_TRUE(LogitOption(("/LOGIT:" + log).c_str()));
    Begin();
    // The byte overload converts with the code page of the current font. The byte 0xE8 is U+00E8
    // in 1252 and U+010D in 1250, so the same bytes must give two different letters.
    printer.WriteText("K\xE8\n", -1);
    printer.SetFont("DejaVu Sans Mono", 7, FALSE, FALSE, TRUE, 1250);
    printer.WriteText("K\xE8", 2);
    Finish();
    LogitOption("/LOGITCLOSE");

    EXPECT_EQ(gDevice.startDocs, 1);
    // In a 32-bit build DOCINFOW has five members of four bytes each.
    EXPECT_EQ(gDevice.docInfoSize, 20u);
    EXPECT_EQ(Narrow(gDevice.docName), "ORDER");
    // EndDoc drops the device context, which is what lets a printer be attached again.
    EXPECT_EQ(printer.hDC, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    // These stay wide comparisons, since Narrow would turn both letters into '?'.
    EXPECT_EQ(lines[0].text, L"K\x00E8");
    EXPECT_EQ(lines[1].text, L"K\x010D");

    std::string text;
    FILE* f = fopen(log.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    DeleteFileA(log.c_str());
    // The pieces stop where a handle value follows, as that differs from run to run. A length of
    // -1 is logged as given at the start, and the closing line has the counted 3 bytes, line feed
    // included.
    const char* expected[] = {
        "PRINTER::SetMargins hdc= ",
        ", hdirect= 00000000\r\n",
        "PRINTER::SetMargins done\r\n",
        "PRINTER::StartDoc ORDER hdc= ",
        "PRINTER::StartDoc done\r\n",
        "PRINTER::NewPage hdc= ",
        "PRINTER::NewPage for page #1 done\r\n",
        "PRINTER::NewPage done, ok= 1\r\n",
        "PRINTER::WriteText -1 bytes hdc= ",
        "PRINTER::WriteText 3 bytes done, ok= 1\r\n",
        "PRINTER::WriteText 2 bytes hdc= ",
        "PRINTER::WriteText 2 bytes done, ok= 1\r\n",
        "PRINTER::EndDoc hdc= ",
        "PRINTER::EndDoc done\r\n",
    };
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nin:\n" << text;
        at = found + strlen(line);
    }
}

TEST_F(Printer, WritingBeforeTheMarginsAreSetIsAnAssertion)
{
    char temp[MAX_PATH], previous[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string dir = std::string(temp) + "qprinter_assert";
    CreateDirectoryA(dir.c_str(), NULL);
    std::string assertLog = dir + "\\assert.log";
    // A file left by an earlier run could otherwise make the test pass.
    DeleteFileA(assertLog.c_str());
    GetCurrentDirectoryA(MAX_PATH, previous);
    // The assertion log is expected in the current directory, so the test changes to one of its
    // own and returns before it reads and removes anything.
    SetCurrentDirectoryA(dir.c_str());
    printer.SetFont("DejaVu Sans Mono", 7, FALSE, FALSE, TRUE, 1252);
    // The missing margins are reported but do not stop the call, which still returns success.
    EXPECT_TRUE(printer.WriteText(L"x", -1));
    SetCurrentDirectoryA(previous);

    std::string text;
    FILE* f = fopen(assertLog.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    DeleteFileA(assertLog.c_str());
    RemoveDirectoryA(dir.c_str());
    // The log must hold the failed condition as text and the name of the source file.
    EXPECT_NE(text.find("this->Margins.bottom>0"), std::string::npos) << text;
    EXPECT_NE(text.find("printer_win32"), std::string::npos) << text;
}

TEST(PrinterDevice, AttachingTwiceIsRefusedAndTheDeviceContextStaysTheCallers)
{
    HDC screen = GetDC(NULL);
    HDC hdc = CreateEnhMetaFileA(screen, NULL, NULL, NULL);
    // The font is noted before the printer touches the device context, to compare with the one
    // selected after the printer is gone.
    HGDIOBJ original = GetCurrentObject(hdc, OBJ_FONT);
    {
        PRINTER printer;
        ASSERT_TRUE(printer.AttachDC(hdc, kDevice));
        // The second attempt must fail even with the same device context, and the first attachment
        // goes on working.
        EXPECT_FALSE(printer.AttachDC(hdc, kDevice));
        printer.SetFont("DejaVu Sans Mono", 7, FALSE, FALSE, TRUE, 1252);
        EXPECT_EQ(GetCurrentObject(hdc, OBJ_FONT), printer.hFont);
    }
    // The destructor handed the device context back with its own font selected again.
    EXPECT_EQ(GetCurrentObject(hdc, OBJ_FONT), original);
    // Closing succeeds only if the printer has not already closed or deleted the metafile's device
    // context.
    HENHMETAFILE emf = CloseEnhMetaFile(hdc);
    EXPECT_NE(emf, nullptr);
    DeleteEnhMetaFile(emf);
    ReleaseDC(NULL, screen);
}

}  // namespace
