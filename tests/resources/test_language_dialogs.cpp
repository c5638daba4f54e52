// The dialog templates of the four language modules, created as real
// windows: every dialog exists in the form the program expects, holds the
// controls the program drives, and shows every text unclipped, with
// working radio groups and distinct access keys, in every language.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "resources/dialogids.h"
#include "resources/textids.h"
#include "tests/resources/language_modules.h"

using namespace langtest;

namespace {

// Pairs a dialog's number, used for lookups, with its identifier as text, used in failure
// messages.
struct DialogId {
  int id;
  const char* name;
};

// QUENDAL_DIALOG_IDS applies the macro it is given to each dialog identifier in its list. An entry
// IDD_MAIL becomes {IDD_MAIL, "IDD_MAIL"}, so number and name cannot drift apart, and a dialog
// added to the list joins the loops over kDialogs by itself.
#define QUENDAL_DIALOG_ENTRY(name) {name, #name},
const DialogId kDialogs[] = {QUENDAL_DIALOG_IDS(QUENDAL_DIALOG_ENTRY)};
#undef QUENDAL_DIALOG_ENTRY

// Any dialog not named here counts as a page: it is created as a child of the frame, must have no
// caption and must fit the page area. A new top-level dialog therefore has to be added to this
// condition.
bool IsPage(int id) { return id != IDD_WIZARD_FRAME && id != IDD_MAIL; }

// What a control must be for the program to drive it; Matches() turns each value into a window
// class and style test. Placeholder accepts any static control, while EnterEdit is a MultiLineEdit
// that must also take the Enter key.
enum class Kind { Text, Icon, Placeholder, Push, Radio, Check, Edit, MultiLineEdit, EnterEdit, DropList };

struct RequiredControl {
  int dialog;
  int id;
  Kind kind;
};

// Each row is looked up with GetDlgItem in each language. Controls that are not listed here are
// also expected to be visible only by convention of the templates, since the visibility check runs
// over these rows alone.
const RequiredControl kRequired[] = {
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, Kind::Text},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, Kind::Text},
    {IDD_WIZARD_FRAME, IDC_WIZARD_HEADER_ICON, Kind::Icon},
    {IDD_WIZARD_FRAME, IDC_WIZARD_HEADER, Kind::Placeholder},
    {IDD_WIZARD_FRAME, IDC_WIZARD_PAGE_AREA, Kind::Placeholder},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SPARE, Kind::Placeholder},
    {IDD_WIZARD_FRAME, IDC_WIZARD_BACK, Kind::Push},
    {IDD_WIZARD_FRAME, IDC_WIZARD_NEXT, Kind::Push},
    {IDD_WIZARD_FRAME, IDC_WIZARD_CANCEL, Kind::Push},
    {IDD_PAGE_INSTALL_TYPE, IDC_TYPE_NEW, Kind::Radio},
    {IDD_PAGE_INSTALL_TYPE, IDC_TYPE_SAME_VERSION, Kind::Radio},
    {IDD_PAGE_INSTALL_TYPE, IDC_TYPE_UPDATE, Kind::Radio},
    {IDD_PAGE_DIRECTORY, IDC_DIR_EDIT, Kind::Edit},
    {IDD_PAGE_DIRECTORY, IDC_DIR_BROWSE, Kind::Push},
    {IDD_PAGE_DIRECTORY, IDC_DIR_NOTICE, Kind::Text},
    {IDD_PAGE_LICENSE, IDC_LICENSE_TEXT, Kind::MultiLineEdit},
    {IDD_PAGE_LICENSE, IDC_LICENSE_AGREE, Kind::Check},
    {IDD_PAGE_LICENSE, IDC_LICENSE_PRINT, Kind::Push},
    {IDD_PAGE_COPY, IDC_COPY_STATUS, Kind::Text},
    {IDD_PAGE_COPY, IDC_COPY_PROGRESS, Kind::Placeholder},
    {IDD_PAGE_PROGRAM_GROUP, IDC_GROUP_USER, Kind::Radio},
    {IDD_PAGE_PROGRAM_GROUP, IDC_GROUP_ALL_USERS, Kind::Radio},
    {IDD_PAGE_PROGRAM_GROUP, IDC_GROUP_NONE, Kind::Radio},
    {IDD_PAGE_PROGRAM_GROUP, IDC_GROUP_DESKTOP_ICON, Kind::Check},
    {IDD_PAGE_ADVERTISEMENT, IDC_ADV_TEASER1, Kind::Text},
    {IDD_PAGE_ADVERTISEMENT, IDC_ADV_TEASER2, Kind::Text},
    {IDD_PAGE_ADVERTISEMENT, IDC_ADV_DESCRIPTION, Kind::Text},
    {IDD_PAGE_ADVERTISEMENT, IDC_ADV_LINK, Kind::Push},
    {IDD_PAGE_FINISH, IDC_FINISH_MESSAGE, Kind::Text},
    {IDD_PAGE_FINISH, IDC_FINISH_PICTURE, Kind::Placeholder},
    {IDD_PAGE_DATA_FOLDER, IDC_DATA_USER_PROFILE, Kind::Radio},
    {IDD_PAGE_DATA_FOLDER, IDC_DATA_PROGRAM_FOLDER, Kind::Radio},
    {IDD_PAGE_DATA_FOLDER, IDC_DATA_ALL_USERS, Kind::Radio},
    {IDD_PAGE_DATA_FOLDER, IDC_DATA_CUSTOM, Kind::Radio},
    {IDD_PAGE_DATA_FOLDER, IDC_DATA_APPDATA, Kind::Radio},
    {IDD_PAGE_DATA_FOLDER, IDC_DATA_CUSTOM_EDIT, Kind::Edit},
    {IDD_PAGE_DATA_FOLDER, IDC_DATA_BROWSE, Kind::Push},
    {IDD_PAGE_USAGE_TYPE, IDC_USAGE_TYPE1, Kind::Radio},
    {IDD_PAGE_USAGE_TYPE, IDC_USAGE_TYPE2, Kind::Radio},
    {IDD_PAGE_USAGE_TYPE, IDC_USAGE_TYPE3, Kind::Radio},
    {IDD_PAGE_USAGE_TYPE, IDC_USAGE_TYPE4, Kind::Radio},
    {IDD_PAGE_USAGE_TYPE, IDC_USAGE_TYPE5, Kind::Radio},
    {IDD_PAGE_USAGE_TYPE, IDC_USAGE_LIST, Kind::DropList},
    {IDD_PAGE_FEEDBACK, IDC_FEEDBACK_COMMENT, Kind::EnterEdit},
    {IDD_PAGE_FEEDBACK, IDC_FEEDBACK_SEND, Kind::Push},
    {IDD_PAGE_REMOVAL_OPTIONS, IDC_REMOVE_KEEP_DATA, Kind::Radio},
    {IDD_PAGE_REMOVAL_OPTIONS, IDC_REMOVE_EVERYTHING, Kind::Radio},
    {IDD_PAGE_REMOVAL_PROGRESS, IDC_REMOVE_STATUS, Kind::Text},
    {IDD_PAGE_REMOVAL_PROGRESS, IDC_REMOVE_DATA_STATUS, Kind::Text},
    {IDD_PAGE_REMOVAL_PROGRESS, IDC_REMOVE_PROGRESS, Kind::Placeholder},
    {IDD_MAIL, IDC_MAIL_TO, Kind::Edit},
    {IDD_MAIL, IDC_MAIL_FROM, Kind::Edit},
    {IDD_MAIL, IDC_MAIL_SUBJECT, Kind::Edit},
    {IDD_MAIL, IDC_MAIL_TEXT, Kind::EnterEdit},
    {IDD_MAIL, IDC_MAIL_STATUS, Kind::Text},
    {IDD_MAIL, IDC_MAIL_SEND, Kind::Push},
    {IDD_MAIL, IDCANCEL, Kind::Push},
};

