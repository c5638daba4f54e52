// Every text a page shows, read back as UTF-16 from the running program in every language on
// a code-page-1252 system, letter by letter against the language module's own UTF-16 texts.
#include "pages_fixture.h"

#include <set>

namespace pagestest {
namespace {

// The titles and control texts of one dialog template, into the set at param.
BOOL CALLBACK DialogTexts(HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    auto* out = reinterpret_cast<std::set<std::wstring>*>(param);
    HRSRC found = FindResourceW(m, name, type);
    const WORD* p = found ? (const WORD*)LockResource(LoadResource(m, found)) : nullptr;
    if (!p || p[1] != 0xFFFF) return TRUE;   // extended templates only, as the modules have
    const WORD* end = (const WORD*)((const BYTE*)p + SizeofResource(m, found));
    auto text = [&](const WORD*& at) {
        std::wstring s;
        if (*at == 0xFFFF) {
            at += 2;
            return s;
        }
        while (at < end && *at) s += (wchar_t)*at++;
        ++at;
        return s;
    };
    auto align = [&](const WORD*& at) { at = (const WORD*)(((UINT_PTR)at + 3) & ~(UINT_PTR)3); };
    WORD items = p[8];
    DWORD style = *(const DWORD*)(p + 6);
    const WORD* at = p + 13;
    text(at);                   // menu
    text(at);                   // class
    out->insert(text(at));      // title
    if (style & DS_SETFONT) {
        at += 3;
        text(at);
    }
    for (WORD i = 0; i < items && at < end; ++i) {
        align(at);
        at += 12;               // help id, styles, position, id
        text(at);               // class
        out->insert(text(at));
        at += 1 + *at / 2;
    }
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    return TRUE;
}

// The module's string table and the titles and control texts of its dialog templates.
std::set<std::wstring> ModuleTexts(const std::string& language)
{
    std::set<std::wstring> texts;
    std::string path = setuptest::BinFolder() + "\\setup" + language + ".dll";
    HMODULE module = LoadLibraryExA(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr) << path;
    if (!module) return texts;
    for (UINT id = 0; id < 0x10000; ++id) {
        const wchar_t* text = nullptr;
        int n = LoadStringW(module, id, (LPWSTR)&text, 0);
        if (n > 0 && text) texts.insert(std::wstring(text, (size_t)n));
    }
    EnumResourceNamesW(module, (LPCWSTR)RT_DIALOG, DialogTexts, (LONG_PTR)&texts);
    FreeLibrary(module);
    texts.erase(std::wstring());
    return texts;
}

std::wstring WideText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, uidriver::kSendTimeout, &length))
        return L"";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, length + 1, (LPARAM)&text[0], SMTO_NORMAL, uidriver::kSendTimeout, &got);
    text.resize(got < length ? got : length);
    return text;
}

bool IsPlaceholder(const std::wstring& text, size_t at, size_t* length)
{
    if (text.compare(at, 7, L"Quendal") == 0) {
        *length = 7;
        return true;
    }
    if (text[at] == L'%' && at + 1 < text.size() && (text[at + 1] == L's' || text[at + 1] == L'd')) {
        *length = 2;
        return true;
    }
    if (text[at] != L'$') return false;
    size_t n = 1;
    while (at + n < text.size() && text[at + n] >= L'A' && text[at + n] <= L'Z') ++n;
    *length = n;
    return n > 1;
}

// shown is text with each placeholder (and, behind a text ending in a blank, the rest) filled
// by ASCII, which is all the test's product values hold; every other letter must be the
// module's own.
bool Fills(const std::wstring& text, size_t t, const std::wstring& shown, size_t s)
{
    if (t == text.size()) {
        if (s == shown.size()) return true;
        if (t == 0 || text[t - 1] != L' ') return false;
        for (; s < shown.size(); ++s)
            if (shown[s] >= 0x80) return false;
        return true;
    }
    size_t length = 0;
    if (IsPlaceholder(text, t, &length)) {
        for (size_t k = s;; ++k) {
            if (Fills(text, t + length, shown, k)) return true;
            if (k == shown.size() || shown[k] >= 0x80) return false;
        }
    }
    return s < shown.size() && shown[s] == text[t] && Fills(text, t + 1, shown, s + 1);
}

// A box flows its text anew: line breaks become blanks.
std::wstring Flowed(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\r' || c == L'\n') c = L' ';
        if (c != L' ' || out.empty() || out.back() != L' ') out += c;
    }
    return out;
}

std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, NULL, NULL);
    return out;
}

class PAGETEXTS : public PAGESRUN {
protected:
    // The maker's own texts of setup.cfg, which pages show as they stand.
    std::set<std::wstring> Maker;

    // Checks the texts of the wizard frame and everything in it; the texts seen go to seen.
    void CheckWindowTexts(const char* step, const std::set<std::wstring>& module, std::wstring* seen)
    {
        std::vector<HWND> windows{Wizard};
        EnumChildWindows(Wizard, CollectChild, (LPARAM)&windows);
        for (HWND window : windows) {
            // Edits show the user's data and the agreement file, not the module's texts.
            if (uidriver::ClassName(window) == "Edit" || !IsWindowVisible(window)) continue;
            std::wstring shown = WideText(window);
            if (shown.empty()) continue;
            *seen += shown;
            bool found = module.count(shown) > 0 || Maker.count(shown) > 0;
            for (auto it = module.begin(); !found && it != module.end(); ++it) found = Fills(*it, 0, shown, 0);
            EXPECT_TRUE(found) << step << ": control " << GetDlgCtrlID(window) << " shows \"" << Utf8(shown)
                               << "\", which no text of the module gives";
        }
    }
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
        std::set<std::wstring> module = ModuleTexts(Language);
        std::wstring seen;
        Maker.clear();
        for (const auto& value : Config) {
            std::wstring text(value.second.begin(), value.second.end());
            Maker.insert(text);
            Maker.insert(text.substr(0, text.find(L'\r')));   // a subtitle shows the first line
        }
        OnPage = [&](const char* step) { CheckWindowTexts(step, module, &seen); };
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
