// The texts of the four language modules: every number the program uses is
// present, the placeholders that the program replaces are exactly where it
// expects them, and the texts the program interprets have the right form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>

#include "resources/textids.h"
#include "tests/resources/language_modules.h"

using namespace langtest;

namespace {

struct TextId {
  int id;
  const char* name;
};

#define QUENDAL_TEXT_ENTRY(name) {name, #name},
const TextId kTextIds[] = {QUENDAL_TEXT_IDS(QUENDAL_TEXT_ENTRY)};
#undef QUENDAL_TEXT_ENTRY

// What the program replaces or formats in each text; every other text must
// hold none of these. "Quendal" is the maker's word that the program swaps
// for the product name in the two titles.
const std::map<int, std::multiset<std::wstring>> kPlaceholders = {
    {IDS_SETUP_TITLE, {L"Quendal"}},
    {IDS_UNINSTALL_TITLE, {L"Quendal"}},
    {IDS_ADV_TITLE, {L"$PROG"}},
    {IDS_ADV_SUBTITLE, {L"$PROG"}},
    {IDS_FINISH_SUBTITLE, {L"$PROG"}},
    {IDS_MIGRATE_QUESTION, {L"%s"}},
    {IDS_OVERWRITE_QUESTION, {L"%s"}},
    {IDS_EXTRACT_FAILED_QUESTION, {L"$FILE", L"$PROGRAM"}},
    {IDS_REMOVE_QUESTION, {L"$PROGRAM"}},
    {IDS_INSTALL_DONE, {L"$PROGRAM"}},
    {IDS_UNINSTALL_SHORTCUT, {L"$PROGRAM"}},
    {IDS_REMOVE_ALL_WARNING, {L"$PROGRAM", L"$DIR"}},
    {IDS_DELETE_DATA_WARNING, {L"$PROGRAM", L"$DIR"}},
    {IDS_DIR_SPACE_REQUIRED, {L"$SIZE"}},
    {IDS_DIR_SPACE_AVAILABLE, {L"$DRIVE", L"$SIZE"}},
    {IDS_DIR_NO_DRIVE, {L"$DRIVE"}},
    {IDS_DIR_CANNOT_CREATE, {L"$DIR"}},
    {IDS_DIR_CANNOT_WRITE, {L"$DIR"}},
    {IDS_DIR_NO_ROOM, {L"$DRIVE"}},
    {IDS_REMOVAL_REFUSED_PATH, {L"$DIR"}},
    {IDS_REMOVAL_REFUSED_MARK, {L"$DIR"}},
    {IDS_REMOVAL_REFUSED_SYSTEM, {L"$DIR"}},
    {IDS_REMOVAL_REFUSED_GROUP, {L"$DIR"}},
    {IDS_REMOVAL_KEPT_CHANGED, {L"$DIR", L"$FILES"}},
    {IDS_PRODUCT_BUSY, {L"$PROGRAM"}},
    {IDS_FINISH_START, {L"$PROGRAM"}},
    {IDS_COPY_DETAIL_FILE, {L"$FILE"}},
    {IDS_COPY_DETAIL_KEY, {L"$FILE"}},
    {IDS_FEEDBACK_MAIL_SUBJECT, {L"$PROGRAM", L"$VERSION"}},
    {IDS_CHECK_ARCHIVE_MISSING, {L"$FILE"}},
    {IDS_CHECK_ARCHIVE_DAMAGED, {L"$FILE", L"$ENTRY"}},
    {IDS_CHECK_ARCHIVE_UNSUPPORTED, {L"$FILE", L"$ENTRY"}},
    {IDS_CHECK_ARCHIVE_OVERSIZED, {L"$FILE", L"$ENTRY"}},
    {IDS_CHECK_NO_SPACE, {L"$NEEDED", L"$FREE", L"$DIR"}},
    {IDS_CHECK_NO_FOLDER, {L"$DIR"}},
    {IDS_CHECK_NO_JOURNAL, {L"$DIR"}},
    {IDS_COPY_UNDONE, {L"$PROGRAM"}},
    {IDS_FILE_IN_USE_QUESTION, {L"$FILE", L"$HOLDER"}},
    {IDS_FILE_IN_USE_HOLDER, {L"$PROGRAM"}},
    {IDS_REMOVAL_RESTART_NEEDED, {L"$FILES"}},
    {IDS_REMOVAL_DONE_SUBTITLE, {L"$PROGRAM"}},
    {IDS_DIR_REFUSED, {L"$DIR"}},
};

// Placeholder tokens in a text. A "$" or "%" that starts no known token is
// reported as a stray one, so that a mistyped placeholder cannot pass.
std::multiset<std::wstring> Placeholders(const std::wstring& text) {
  static const wchar_t* const kTokens[] = {L"$PROGRAM", L"$PROG", L"$FILES", L"$FILE", L"$ENTRY", L"$NEEDED", L"$FREE", L"$HOLDER", L"$VERSION", L"$DIR", L"$DRIVE", L"$SIZE", L"$(PATH)", L"%s", L"Quendal"};
  std::multiset<std::wstring> found;
  for (size_t at = 0; at < text.size();) {
    const wchar_t* match = nullptr;
    for (const wchar_t* token : kTokens) {
      if (text.compare(at, wcslen(token), token) == 0) {
        match = token;
        break;
      }
    }
    if (match) {
      found.insert(match);
      at += wcslen(match);
      continue;
    }
    if (text[at] == L'$' || text[at] == L'%') found.insert(std::wstring(L"stray ") + text[at]);
    ++at;
  }
  return found;
}

std::wstring Describe(const std::multiset<std::wstring>& tokens) {
  std::wstring out;
  for (const std::wstring& token : tokens) out += (out.empty() ? L"" : L", ") + token;
  return out.empty() ? L"(none)" : out;
}

std::vector<std::wstring> Fields(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> fields(1);
  for (wchar_t c : text) {
    if (c == separator)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

class LanguageModuleTexts : public ::testing::Test {
 protected:
  static HMODULE ModuleOf(size_t language) { return Modules(true)[language]->get(); }
  static std::wstring Text(size_t language, int id) { return LoadText(ModuleOf(language), id); }
};

TEST_F(LanguageModuleTexts, EveryModuleLoadsAsDataFile) {
  for (size_t l = 0; l < std::size(kLanguages); ++l)
    EXPECT_NE(ModuleOf(l), nullptr) << Narrow(ModulePath(kLanguages[l].file)) << " error " << GetLastError();
}

TEST_F(LanguageModuleTexts, EveryTextExistsAndFitsTheProgramsBuffer) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    ASSERT_NE(ModuleOf(l), nullptr);
    for (const TextId& text : kTextIds) {
      std::wstring value = Text(l, text.id);
      EXPECT_FALSE(value.empty()) << kLanguages[l].name << " lacks " << text.name << " (" << text.id << ")";
      EXPECT_LE(value.size(), 1023u) << kLanguages[l].name << " " << text.name;
    }
  }
}

TEST_F(LanguageModuleTexts, PlaceholdersAreExactlyThoseTheProgramReplaces) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    ASSERT_NE(ModuleOf(l), nullptr);
    for (const TextId& text : kTextIds) {
      auto expected = kPlaceholders.count(text.id) ? kPlaceholders.at(text.id) : std::multiset<std::wstring>{};
      EXPECT_EQ(Describe(Placeholders(Text(l, text.id))), Describe(expected))
          << kLanguages[l].name << " " << text.name << ": " << Narrow(Text(l, text.id));
    }
  }
}