// Controls that start hidden: the program shows or measures them itself.
const std::set<std::pair<int, int>> kHidden = {
    {IDD_WIZARD_FRAME, IDC_WIZARD_PAGE_AREA},
    {IDD_PAGE_REMOVAL_PROGRESS, IDC_REMOVE_DATA_STATUS},
};

// Radio buttons that the program binds to one value.
const std::map<int, std::set<int>> kRadioGroups = {
    {IDD_PAGE_INSTALL_TYPE, {IDC_TYPE_NEW, IDC_TYPE_SAME_VERSION, IDC_TYPE_UPDATE}},
    {IDD_PAGE_PROGRAM_GROUP, {IDC_GROUP_USER, IDC_GROUP_ALL_USERS, IDC_GROUP_NONE}},
    {IDD_PAGE_DATA_FOLDER,
     {IDC_DATA_USER_PROFILE, IDC_DATA_PROGRAM_FOLDER, IDC_DATA_ALL_USERS, IDC_DATA_CUSTOM, IDC_DATA_APPDATA}},
    {IDD_PAGE_USAGE_TYPE, {IDC_USAGE_TYPE1, IDC_USAGE_TYPE2, IDC_USAGE_TYPE3, IDC_USAGE_TYPE4, IDC_USAGE_TYPE5}},
    {IDD_PAGE_REMOVAL_OPTIONS, {IDC_REMOVE_KEEP_DATA, IDC_REMOVE_EVERYTHING}},
};

// Template texts in which the program replaces a placeholder.
const std::map<std::pair<int, int>, const wchar_t*> kControlPlaceholders = {
    {{IDD_PAGE_ADVERTISEMENT, IDC_ADV_TEASER1}, L"$PROG"},
    {{IDD_PAGE_ADVERTISEMENT, IDC_ADV_TEASER2}, L"$PROG"},
    {{IDD_PAGE_DATA_FOLDER, IDC_DATA_USER_PROFILE}, L"$(PATH)"},
};

