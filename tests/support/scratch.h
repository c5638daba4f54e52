// Scratch folders of the in-process tests: each test works in a new folder of its own below
// the temporary folder, which is also its current directory, so that the assert.log the
// assertion handler writes there belongs to that test alone.
#pragma once

#include <windows.h>

#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "runtime/quendal.h"

namespace scratch {

// A text value under HKEY_LOCAL_MACHINE\key (name NULL: the key's default), or "<missing>".
inline std::string RegText(const std::string& key, const char* name)
{
    char data[4096] = {};
    DWORD size = sizeof(data) - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, NULL, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

// The whole file in bytes; FALSE, with bytes empty, when it cannot be opened.
inline bool ReadWhole(const std::string& path, std::string* bytes)
{
    bytes->clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes->append(chunk, n);
    fclose(f);
    return true;
}

// The whole file in bytes; empty when it cannot be opened.
inline std::string ReadFile(const std::string& path)
{
    std::string bytes;
    ReadWhole(path, &bytes);
    return bytes;
}

// Makes the file hold exactly bytes; FALSE when it cannot be opened.
inline bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return true;
}

// The path of a fixture file kept in the tree under tests/data (the test command passes that
// folder as QUENDAL_TEST_DATA, a Linux path that Wine reaches through drive Z:).
inline std::string FixturePath(const std::string& name)
{
    char dir[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA("QUENDAL_TEST_DATA", dir, sizeof(dir));
    std::string path = n > 0 && n < sizeof(dir) ? dir : "";
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    path += "\\" + name;
    for (char& ch : path)
        if (ch == '/') ch = '\\';
    return path;
}

// Removes dir with everything in it, read-only files too. A link is removed itself, where
// Wine can, and never followed, so that nothing outside dir is removed.
inline void RemoveTree(const std::string& dir)
{
    WIN32_FIND_DATAA found;
    HANDLE hfind = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (hfind != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = dir + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
                continue;
            }
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(hfind, &found));
        FindClose(hfind);
    }
    RemoveDirectoryA(dir.c_str());
}

// Makes a new folder below the temporary folder, named prefix, the process id and a number
// that no earlier folder of that name has; its path, or empty when none could be made.
inline std::string MakeFolder(const char* prefix)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    static int counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string dir = std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "_" +
                          std::to_string(++counter);
        if (CreateDirectoryA(dir.c_str(), NULL)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return "";
}

// A fixture whose tests each run in a new scratch folder as the current directory, with
// failed assertions written to assert.log rather than shown. TearDown returns to the earlier
// current directory and removes the folder.
class SCRATCHTEST : public ::testing::Test {
protected:
    explicit SCRATCHTEST(const char* prefix) : FolderPrefix(prefix) {}

    void SetUp() override
    {
        gNoAssert = TRUE;
        GetCurrentDirectoryA(sizeof(OldDir), OldDir);
        Dir = MakeFolder(FolderPrefix);
        ASSERT_FALSE(Dir.empty()) << "no scratch folder for " << FolderPrefix;
        ASSERT_TRUE(SetCurrentDirectoryA(Dir.c_str())) << Dir;
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(OldDir);
        if (!Dir.empty()) RemoveTree(Dir);
    }

    std::string Path(const std::string& relative) const { return Dir + "\\" + relative; }
    void Write(const std::string& relative, const std::string& bytes) const
    {
        ASSERT_TRUE(WriteFile(Path(relative), bytes)) << relative;
    }
    // What the assertion handler has recorded in the folder so far in this test.
    std::string AssertLog() const { return ReadFile(Path("assert.log")); }
    static bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    const char* const FolderPrefix;
    std::string Dir;
    char OldDir[MAX_PATH] = "";
};

}  // namespace scratch