TEST_F(LanguageModuleTexts, ListFieldsMatchEnglish) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    for (const TextId& text : kTextIds) {
      EXPECT_EQ(Fields(Text(l, text.id), L'|').size(), Fields(Text(kEnglish, text.id), L'|').size())
          << kLanguages[l].name << " " << text.name;
    }
    std::vector<std::wstring> usage = Fields(Text(l, IDS_USAGE_LIST), L'|');
    EXPECT_EQ(usage.size(), 3u) << kLanguages[l].name;
    for (const std::wstring& entry : usage) EXPECT_FALSE(entry.empty()) << kLanguages[l].name;
    EXPECT_FALSE(Fields(Text(l, IDS_FEEDBACK_MAIL_TITLE), L'|')[0].empty()) << kLanguages[l].name;
  }
}

TEST_F(LanguageModuleTexts, TranslationsDifferFromEnglish) {
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    if (l == kEnglish) continue;
    for (const TextId& text : kTextIds) {
      EXPECT_NE(Text(l, text.id), Text(kEnglish, text.id)) << kLanguages[l].name << " " << text.name << " is English";
    }
  }
}

// Texts that the program reads as values rather than showing them.
TEST_F(LanguageModuleTexts, InterpretedTextsHaveTheirForm) {
  const wchar_t* const kAgreementNumbers[] = {nullptr, L"49", L"12", nullptr};
  std::set<std::wstring> suffixes;
  for (size_t l = 0; l < std::size(kLanguages); ++l) {
    const char* name = kLanguages[l].name;

    // A language variant of a key is the key followed by the suffix; only
    // keys with a "." are variants.
    std::wstring suffix = Text(l, IDS_LANGUAGE_SUFFIX);
    EXPECT_TRUE(suffix.size() >= 2 && suffix[0] == L'.') << name << ": " << Narrow(suffix);
    EXPECT_EQ(suffix.find_first_of(L" \t=|;_"), std::wstring::npos) << name;
    suffixes.insert(suffix);

    // 49 selects the German agreement, 12 the French one, anything else English.
    std::wstring number = Text(l, IDS_LICENSE_NUMBER);
    wchar_t* end = nullptr;
    long value = wcstol(number.c_str(), &end, 10);
    EXPECT_TRUE(!number.empty() && *end == 0) << name << ": " << Narrow(number);
    if (kAgreementNumbers[l])
      EXPECT_EQ(number, kAgreementNumbers[l]) << name;
    else
      EXPECT_TRUE(value != 49 && value != 12) << name << ": " << value;

    // The product title is appended directly.
    std::wstring typeTitle = Text(l, IDS_TYPE_TITLE);
    EXPECT_EQ(typeTitle.back(), L' ') << name;

    // The removal shortcut's name becomes a file name and a field of a
    // ";"- and "|"-separated shortcut entry.
    std::wstring shortcut = Text(l, IDS_UNINSTALL_SHORTCUT);
    ReplaceAll(shortcut, L"$PROGRAM", L"Vex");
    EXPECT_EQ(shortcut.find_first_of(L"\\/:*?\"<>|;"), std::wstring::npos) << name << ": " << Narrow(shortcut);
    EXPECT_TRUE(shortcut.front() != L' ' && shortcut.back() != L' ' && shortcut.back() != L'.') << name;

    // Two texts that the program joins must not run words together.
    for (auto pair : {std::pair{IDS_REMOVE_ALL_WARNING, IDS_REMOVE_ALL_QUESTION},
                      std::pair{IDS_DELETE_DATA_WARNING, IDS_DELETE_DATA_QUESTION}}) {
      std::wstring first = Text(l, pair.first), second = Text(l, pair.second);
      EXPECT_TRUE(iswspace(first.back()) || iswspace(second.front())) << name << " " << pair.first;
    }

    // The two format texts take exactly one text argument and no other
    // conversion.
    for (int format : {IDS_MIGRATE_QUESTION, IDS_OVERWRITE_QUESTION}) {
      std::wstring text = Text(l, format);
      EXPECT_EQ(std::count(text.begin(), text.end(), L'%'), 1) << name << " " << format;
    }
  }
  EXPECT_EQ(suffixes.size(), std::size(kLanguages));
}

}  // namespace