// Long but realistic values for what the program puts into texts.
const wchar_t kProductName[] = L"Vex";
// Appended to the title of the installation type page by AsShown().
const wchar_t kProductTitle[] = L"Vex 6.10";
// Stands in for $PROG in the advertising texts, where a longer name than the program's own has to
// fit.
const wchar_t kAdvertisedProduct[] = L"Vex Terminal Suite";
// Stands in for $(PATH) in control texts.
const wchar_t kDataFolderName[] = L"VEX6 Dateien";
// Starts with a space because it is appended directly to the label of a radio button, not put in
// place of a placeholder.
const wchar_t kProgramDataFolder[] = L" (C:\\Program Files (x86)\\VEX6\\Benutzerdateien)";

// Handles nothing but WM_INITDIALOG, where TRUE lets the system choose the default focus. All
// other messages get the default dialog handling, so texts and styles stay as the template made
// them.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Owns one modeless dialog created from a module's template. If creation fails the handle is null,
// which get() passes on and the destructor skips; the tests assert on it before they rely on the
// window.
class Dialog {
 public:
  Dialog(HMODULE module, int id, HWND parent)
      : hwnd_(CreateDialogParamW(module, MAKEINTRESOURCEW(id), parent, QuietDialogProc, 0)) {}
  ~Dialog() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  // A copy would destroy the same window a second time.
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

class Font {
 public:
  // Converts points to pixels at the screen's resolution. The negative height asks for character
  // height instead of cell height, as point sizes are meant: 9 points at 96 dpi give -MulDiv(9,
  // 96, 72) = -12.
  Font(const wchar_t* face, int points, bool bold) {
    HDC screen = GetDC(nullptr);
    int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font_ = CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
  }
  // The font must not be selected into a device context at this point; ShowsCompletely() puts the
  // old font back before it returns.
  ~Font() { DeleteObject(font_); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT get() const { return font_; }

 private:
  HFONT font_;
};

// The zeroed buffer yields an empty name when the call fails, which matches none of the classes
// asked for.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, ARRAYSIZE(name));
  return name;
}

// Window class names are not case sensitive, so "BUTTON" and "Button" must compare equal.
bool IsClass(HWND window, const wchar_t* name) { return _wcsicmp(ClassOf(window).c_str(), name) == 0; }

// The buffer has one extra character for the terminating null, and the final resize cuts the
// string to the number of characters really copied. For "Next" that is 5 characters of buffer and
// a result of length 4.
std::wstring TextOf(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), int(text.size())));
  return text;
}

LONG StyleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

// The static type is a number in the low style bits, not a set of flags. SS_LEFT is 0, so only
// masking and comparing for equality can recognise it.
bool IsTextStatic(HWND window) {
  LONG type = StyleOf(window) & SS_TYPEMASK;
  return IsClass(window, L"Static") &&
         (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP);
}

// The class has to be tested together with the style, because the same low bits mean different
// things per class: the value 3 is SS_ICON in a static, BS_AUTOCHECKBOX in a button and
// CBS_DROPDOWNLIST in a combo box.
bool Matches(HWND window, Kind kind) {
  LONG style = StyleOf(window), button = style & BS_TYPEMASK;
  switch (kind) {
    case Kind::Text: return IsTextStatic(window);
    case Kind::Icon: return IsClass(window, L"Static") && (style & SS_TYPEMASK) == SS_ICON;
    case Kind::Placeholder: return IsClass(window, L"Static");
    case Kind::Push: return IsClass(window, L"Button") && (button == BS_PUSHBUTTON || button == BS_DEFPUSHBUTTON);
    case Kind::Radio: return IsClass(window, L"Button") && (button == BS_RADIOBUTTON || button == BS_AUTORADIOBUTTON);
    case Kind::Check: return IsClass(window, L"Button") && (button == BS_CHECKBOX || button == BS_AUTOCHECKBOX);
    case Kind::Edit: return IsClass(window, L"Edit") && !(style & ES_MULTILINE);
    case Kind::MultiLineEdit: return IsClass(window, L"Edit") && (style & ES_MULTILINE);
    case Kind::EnterEdit: return IsClass(window, L"Edit") && (style & ES_MULTILINE) && (style & ES_WANTRETURN);
    // The combo box type fills the two lowest bits. CBS_DROPDOWNLIST is both of them together, so
    // a plain bit test would also accept the simple and the editable drop-down forms.
    case Kind::DropList: return IsClass(window, L"ComboBox") && (style & 3) == CBS_DROPDOWNLIST;
  }
  // Reached only by a value outside the enumeration, as each case returns.
  return false;
}

// Lists direct children in z-order. For the frame this includes the page dialogs, which
// LanguageDialogs creates as its children, so callers must cope with windows that are not
// controls.
std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
  return children;
}

