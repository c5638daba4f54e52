// The licence page: which agreement the language module and the user's nation choose, the
// built-in agreements when the file is missing, and the check box that unlocks Next.
#include "pages_fixture.h"

namespace pagestest {
namespace {

using namespace uidriver;

// Starts the wizard under different languages, nations and presets and reads what its licence page
// shows. Agreement makes one whole run, from start to cancel, for the tests that compare only the
// text; the others keep the page open to work its controls. The agreement files and Config entries
// are written before the program starts, and they stay in place from one case of a loop to the
// next. Page titles are looked up in the module named by Language, which therefore has to match
// the language the program is started in.
constexpr int kText = 201;
constexpr int kAgree = 301;

constexpr int kUnitedStates = 244;
constexpr int kAustria = 14;
constexpr int kGermany = 94;
constexpr int kSwitzerland = 223;

class LICENSEPAGE : public PAGESRUN {
protected:
    // Runs the program in language (a "LANG" switch value) up to the licence page and
    // returns the agreement it shows; the program is ended afterwards.
    std::string Agreement(const std::string& lang, const std::string& module)
    {
        // Set before anything else, because TypeTitle and Text read the titles from this module.
        // With the wrong one, Page would wait for a title that never appears.
        Language = module;
        if (!Begin("/LANG:" + lang)) {
            // The fatal ASSERT macros work only in functions returning void, so the failure is
            // added by hand and an empty text returned.
            ADD_FAILURE() << "no wizard";
            return "";
        }
        Next(TypeTitle());
        HWND page = Page(Text(2904));
        // A page that does not appear gives an empty text, and the program is still ended below.
        std::string text = page ? ItemText(page, kText) : "";
        EXPECT_EQ(CancelAndQuit(), 1602);
        return text;
    }
};

TEST_F(LICENSEPAGE, AgreementFileFollowsLanguageAndNation)
{
    // The files mix both kinds of line end, while the expected texts have "\r\n" throughout. \xE8
    // and \xFC are single letters in code page 1252, and the lower-case "$program" has to stay as
    // it is.
    setuptest::WriteText(At("LICENSE.TXT"), "English terms of $PROGRAM\r\nSecond line\r\n");
    setuptest::WriteText(At("LICENSEFR.TXT"), "Conditions de $PROGRAM\nDeuxi\xE8me ligne\n");
    setuptest::WriteText(At("LIZENZ.TXT"), "Lizenz f\xFCr $PROGRAM\r\nZweite Zeile\n$program bleibt\n");
    const std::string english = "English terms of Gizmo 2.0\r\nSecond line\r\n";
    const std::string french = "Conditions de Gizmo 2.0\r\nDeuxi\xE8me ligne\r\n";
    const std::string german = "Lizenz f\xFCr Gizmo 2.0\r\nZweite Zeile\r\n$program bleibt\r\n";
    struct CASE {
        const char* lang;
        const char* module;
        int nation;
        // Refers to the strings above, which outlive the table.
        const std::string& agreement;
    } cases[] = {
        {"ENGL", "english", kUnitedStates, english},
        {"GER", "german", kUnitedStates, german},
        {"FRENCH", "french", kUnitedStates, french},
        {"FRENCH", "french", kAustria, german},
        {"ENGL", "english", kGermany, german},
        {"HUNGARIAN", "hungarian", kSwitzerland, german},
    };
    // In the United States the module alone decides. Nations 14, 94 and 223 bring the German
    // agreement whatever the module: French in nation 14 shows LIZENZ.TXT, not LICENSEFR.TXT.
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + ", nation " + std::to_string(c.nation));
        SetUserNation(c.nation);
        EXPECT_EQ(Agreement(c.lang, c.module), c.agreement);
    }
}

