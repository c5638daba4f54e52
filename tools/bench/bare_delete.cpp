// The floor for a removal: deletes a folder and everything below it.
//
//   bare_delete <folder>
#include <windows.h>

#include <stdio.h>

#include <string>

namespace {

// Works depth first: each subfolder is emptied and removed by its own call before the parent goes,
// since RemoveDirectoryW takes only an empty directory.
void DeleteTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &found));
        // Closed before the removal, because an open search handle can keep the directory from
        // going away.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bare_delete folder\n");
        return 2;
    }
    DeleteTree(argv[1]);
    // Single deletions report nothing; the exit code rests on whether the path can still be found.
    return GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES ? 0 : 1;
}