// A null source window means screen coordinates, and the rectangle is mapped as two points. With
// the parent's client area starting at (100, 200) on screen, a control at (130, 250) comes out at
// (30, 50).
RECT RectIn(HWND window, HWND parent) {
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Whether `text` shows completely in `control` in `font` (the control's
// own font when null), measured the way the control draws it. On failure
// `why` tells what was needed.
bool ShowsCompletely(HWND control, const std::wstring& text, HFONT font, std::string& why) {
  RECT client;
  GetClientRect(control, &client);
  LONG style = StyleOf(control), button = style & BS_TYPEMASK;
  // DT_CALCRECT makes DrawTextW measure without drawing, so the dialogs can stay hidden.
  UINT flags = DT_CALCRECT | DT_EXPANDTABS;
  int extra = 0;
  if (IsClass(control, L"Static")) {
    LONG type = style & SS_TYPEMASK;
    // Without this style an "&" only underlines the next character and takes no width; with it the
    // "&" is drawn and must be measured.
    if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
    // Types that do not wrap are measured as one line. A control that would shorten its text with
    // an ellipsis is included, so a shortened text counts as clipped.
    flags |= (style & SS_ENDELLIPSIS) || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
  } else if (IsClass(control, L"Button")) {
    // Button texts are measured as a single line, and `extra` reserves width for what surrounds
    // the text: borders for push buttons and group boxes, the mark and its gap for radio buttons
    // and check boxes. With a 15 px mark, a 100 px label needs 100 + 15 + 6 = 121 px.
    flags |= DT_SINGLELINE;
    if (button == BS_GROUPBOX)
      extra = 16;
    else if (button == BS_PUSHBUTTON || button == BS_DEFPUSHBUTTON)
      extra = 8;
    else
      extra = GetSystemMetrics(SM_CXMENUCHECK) + 6;
  } else {
    // Other classes, such as edit fields, combo boxes and the page dialogs among the frame's
    // children, are not measured and pass.
    return true;
  }
  HDC dc = GetDC(control);
  // WM_GETFONT returns the font the control really uses, so the measurement follows the template
  // unless the caller names another font.
  HGDIOBJ old = SelectObject(dc, font ? font : reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  // For wrapped text the right edge is the width to wrap at. DrawTextW then extends the bottom per
  // line, and widens the rectangle if a single word is longer than the line, so an overlong word
  // fails on width and too many lines fail on height.
  RECT need = {0, 0, (flags & DT_WORDBREAK) ? client.right : 0, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &need, flags);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  // Three wrapped lines of 13 px need 39 px, so they fail in a control 26 px high even though the
  // width fits.
  bool fits = need.right + extra <= client.right && need.bottom <= client.bottom;
  if (!fits) {
    // Written only on failure; after a success `why` keeps its previous content, which does no
    // harm because the callers print it only with a failed check.
    why = "needs " + std::to_string(need.right + extra) + "x" + std::to_string(need.bottom) + " px, has " +
          std::to_string(client.right) + "x" + std::to_string(client.bottom) + ": " + Narrow(text);
  }
  return fits;
}

// The access key of a text: the character after a single "&".
wchar_t AccessKey(const std::wstring& text) {
  // Writing the bound as at + 1 < size keeps text[at + 1] valid for a trailing "&" and avoids an
  // underflow for an empty text.
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != L'&') continue;
    // A doubled "&" is a literal ampersand, so both characters are skipped. In "Save && &Exit" the
    // pair is passed over and the result is "E".
    if (text[at + 1] == L'&') {
      ++at;
      continue;
    }
    wchar_t key = text[at + 1];
    // Upper case makes "&n" and "&N" the same key, as they are on the keyboard; letters with
    // accents or umlauts are converted too.
    CharUpperBuffW(&key, 1);
    return key;
  }
  // Zero means that the text has no access key.
  return 0;
}

// Labels count because their key moves the focus to the control that follows them. With
// SS_NOPREFIX the "&" is plain text, and what stands in edit fields or lists defines no key.
bool HasAccessKeys(HWND control) {
  if (IsClass(control, L"Button")) return true;
  return IsTextStatic(control) && !(StyleOf(control) & SS_NOPREFIX);
}

// All dialogs of one language, created hidden; pages are children of the frame.
class LanguageDialogs {
 public:
  // The frame has to exist first, because its handle becomes the parent of the pages in the body.
  explicit LanguageDialogs(HMODULE module) : frame_(module, IDD_WIZARD_FRAME, nullptr) {
    for (const DialogId& dialog : kDialogs) {
      // The frame is already owned by frame_; a second one in the map would never be returned by
      // Get().
      if (dialog.id == IDD_WIZARD_FRAME) continue;
      dialogs_[dialog.id] = std::make_unique<Dialog>(module, dialog.id, IsPage(dialog.id) ? frame_.get() : nullptr);
    }
  }
  // The id must be one of kDialogs, otherwise at() throws. The returned handle is null if that
  // dialog could not be created.
  HWND Get(int id) const { return id == IDD_WIZARD_FRAME ? frame_.get() : dialogs_.at(id)->get(); }

 private:
  // Must stay declared before dialogs_. Members are destroyed in reverse order, so the pages go
  // first; destroying the frame first would take its child windows with it and leave the page
  // owners with dead handles.
  Dialog frame_;
  std::map<int, std::unique_ptr<Dialog>> dialogs_;
};

class LanguageModuleDialogs : public ::testing::Test {
 protected:
  // Index `language` matches kLanguages, since Modules() loads the modules in that order. The
  // handles are shared by the tests and must not be freed here.
  static HMODULE ModuleOf(size_t language) { return Modules(false)[language]->get(); }
};

TEST_F(LanguageModuleDialogs, ModulesAreLibrariesWithoutCodeOrImports) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    HMODULE module = ModuleOf(l);
    ASSERT_NE(module, nullptr) << kLanguages[l].name << " error " << GetLastError();
    // A module loaded as a library has its image base as its handle, with sections at their
    // virtual addresses. The header reads below depend on that and would not work on a module
    // mapped as a data file.
    auto base = reinterpret_cast<const BYTE*>(module);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    // No entry point means that loading the module runs no code of its own.
    EXPECT_EQ(nt->OptionalHeader.AddressOfEntryPoint, 0u) << kLanguages[l].name;
    // The linker leaves an import table that holds only its terminating entry.
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int libraries = 0;
    // With an empty directory the address is 0 as well, and the loop would read the file header as
    // import entries. Otherwise the array ends at the entry whose Name is 0, so the loop counts
    // the imported libraries.
    if (imports.Size) {
      for (auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
           ++entry)
        ++libraries;
    }
    EXPECT_EQ(libraries, 0) << kLanguages[l].name;
  }
}

