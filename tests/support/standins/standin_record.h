// Shared by the stand-ins of outside components: where they keep their records and
// controls, and how they write and read them.
//
// Every stand-in works in one folder: the value of the environment variable
// QUENDAL_STANDIN_DIR when it is set and not empty, else the folder of its own module
// (the .exe, or the .dll for the hook module). In that folder it appends one line per
// event to "<name>-record.txt" and reads its answers from "<name>-control.txt".
//
// Record lines end in "\n" and hold tab-separated fields "key=value"; every line is
// written by one append, so lines of several processes or threads never interleave.
// Control lines are "key=value"; blank lines and lines starting with "#" are ignored,
// keys are compared without regard to letter case, and the last match wins.
#ifndef QUENDAL_STANDIN_RECORD_H
#define QUENDAL_STANDIN_RECORD_H

#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace standin
{

inline std::string ModuleFolder(HMODULE module)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return ".";
    std::string s(path, n);
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

inline std::string Folder(HMODULE module)
{
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("QUENDAL_STANDIN_DIR", value, sizeof value);
    if (n > 0 && n < sizeof value)
        return std::string(value, n);
    return ModuleFolder(module);
}

inline void Append(HMODULE module, const char* name, const std::string& line)
{
    std::string path = Folder(module) + "\\" + name + "-record.txt";
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

// Returns the value of the last line whose key equals one of keys (tried in order, the
// first key that matches anywhere wins), or fallback.
inline std::string Control(HMODULE module, const char* name, const std::vector<std::string>& keys,
                           const std::string& fallback)
{
    std::string path = Folder(module) + "\\" + name + "-control.txt";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fallback;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);

    std::vector<std::pair<std::string, std::string>> entries;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        size_t eq = line.find('=', first);
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(first, eq - first);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        size_t v = line.find_first_not_of(" \t", eq + 1);
        entries.emplace_back(key, v == std::string::npos ? std::string() : line.substr(v));
    }
    for (const std::string& key : keys)
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (lstrcmpiA(it->first.c_str(), key.c_str()) == 0)
                return it->second;
    }
    return fallback;
}

// The command line after the program name, with the blanks in front removed and
// everything else exactly as the caller passed it (quotes included).
inline std::string Arguments()
{
    const char* p = GetCommandLineA();
    if (*p == '"')
    {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    }
    else
    {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// The first blank-separated word of the arguments, without quotes.
inline std::string FirstArgument()
{
    std::string args = Arguments();
    if (!args.empty() && args[0] == '"')
    {
        size_t end = args.find('"', 1);
        return args.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return args.substr(0, args.find_first_of(" \t"));
}

inline std::string CurrentFolder()
{
    char path[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof path, path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

inline std::string ConsoleTitle()
{
    char title[1024];
    DWORD n = GetConsoleTitleA(title, sizeof title);
    return n > 0 && n < sizeof title ? std::string(title, n) : std::string();
}

// The record line of a program start: its arguments, working folder and, for console
// programs, the console title the caller gave it.
inline std::string StartLine(bool console)
{
    std::string line = "args=" + Arguments() + "\tcwd=" + CurrentFolder();
    if (console)
        line += "\ttitle=" + ConsoleTitle();
    return line;
}

} // namespace standin

#endif