TEST_F(LICENSEPAGE, Utf8AgreementIsShownWithEveryLetter)
{
    SetUserNation(kUnitedStates);
    struct {
        const char* what;
        // The first literal is split after \x91 because a hex escape takes in every hex digit that
        // follows, and the next letter is a "d".
        std::string bytes;
        // The mark itself must not show up, and text without one must still be recognised as
        // UTF-8: the bytes C3 A4 become the one letter U+00E4.
        std::wstring shown;
    } cases[] = {
        {"with mark", "\xEF\xBB\xBF" "Szerz\xC5\x91" "d\xC3\xA9s: $PROGRAM\n", L"Szerz\u0151" L"d\u00e9s: Gizmo 2.0\r\n"},
        {"without mark", "K\xC3\xA4se \xC5\xB1 $PROGRAM\n", L"K\u00e4se \u0171 Gizmo 2.0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setuptest::WriteText(At("LICENSE.TXT"), c.bytes);
        Language = "english";
        ASSERT_TRUE(Begin("/LANG:ENGL"));
        Next(TypeTitle());
        HWND page = Page(Text(2904));
        ASSERT_NE(page, nullptr);
        wchar_t text[256] = L"";
        DWORD_PTR got = 0;
        // Read as UTF-16 because code page 1252 has no place for letters such as U+0151. The 256
        // counts characters including the closing null, not bytes.
        SendMessageTimeoutW(GetDlgItem(page, kText), WM_GETTEXT, 256, (LPARAM)text, SMTO_NORMAL,
                            uidriver::kSendTimeout, &got);
        std::string units;
        // On failure the message lists the code units as decimal numbers, so U+0151 appears as 337
        // whatever the console can print.
        for (const wchar_t* w = text; *w; ++w) units += std::to_string((int)*w) + " ";
        EXPECT_TRUE(std::wstring(text) == c.shown) << units;
        EXPECT_EQ(CancelAndQuit(), 1602);
    }
}

TEST_F(LICENSEPAGE, MissingAgreementFallsBackToBuiltIn)
{
    // Fixes the nation, since a test machine set to a German-speaking one would get the German
    // agreement in every case.
    SetUserNation(kUnitedStates);
    struct CASE {
        const char* lang;
        const char* module;
        const char* heading;
    } cases[] = {
        {"ENGL", "english", "LICENSE AGREEMENT FOR Gizmo 2.0\r\n"},
        {"GER", "german", "LIZENZVERTRAG F\xDCR Gizmo 2.0\r\n"},
        // A French module without "LICENSEFR.TXT" gets the English agreement.
        {"FRENCH", "french", "LICENSE AGREEMENT FOR Gizmo 2.0\r\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.lang);
        std::string text = Agreement(c.lang, c.module);
        EXPECT_EQ(text.substr(0, strlen(c.heading)), c.heading);
        // Equal counts mean that no line feed stands without its carriage return.
        EXPECT_EQ(setuptest::Count(text, "\n"), setuptest::Count(text, "\r\n"));
        EXPECT_EQ(text.find("$PROGRAM"), std::string::npos);
    }
}

TEST_F(LICENSEPAGE, NextNeedsTheAgreement)
{
    ASSERT_TRUE(Begin());
    Next(TypeTitle());
    HWND page = Page(Text(2904));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CheckState(page, kAgree), BST_UNCHECKED);
    EXPECT_FALSE(IsItemEnabled(Wizard, kNext));
    EXPECT_TRUE(SetCheck(page, kAgree, true));
    EXPECT_TRUE(IsItemEnabled(Wizard, kNext));
    EXPECT_TRUE(SetCheck(page, kAgree, false));
    EXPECT_FALSE(IsItemEnabled(Wizard, kNext));
    // Back and forth: the type page gives Next back, the licence page takes it again.
    Click(Wizard, kBack);
    ASSERT_NE(Page(TypeTitle()), nullptr);
    EXPECT_TRUE(IsItemEnabled(Wizard, kNext));
    Click(Wizard, kNext);
    page = Page(Text(2904));
    ASSERT_NE(page, nullptr);
    // The box was left unticked, so coming back to the page has to lock Next again although the
    // type page had released it.
    EXPECT_FALSE(IsItemEnabled(Wizard, kNext));
    EXPECT_EQ(CancelAndQuit(), 1602);
}

// A preset agreement is ticked when the page comes, and Next goes with it.
TEST_F(LICENSEPAGE, PresetAgreementLetsNextGo)
{
    Config["InstallLicenseAgree"] = "1";
    ASSERT_TRUE(Begin());
    Next(TypeTitle());
    HWND page = Page(Text(2904));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CheckState(page, kAgree), BST_CHECKED);
    EXPECT_TRUE(IsItemEnabled(Wizard, kNext));
    EXPECT_TRUE(SetCheck(page, kAgree, false));
    EXPECT_FALSE(IsItemEnabled(Wizard, kNext));
    EXPECT_EQ(CancelAndQuit(), 1602);
}

TEST_F(LICENSEPAGE, PrintWithoutPrinterLeavesThePage)
{
    ASSERT_TRUE(Begin());
    Next(TypeTitle());
    HWND page = Page(Text(2904));
    ASSERT_NE(page, nullptr);
    // The answer below waits for the system's message about a missing printer, so this test needs
    // a machine without one.
    EXPECT_TRUE(Click(page, 101));
    // With no printer the system's print dialog only says so, and nothing is printed.
    Answer(Process, "install a printer", IDOK);
    // The same window handle shows that the page was kept, not built anew; the next check shows
    // that no dialog is left open.
    EXPECT_EQ(Page(Text(2904)), page);
    EXPECT_EQ(Process.TopWindows(), std::vector<HWND>{Wizard});
    EXPECT_EQ(CancelAndQuit(), 1602);
}

TEST_F(LICENSEPAGE, SkipNeedsTheAgreementTicked)
{
    struct CASE {
        const char* agree;
        bool shown;
    } cases[] = {{nullptr, true}, {"0", true}, {"1", false}};
    // Skipping takes both keys: with this one alone, or with the agreement preset to "0", the page
    // is still shown.
    Config["InstallSkipLicense"] = "1";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.agree ? c.agree : "no preset");
        // Config keeps its entries between cases, so the case without a preset removes the key
        // instead of leaving it alone.
        if (c.agree)
            Config["InstallLicenseAgree"] = c.agree;
        else
            Config.erase("InstallLicenseAgree");
        ASSERT_TRUE(Begin());
        Next(TypeTitle());
        // When the licence page is skipped, the directory page, title 2902, follows the type page
        // directly.
        HWND page = Page(Text(c.shown ? 2904 : 2902));
        ASSERT_NE(page, nullptr);
        if (c.shown) {
            EXPECT_EQ(CheckState(page, kAgree), BST_UNCHECKED);
        }
        EXPECT_EQ(CancelAndQuit(), 1602);
    }
}

}  // namespace
}  // namespace pagestest