// Called once per language of a resource. The last parameter carries the address of the caller's
// set, and TRUE continues the enumeration.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
  reinterpret_cast<std::set<WORD>*>(found)->insert(language);
  return TRUE;
}

TEST_F(LanguageModuleDialogs, ResourcesCarryTheirModulesLanguage) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    std::set<WORD> languages;
    // Type 5 is the dialog resource and type 6 the string table.
    for (const DialogId& dialog : kDialogs)
      EnumResourceLanguagesW(ModuleOf(l), MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(dialog.id), CollectLanguage,
                             reinterpret_cast<LONG_PTR>(&languages));
    // Strings are stored in blocks of 16, and block n holds the ids from (n - 1) * 16 on. Id 100,
    // for example, lies in block 100 / 16 + 1 = 7, which covers 96 to 111.
    for (int block : {IDS_SETUP_TITLE / 16 + 1, IDS_DEFAULT_MESSAGE_TITLE / 16 + 1})
      EnumResourceLanguagesW(ModuleOf(l), MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(block), CollectLanguage,
                             reinterpret_cast<LONG_PTR>(&languages));
    // Comparing whole sets catches a wrong language, an additional one beside the right one, and
    // an empty result when nothing was found.
    EXPECT_EQ(languages, std::set<WORD>{kLanguages[l].langid}) << kLanguages[l].name;
  }
}

// The program adapts extended templates in 8 point "MS Shell Dlg" to the
// system's message font; any other form would keep the old bitmap font.
TEST_F(LanguageModuleDialogs, EveryDialogIsAnExtendedTemplateInTheShellFont) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    for (const DialogId& dialog : kDialogs) {
      HRSRC resource = FindResourceW(ModuleOf(l), MAKEINTRESOURCEW(dialog.id), MAKEINTRESOURCEW(5));
      ASSERT_NE(resource, nullptr) << kLanguages[l].name << " lacks " << dialog.name;
      auto words = static_cast<const WORD*>(LockResource(LoadResource(ModuleOf(l), resource)));
      // Counted in 16-bit words, the fixed header of an extended template takes 13: version,
      // signature, help id (2), extended style (2), style (2), control count and four position
      // values. The variable part starts at index 13.
      size_t count = SizeofResource(ModuleOf(l), resource) / sizeof(WORD), at = 13;
      // Version 1 with signature 0xFFFF marks the extended form. The size is tested first so that
      // the words are not read from a resource that is too short.
      ASSERT_TRUE(count > at && words[0] == 1 && words[1] == 0xFFFF) << kLanguages[l].name << " " << dialog.name;
      // The style is a 32-bit value with its low word first.
      DWORD style = words[6] | DWORD(words[7]) << 16;
      // The font fields follow the title only if this style is set, so the parsing below depends
      // on it.
      ASSERT_TRUE(style & DS_SETFONT) << dialog.name;
      for (int part = 0; part < 3; ++part) {  // menu, window class, title
        // Menu and class can be given as a number, written as 0xFFFF and one more word. Otherwise
        // each part is a null-terminated text, where an absent one is just the terminator. With no
        // menu, no class and the title "Setup", `at` goes 13, 14, 15, 21.
        if (part < 2 && words[at] == 0xFFFF) {
          at += 2;
          continue;
        }
        while (at < count && words[at]) ++at;
        ++at;
      }
      // Now `at` is the point size, followed by weight, then italic and character set in one word,
      // then the face name at `at` + 3.
      ASSERT_LT(at + 3, count);
      std::wstring face;
      for (size_t c = at + 3; c < count && words[c]; ++c) face += wchar_t(words[c]);
      EXPECT_EQ(words[at], 8) << kLanguages[l].name << " " << dialog.name;
      EXPECT_EQ(face, L"MS Shell Dlg") << kLanguages[l].name << " " << dialog.name;
    }
  }
}

