/*
 * Tests the text layout, fonts and behaviour of the message boxes and the folder dialog. The text
 * and font tests call plain functions and compare their results. The box tests start an answerer
 * thread first, make the blocking call, and join the thread before they look at what it read. The
 * message box mode is shared by the whole process, so the test that changes it has to restore it
 * for the tests that follow.
 */
#include <gtest/gtest.h>

#include "gui/msgbox.h"
#include "gui/windows_win32.h"
#include "gui/windraw_win32.h"
#include "guitest.h"

namespace {

// Width matters only with Force, and then a line breaks at the first blank once it has reached
// Width characters. With width 10, "aaaa bbbb cccc dddd" passes the blank after 9 characters and
// breaks at the one after 14.
struct REFLOWCASE {
    const char* Input;
    int Width;
    BOOL Force;
    const char* Expected;
};

// This system is Vista or later, so without force the boxes only join lines.
const REFLOWCASE kReflowCases[] = {
    {"one\ntwo", 55, FALSE, "one two"},
    {"one\r\ntwo", 55, FALSE, "one two"},
    {"para one\n\npara two", 55, FALSE, "para one\r\rpara two"},
    {"line\n  indented", 55, FALSE, "line\r  indented"},
    {"line\n\tindented", 55, FALSE, "line\r\tindented"},
    {"ends in a blank \nnext", 55, FALSE, "ends in a blank next"},
    {"##NOWRAP##\nkeep\nthis  as\r\nwritten", 55, FALSE, "keep\rthis  as\rwritten"},
    {"##nowrap##\r\nx\ny", 55, FALSE, "x\ry"},
    {"##NOWRAP##\naaaa bbbb cccc dddd", 5, TRUE, "aaaa bbbb cccc dddd"},
    {"x", 55, FALSE, "x"},
    {"\n", 55, FALSE, "\r"},
    {"", 55, FALSE, ""},
    {"trailing\n", 55, FALSE, "trailing\r"},
    {"aaaa bbbb cccc dddd", 10, TRUE, "aaaa bbbb cccc\rdddd"},
    {"aaaa\nbbbb cc", 6, TRUE, "aaaa bbbb\rcc"},
    {"aaaa bbbb cccc dddd", 10, FALSE, "aaaa bbbb cccc dddd"},
};

TEST(ReflowMessageText, JoinsWrapsAndKeepsBreaksAsWritten)
{
    for (const REFLOWCASE& c : kReflowCases) {
        STRING result = ReflowMessageText(STRING(c.Input), c.Width, c.Force);
        EXPECT_STREQ(c.Expected, result.Printable()) << "input: " << c.Input;
    }
}

TEST(ReflowMessageText, NullStaysNull)
{
    // A default-constructed STRING is null, which is distinct from the empty string in the table
    // above.
    EXPECT_TRUE(ReflowMessageText(STRING(), 55, FALSE).IsNull());
}

TEST(CharsetFromCodePage, MapsTheKnownCodePagesAndFallsBackOtherwise)
{
    // The fallback 9 is never an expected result, so those rows prove that the code page itself
    // was mapped. The 1257 row expects its own fallback of 77 back.
    const struct {
        int CodePage;
        int Fallback;
        int Expected;
    } cases[] = {
        {0, 9, 0},      {850, 9, 0},    {1000, 9, 0},   {1252, 9, 0},    {437, 9, 255},
        {737, 9, 255},  {852, 9, 255},  {866, 9, 255},  {1250, 9, 238},  {1251, 9, 204},
        {1253, 9, 161}, {-1, 9, 1},     {1257, 77, 77}, {65001, 0, 0},   {1254, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, CharsetFromCodePage(c.CodePage, c.Fallback)) << c.CodePage;
}

// Takes over the font: it is deleted here once its description is copied, so the caller must not
// use the handle again.
LOGFONTW FontOf(HFONT font)
{
    LOGFONTW lf = {};
    EXPECT_NE((HFONT)NULL, font);
    GetObjectW(font, sizeof(lf), &lf);
    DeleteObject(font);
    return lf;
}

TEST(CreateDisplayFont, BuildsTheFontFromItsArguments)
{
    HDC screen = GetDC(NULL);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);

    LOGFONTW cyrillic = FontOf(CreateDisplayFont("Arial", 10, TRUE, FALSE, FALSE, 1251));
    EXPECT_EQ(204, cyrillic.lfCharSet);
    // The negative height asks for a character height in pixels: 10 points at 96 dpi give -13.
    EXPECT_EQ(-MulDiv(10, dpi, 72), cyrillic.lfHeight);
    EXPECT_EQ(700, cyrillic.lfWeight);
    EXPECT_EQ(0, cyrillic.lfItalic);
    EXPECT_EQ(0, cyrillic.lfPitchAndFamily);
    EXPECT_STREQ(L"Arial", cyrillic.lfFaceName);

    // The wide-character overload with an unlisted code page gets charset 0. The two TRUE
    // arguments ask for italic and fixed pitch; 49 is FIXED_PITCH (1) plus FF_MODERN (48).
    LOGFONTW unknown = FontOf(CreateDisplayFont(L"Courier New", 9, FALSE, TRUE, TRUE, 12345));
    EXPECT_EQ(0, unknown.lfCharSet);
    EXPECT_EQ(400, unknown.lfWeight);
    EXPECT_NE(0, unknown.lfItalic);
    EXPECT_EQ(49, unknown.lfPitchAndFamily);
    EXPECT_STREQ(L"Courier New", unknown.lfFaceName);
}

TEST(MessageBoxes, YesNoWithoutTitleUsesTheDefaultTitleAndJoinsLines)
{
    BOXANSWERER yes(IDYES);
    // The null title selects the default one, and the single line break in the text becomes a
    // blank.
    BOOL answer = DIDUZIVAZO::YesNoMsgBox(NULL, STRING(), "Shall we\ngo on?");
    ASSERT_TRUE(yes.Join());
    EXPECT_TRUE(answer);
    EXPECT_EQ("Default Box Title", yes.Title);
    EXPECT_EQ("Shall we go on?", yes.Text);

    BOXANSWERER no(IDNO);
    answer = DIDUZIVAZO::YesNoMsgBox(NULL, "Question", "Really?");
    ASSERT_TRUE(no.Join());
    EXPECT_FALSE(answer);
    EXPECT_EQ("Question", no.Title);
}

TEST(MessageBoxes, DestructiveQuestionsDefaultToNoWithAWarning)
{
    BOXANSWERER plain(IDYES);
    EXPECT_TRUE(DIDUZIVAZO::YesNoMsgBox(NULL, "Question", "Go on?"));
    ASSERT_TRUE(plain.Join());
    EXPECT_EQ(plain.DefaultButton, IDYES);
    EXPECT_EQ(plain.Icon, LoadIcon(NULL, IDI_QUESTION));

    // The answerer presses Yes again although No is the default, so TRUE shows that the pressed
    // button decides, not the default.
    BOXANSWERER destructive(IDYES);
    EXPECT_TRUE(DIDUZIVAZO::DestructiveYesNoMsgBox(NULL, "Question", "Replace the file?"));
    ASSERT_TRUE(destructive.Join());
    EXPECT_EQ(destructive.DefaultButton, IDNO);
    EXPECT_EQ(destructive.Icon, LoadIcon(NULL, IDI_WARNING));
    EXPECT_EQ(destructive.Text, "Replace the file?");
}

TEST(MessageBoxes, UnattendedModesShowOnlyWhatTheyMayAndAnswerByDefault)
{
    struct MODE {
        DIDUZIVAZO::MSGBOXMODE Mode;
        bool ErrorShown;
    } modes[] = {{DIDUZIVAZO::MSGBOX_ERRORSONLY, true}, {DIDUZIVAZO::MSGBOX_NONE, false}};
    for (const MODE& m : modes) {
        DIDUZIVAZO::SetMsgBoxMode(m.Mode);
        // A box that is not shown returns at once with its default; no box comes up.
        BOXANSWERER nobox(IDNO, NULL, 300);
        // Without a box, the plain question answers yes and the other two answer no. The answerer
        // would find any box that did appear, and its Join would then return true.
        EXPECT_TRUE(DIDUZIVAZO::YesNoMsgBox(NULL, "Question", "Go on?"));
        EXPECT_FALSE(DIDUZIVAZO::YesNoMsgBoxDefaultNo(NULL, "Question", "Try again?"));
        EXPECT_FALSE(DIDUZIVAZO::DestructiveYesNoMsgBox(NULL, "Question", "Replace the file?"));
        DIDUZIVAZO::InfoMsgBox(NULL, "Information", "Done.");
        EXPECT_FALSE(nobox.Join()) << m.Mode;

        // Where no box is expected the answerer waits out its whole time, so that bound is short;
        // where one is expected it allows for a slow start.
        BOXANSWERER error(IDOK, NULL, m.ErrorShown ? 10000 : 300);
        DIDUZIVAZO::ErrorMsgBox(NULL, "Error", "It failed.");
        EXPECT_EQ(error.Join(), m.ErrorShown) << m.Mode;
    }
    // The mode outlasts this test, and a suppressed box would make the later tests wait for a
    // window that does not come.
    DIDUZIVAZO::SetMsgBoxMode(DIDUZIVAZO::MSGBOX_SHOWALL);

    BOXANSWERER no(IDNO);
    EXPECT_FALSE(DIDUZIVAZO::YesNoMsgBoxDefaultNo(NULL, "Question", "Try again?"));
    ASSERT_TRUE(no.Join());
    EXPECT_EQ("Try again?", no.Text);
}

TEST(MessageBoxes, BoxesAreOwnedByTheTopLevelAncestor)
{
    WINDOW frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Frame", 50, 50, 300, 200, NULL, 0, 0, NULL, NULL);
    WINDOW child(WS_CHILD | WS_VISIBLE, "Child", 0, 0, 100, 50, frame.Hwnd(), 7, 0, NULL, NULL);
    ASSERT_TRUE(child.IsValid());

    BOXANSWERER info(IDOK);
    // The child is passed, but the owner read from the box must be the frame. A NULL window, as in
    // the error box below, leaves the box without an owner.
    DIDUZIVAZO::InfoMsgBox(child.Hwnd(), "Information", "Done.");
    ASSERT_TRUE(info.Join());
    EXPECT_EQ(frame.Hwnd(), info.Owner);
    EXPECT_EQ("Information", info.Title);
    EXPECT_EQ("Done.", info.Text);

    BOXANSWERER error(IDOK);
    DIDUZIVAZO::ErrorMsgBox(NULL, "Failure", "It broke\n\nbadly.");
    ASSERT_TRUE(error.Join());
    EXPECT_EQ((HWND)NULL, error.Owner);
    EXPECT_EQ("It broke\r\rbadly.", error.Text);
    // Delivers messages still queued for the frame and the child while both objects exist.
    DrainMessages();
}

TEST(BrowseForFolder, DriveRootComesBackWithoutItsBackslash)
{
    BOXANSWERER ok(IDOK);
    STRING chosen = BrowseForFolder(NULL, "Pick a folder", "C:\\");
    ASSERT_TRUE(ok.Join());
    EXPECT_STREQ("C:", chosen.Printable());

    BOXANSWERER cancel(IDCANCEL);
    STRING none = BrowseForFolder(NULL, "Pick a folder", "C:\\windows");
    ASSERT_TRUE(cancel.Join());
    // Cancelling gives a null string, not the start folder, so a caller can tell it from a choice.
    EXPECT_TRUE(none.IsNull());
}

}  // namespace
