// Every text a page shows, read back as UTF-16 from the running program in every language on
// a code-page-1252 system, letter by letter against the language module's own UTF-16 texts.
#include "pages_fixture.h"

#include "moduletexts.h"

namespace pagestest {
namespace {

using namespace moduletexts;

class PAGETEXTS : public PAGESRUN {
protected:
    // The maker's own texts of setup.cfg, which pages show as they stand.
    std::set<std::wstring> Maker;
};

TEST_F(PAGETEXTS, EveryPageShowsTheModulesOwnLetters)
{
    ASSERT_EQ(GetACP(), 1252u);
    struct { const char* language; const char* argument; const wchar_t* letters; } cases[] = {
        {"english", "/LANG:ENGL", L""},
        {"german", "/LANG:GER", L"\u00e4\u00fc"},
        {"french", "-LANG French", L"\u00e9\u00e8"},
        {"hungarian", "-LANG hungarian", L"\u0151\u0171\u00e1\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ForgetInstallation();
        Language = c.language;
        std::set<std::wstring> module = ModuleTexts(setuptest::BinFolder() + "\\setup" + Language + ".dll");
        std::wstring seen;
        Maker.clear();
        for (const auto& value : Config) {
            std::wstring text(value.second.begin(), value.second.end());
            Maker.insert(text);
            Maker.insert(text.substr(0, text.find(L'\r')));   // a subtitle shows the first line
        }
        OnPage = [&](const char* step) { CheckWindowTexts(Wizard, step, module, Maker, &seen); };
        ASSERT_TRUE(Begin(c.argument));
        ASSERT_NE(WalkToFinish(), nullptr);
        OnPage = nullptr;
        // The letters the code page lacks were there to be compared.
        for (const wchar_t* letter = c.letters; *letter; ++letter)
            EXPECT_NE(seen.find(*letter), std::wstring::npos) << Utf8(std::wstring(1, *letter));
        uidriver::Click(Wizard, kCancel);
        HWND box = nullptr;
        ASSERT_TRUE(uidriver::WaitFor([&] { return (box = Process.FindMessageBox()) != nullptr; }, uidriver::kWait));
        std::wstring boxtext = Flowed(WideText(GetDlgItem(box, 0xFFFF)));
        bool found = false;
        for (const std::wstring& text : module) found = found || Fills(Flowed(text), 0, boxtext, 0);
        EXPECT_TRUE(found) << "the closing box shows \"" << Utf8(boxtext) << "\"";
        uidriver::Click(box, IDOK);
        EXPECT_EQ(Finish(Process), 0);
    }
}

}  // namespace
}  // namespace pagestest