TEST_F(LanguageModuleDialogs, DialogsHoldTheControlsTheProgramDrives) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    LanguageDialogs dialogs(ModuleOf(l));
    for (const DialogId& dialog : kDialogs) {
      HWND window = dialogs.Get(dialog.id);
      ASSERT_NE(window, nullptr) << kLanguages[l].name << " " << dialog.name;
      LONG style = StyleOf(window);
      // The templates must not be visible by themselves, which also keeps these tests from showing
      // windows.
      EXPECT_FALSE(style & WS_VISIBLE) << dialog.name;
      // WS_CAPTION consists of two bits. A page may have neither of them, while a top-level dialog
      // must have both, hence the comparison with the full value.
      if (IsPage(dialog.id))
        EXPECT_TRUE((style & WS_CHILD) && !(style & WS_CAPTION)) << dialog.name;
      else
        EXPECT_TRUE(!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION) << dialog.name;
    }
    for (const RequiredControl& required : kRequired) {
      HWND control = GetDlgItem(dialogs.Get(required.dialog), required.id);
      ASSERT_NE(control, nullptr) << kLanguages[l].name << " dialog " << required.dialog << " lacks " << required.id;
      EXPECT_TRUE(Matches(control, required.kind))
          << kLanguages[l].name << " dialog " << required.dialog << " control " << required.id << " is "
          << Narrow(ClassOf(control)) << " style " << std::hex << StyleOf(control);
      // The control's own style bit is read because IsWindowVisible also looks at the parents and
      // would report each control in a hidden dialog as hidden. The check works both ways: a
      // listed control must be hidden, any other required one visible.
      bool hidden = kHidden.count({required.dialog, required.id}) > 0;
      EXPECT_EQ(!(StyleOf(control) & WS_VISIBLE), hidden) << "dialog " << required.dialog << " control " << required.id;
    }
  }
}

TEST_F(LanguageModuleDialogs, ControlTextsHoldOnlyThePlaceholdersTheProgramReplaces) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    LanguageDialogs dialogs(ModuleOf(l));
    for (const DialogId& dialog : kDialogs) {
      for (HWND control : Children(dialogs.Get(dialog.id))) {
        std::wstring text = TextOf(control);
        auto expected = kControlPlaceholders.find({dialog.id, GetDlgCtrlID(control)});
        if (expected != kControlPlaceholders.end()) {
          std::wstring placeholder = expected->second;
          size_t at = text.find(placeholder);
          // Exactly one occurrence is wanted: the second search starts behind the first hit and
          // must find nothing.
          EXPECT_TRUE(at != std::wstring::npos && text.find(placeholder, at + 1) == std::wstring::npos)
              << kLanguages[l].name << " " << dialog.name << ": " << Narrow(text);
          // The expected placeholder is removed so that the check below can reject any "$" or "%"
          // that remains.
          ReplaceAll(text, placeholder, L"");
        }
        EXPECT_EQ(text.find_first_of(L"$%"), std::wstring::npos)
            << kLanguages[l].name << " " << dialog.name << ": " << Narrow(text);
      }
    }
  }
}

// An automatic radio button clears only the buttons of its own group, and
// arrow keys move only within it.
TEST_F(LanguageModuleDialogs, RadioGroupsHoldExactlyTheButtonsOfOneValue) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    LanguageDialogs dialogs(ModuleOf(l));
    for (const auto& [dialogId, ids] : kRadioGroups) {
      HWND dialog = dialogs.Get(dialogId);
      for (int id : ids) {
        std::set<int> group;
        HWND start = GetDlgItem(dialog, id), at = start;
        // The group is walked from each of its buttons, and the search wraps around at the group's
        // end, back to the start. The size limit ends the walk as soon as one button too many is
        // found: with three expected ids it stops at the fourth, and the comparison fails.
        do {
          group.insert(GetDlgCtrlID(at));
          at = GetNextDlgGroupItem(dialog, at, FALSE);
        } while (at && at != start && group.size() <= ids.size());
        EXPECT_EQ(group, ids) << kLanguages[l].name << " dialog " << dialogId << " from " << id;
      }
      // The set begins with the smallest id, which need not be the first button on the dialog.
      // Going back in z-order finds the control that opens the group, and that one must be
      // reachable with the Tab key.
      HWND first = GetDlgItem(dialog, *ids.begin());
      while (!(StyleOf(first) & WS_GROUP)) first = GetWindow(first, GW_HWNDPREV);
      EXPECT_TRUE(StyleOf(first) & WS_TABSTOP) << kLanguages[l].name << " dialog " << dialogId;
    }
  }
}

