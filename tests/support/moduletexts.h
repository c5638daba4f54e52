// What a window of the program under test shows, compared letter by letter with the UTF-16
// texts of a language module: its string table and the texts of its dialog templates, with
// placeholders ($NAME, %s, "Quendal") standing for ASCII values.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "resources/dialogids.h"
#include "uidriver.h"

namespace moduletexts {

// The titles and control texts of one dialog template, into the set at param.
inline BOOL CALLBACK DialogTexts(HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR param)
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

inline BOOL CALLBACK CollectChild(HWND child, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    return TRUE;
}

// The module's string table and the titles and control texts of its dialog templates.
inline std::set<std::wstring> ModuleTexts(const std::string& path)
{
    std::set<std::wstring> texts;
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

inline std::wstring WideText(HWND window)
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

inline bool IsPlaceholder(const std::wstring& text, size_t at, size_t* length)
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
inline bool Fills(const std::wstring& text, size_t t, const std::wstring& shown, size_t s)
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
inline std::wstring Flowed(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\r' || c == L'\n') c = L' ';
        if (c != L' ' || out.empty() || out.back() != L' ') out += c;
    }
    return out;
}

inline std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, NULL, NULL);
    return out;
}

// Checks the texts of root and every visible window in it but edits and the copy page's file
// name (which show the user's and the product's data) against the module's texts and the extra texts given; the texts seen are added to seen.
inline void CheckWindowTexts(HWND root, const char* step, const std::set<std::wstring>& module,
                             const std::set<std::wstring>& extra, std::wstring* seen)
{
    std::vector<HWND> windows{root};
    EnumChildWindows(root, CollectChild, (LPARAM)&windows);
    for (HWND window : windows) {
        if (uidriver::ClassName(window) == "Edit" || !IsWindowVisible(window)) continue;
        if (GetDlgCtrlID(window) == IDC_COPY_FILE && strstr(step, "copy")) continue;
        std::wstring shown = WideText(window);
        if (shown.empty()) continue;
        *seen += shown;
        bool found = module.count(shown) > 0 || extra.count(shown) > 0;
        for (auto it = module.begin(); !found && it != module.end(); ++it) found = Fills(*it, 0, shown, 0);
        EXPECT_TRUE(found) << step << ": control " << GetDlgCtrlID(window) << " shows \"" << Utf8(shown)
                           << "\", which no text of the module gives";
    }
}

}  // namespace moduletexts
