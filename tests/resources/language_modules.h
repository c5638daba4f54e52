// Shared helpers of the language module tests: where the modules are, which
// languages exist, and owners for module handles. Only raw Win32 is used, so
// these tests do not depend on the program's own libraries.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace langtest {

struct Language {
  const wchar_t* file;
  const char* name;
  WORD langid;
};

inline const Language kLanguages[] = {
    {L"setupenglish.dll", "English", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)},
    {L"setupgerman.dll", "German", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)},
    {L"setupfrench.dll", "French", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)},
    {L"setuphungarian.dll", "Hungarian", MAKELANGID(LANG_HUNGARIAN, SUBLANG_DEFAULT)},
};
inline constexpr size_t kEnglish = 0;

// The build passes the module folder relative to this test program's folder,
// so the tree can be moved or run from another drive letter.
inline std::wstring ModulePath(const wchar_t* file) {
  wchar_t self[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  path.erase(path.find_last_of(L"\\/") + 1);
  for (const char* p = QUENDAL_LANGUAGE_MODULE_DIR; *p; ++p) path += *p == '/' ? L'\\' : wchar_t(*p);
  return path + L"\\" + file;
}

class Module {
 public:
  Module(const wchar_t* file, DWORD flags) : handle_(LoadLibraryExW(ModulePath(file).c_str(), nullptr, flags)) {}
  ~Module() {
    if (handle_) FreeLibrary(handle_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  HMODULE get() const { return handle_; }

 private:
  HMODULE handle_;
};

// All four modules, loaded once per test program. With `asData` the modules
// are mapped as data files; otherwise they are loaded as libraries, the way
// the program binds them.
inline const std::vector<std::unique_ptr<Module>>& Modules(bool asData) {
  static std::vector<std::unique_ptr<Module>> data, images;
  auto& list = asData ? data : images;
  if (list.empty()) {
    for (const Language& language : kLanguages)
      list.push_back(std::make_unique<Module>(language.file, asData ? LOAD_LIBRARY_AS_DATAFILE : 0));
  }
  return list;
}

// The text with number `id`, or an empty text when the module lacks it.
inline std::wstring LoadText(HMODULE module, int id) {
  wchar_t buffer[2048];
  int length = LoadStringW(module, id, buffer, ARRAYSIZE(buffer));
  return std::wstring(buffer, length > 0 ? length : 0);
}

inline std::string Narrow(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

inline void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace langtest