TEST_F(LanguageModuleDialogs, AccessKeysAreDistinctWithinEachDialog) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    LanguageDialogs dialogs(ModuleOf(l));
    HWND frame = dialogs.Get(IDD_WIZARD_FRAME);
    for (const DialogId& dialog : kDialogs) {
      HWND window = dialogs.Get(dialog.id);
      if (dialog.id == IDD_PAGE_FINISH) {
        // The finish page's options take their texts from the module when they are shown.
        for (auto [control, text] : {std::pair<int, int>{IDC_FINISH_START, IDS_FINISH_START},
                                     std::pair<int, int>{IDC_FINISH_README, IDS_FINISH_README}}) {
          // The zeroed buffer turns a text that the module lacks into an empty label.
          wchar_t buffer[256] = {};
          LoadStringW(ModuleOf(l), text, buffer, 256);
          SetDlgItemTextW(window, control, buffer);
        }
      }
      std::vector<HWND> controls = Children(window);
      // The frame's buttons answer the keys of every page.
      if (IsPage(dialog.id)) {
        // Back and Next stay usable while a page is shown, so a page control with the same key
        // would compete with them.
        controls.push_back(GetDlgItem(frame, IDC_WIZARD_BACK));
        controls.push_back(GetDlgItem(frame, IDC_WIZARD_NEXT));
      }
      std::map<wchar_t, std::wstring> keys;
      for (HWND control : controls) {
        if (!HasAccessKeys(control)) continue;
        std::wstring text = TextOf(control);
        wchar_t key = AccessKey(text);
        LONG button = StyleOf(control) & BS_TYPEMASK;
        // Radio buttons and check boxes must have a key. Push buttons, group boxes and labels may
        // do without one, but a key they do have must still be distinct.
        if (IsClass(control, L"Button") && button != BS_PUSHBUTTON && button != BS_DEFPUSHBUTTON &&
            button != BS_GROUPBOX) {
          EXPECT_NE(key, 0) << kLanguages[l].name << " " << dialog.name << " has no key: " << Narrow(text);
        }
        // Controls without a key must not enter the map, or they would all clash on zero.
        if (!key) continue;
        EXPECT_EQ(keys.count(key), 0u) << kLanguages[l].name << " " << dialog.name << ": " << Narrow(keys[key])
                                       << " and " << Narrow(text);
        // After a clash the later text replaces the earlier one, so a third control with the same
        // key is reported against the second.
        keys[key] = text;
      }
    }
  }
}

TEST_F(LanguageModuleDialogs, ControlsStayInsideTheirDialogAndApart) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    LanguageDialogs dialogs(ModuleOf(l));
    HWND frame = dialogs.Get(IDD_WIZARD_FRAME);
    RECT pageArea = RectIn(GetDlgItem(frame, IDC_WIZARD_PAGE_AREA), frame);
    for (const DialogId& dialog : kDialogs) {
      HWND window = dialogs.Get(dialog.id);
      RECT bounds;
      GetClientRect(window, &bounds);
      // A page is moved onto the frame's page area and must fit it.
      if (IsPage(dialog.id)) {
        // The smaller size wins: a page 400 px wide on an area of 380 px gets a right bound of
        // 380, and a control ending at 390 fails.
        bounds.right = std::min(bounds.right, pageArea.right - pageArea.left);
        bounds.bottom = std::min(bounds.bottom, pageArea.bottom - pageArea.top);
      }
      // Visible foreground controls met so far; each new one is compared with them, so each pair
      // is tested once.
      std::vector<std::pair<HWND, RECT>> solid;
      for (HWND control : Children(window)) {
        RECT rect = RectIn(control, window);
        // This comes before the skip below, so hidden controls and background controls must stay
        // inside the bounds too.
        EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= bounds.right && rect.bottom <= bounds.bottom)
            << kLanguages[l].name << " " << dialog.name << " control " << GetDlgCtrlID(control);
        // Group boxes and the header band lie behind other controls by design.
        bool behind = (IsClass(control, L"Button") && (StyleOf(control) & BS_TYPEMASK) == BS_GROUPBOX) ||
                      (dialog.id == IDD_WIZARD_FRAME && GetDlgCtrlID(control) == IDC_WIZARD_HEADER);
        // Hidden windows may share their place with others. In the frame this also leaves out the
        // page dialogs, which are its hidden children.
        if (behind || !(StyleOf(control) & WS_VISIBLE)) continue;
        for (const auto& [other, otherRect] : solid) {
          RECT overlap;
          // Rectangles that only touch do not intersect: one ending at x = 50 and one starting at
          // x = 50 pass.
          EXPECT_FALSE(IntersectRect(&overlap, &rect, &otherRect))
              << kLanguages[l].name << " " << dialog.name << ": controls " << GetDlgCtrlID(control) << " and "
              << GetDlgCtrlID(other) << " overlap";
        }
        solid.push_back({control, rect});
      }
    }
  }
}

// Fonts that the program gives single controls instead of the dialog's.
struct FontChoice {
  int dialog;
  int control;
  int points;
  bool bold;
};
// Controls not listed here are measured in the font they already have.
const FontChoice kFonts[] = {
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, 9, true},
    {IDD_PAGE_ADVERTISEMENT, IDC_ADV_TEASER1, 12, true},
    {IDD_PAGE_ADVERTISEMENT, IDC_ADV_TEASER2, 9, true},
    {IDD_PAGE_ADVERTISEMENT, IDC_ADV_DESCRIPTION, 8, false},
};

// Texts that the program puts into controls while it runs.
struct RuntimeText {
  int dialog;
  int control;
  // A string table id, loaded from each language's module; the text is measured against the
  // control without being set in it.
  int text;
};
const RuntimeText kRuntimeTexts[] = {
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_TYPE_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_LICENSE_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_DIR_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_COPY_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_GROUP_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_USAGE_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_DATA_FOLDER_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_ADV_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_FINISH_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_FEEDBACK_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_REMOVAL_OPTIONS_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_REMOVAL_PROGRESS_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_TITLE, IDS_REMOVAL_DONE_TITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_TYPE_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_LICENSE_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_DIR_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_COPY_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_GROUP_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_USAGE_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_DATA_FOLDER_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_ADV_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_FINISH_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_FEEDBACK_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_REMOVAL_OPTIONS_SUBTITLE},
    {IDD_WIZARD_FRAME, IDC_WIZARD_SUBTITLE, IDS_REMOVAL_PROGRESS_SUBTITLE},
    {IDD_WIZARD_FRAME, IDCANCEL, IDS_FINISH_BUTTON},
    {IDD_PAGE_COPY, IDC_COPY_STATUS, IDS_COPY_RUNNING},
    {IDD_PAGE_COPY, IDC_COPY_STATUS, IDS_COPY_DONE},
    {IDD_PAGE_DIRECTORY, IDC_DIR_NOTICE, IDS_DIR_NOTICE_V5},
    {IDD_PAGE_DIRECTORY, IDC_DIR_NOTICE, IDS_DIR_NOTICE_V6},
    {IDD_PAGE_REMOVAL_PROGRESS, IDC_REMOVE_DATA_STATUS, IDS_REMOVAL_DATA_REMOVED},
};

// A text as the program shows it in a control, with its placeholders filled.
std::wstring AsShown(int dialog, int control, int textId, std::wstring text) {
  // The caller passes 0 as textId for a text that comes from the template, so the comparisons with
  // string ids apply only to runtime texts.
  if (textId == IDS_TYPE_TITLE) text += kProductTitle;
  // Only these two texts name the advertised product; in the first teaser $PROG becomes the
  // program's own name.
  bool advertised = textId == IDS_ADV_SUBTITLE || (dialog == IDD_PAGE_ADVERTISEMENT && control == IDC_ADV_TEASER2);
  // Both replacements leave a text without the placeholder unchanged, so they can run on each
  // text.
  ReplaceAll(text, L"$PROG", advertised ? kAdvertisedProduct : kProductName);
  ReplaceAll(text, L"$(PATH)", kDataFolderName);
  if (dialog == IDD_PAGE_DATA_FOLDER && control == IDC_DATA_PROGRAM_FOLDER) text += kProgramDataFolder;
  return text;
}

TEST_F(LanguageModuleDialogs, NoTextIsClippedInAnyLanguage) {
  // Owns the fonts for the whole test, because fontFor hands out bare handles that are used for
  // each language.
  std::map<std::pair<int, int>, std::unique_ptr<Font>> fonts;
  for (const FontChoice& choice : kFonts)
    fonts[{choice.dialog, choice.control}] = std::make_unique<Font>(L"Arial", choice.points, choice.bold);
  auto fontFor = [&](int dialog, int control) -> HFONT {
    auto found = fonts.find({dialog, control});
    // Null tells ShowsCompletely() to use the control's own font.
    return found == fonts.end() ? nullptr : found->second->get();
  };

  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    LanguageDialogs dialogs(ModuleOf(l));
    std::string why;
    for (const DialogId& dialog : kDialogs) {
      for (HWND control : Children(dialogs.Get(dialog.id))) {
        int id = GetDlgCtrlID(control);
        std::wstring text = AsShown(dialog.id, id, 0, TextOf(control));
        EXPECT_TRUE(ShowsCompletely(control, text, fontFor(dialog.id, id), why))
            << kLanguages[l].name << " " << dialog.name << " control " << id << " " << why;
      }
    }
    for (const RuntimeText& runtime : kRuntimeTexts) {
      HWND control = GetDlgItem(dialogs.Get(runtime.dialog), runtime.control);
      std::wstring text = AsShown(runtime.dialog, runtime.control, runtime.text, LoadText(ModuleOf(l), runtime.text));
      EXPECT_TRUE(ShowsCompletely(control, text, fontFor(runtime.dialog, runtime.control), why))
          << kLanguages[l].name << " text " << runtime.text << " in control " << runtime.control << " " << why;
    }
  }
}

}  // namespace
