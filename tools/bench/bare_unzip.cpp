// The floor for an installation: reads a ZIP archive once, front to back, and writes every
// entry below a folder, making each folder when it first appears. Nothing else.
//
//   bare_unzip <archive> <folder>
#include <windows.h>
#include <zip.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Takes the entries in index order, turns each name into a backslash path below the root, has
// MakeFolders create the parents, then copies the data through one reused buffer. The string made
// carries the last folder created from entry to entry, so neighbours in one folder cost no further
// system calls.
void MakeFolders(const std::string& path, size_t from, std::string& made)
{
    for (size_t i = from; i < path.size(); ++i) {
        if (path[i] != '\\') continue;
        std::string folder = path.substr(0, i);
        // The backslash test keeps the match to whole names: with made at out\ab, folder out\a
        // matches as text but is followed by b, so it is still created.
        if (made.compare(0, folder.size(), folder) == 0 &&
            (made.size() == folder.size() || made[folder.size()] == '\\'))
            continue;
        CreateDirectoryA(folder.c_str(), NULL);
        made = folder;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: bare_unzip archive folder\n");
        return 2;
    }
    int error = 0;
    zip_t* archive = zip_open(argv[1], ZIP_RDONLY, &error);
    if (!archive) {
        fprintf(stderr, "bare_unzip: cannot open %s\n", argv[1]);
        return 1;
    }
    std::string root = argv[2];
    CreateDirectoryA(root.c_str(), NULL);
    std::string made = root;
    std::vector<char> buffer(256 * 1024);
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, (zip_uint64_t)i, 0);
        if (!name || !*name) continue;
        std::string path = root + "\\" + name;
        for (char& c : path)
            if (c == '/') c = '\\';
        // A folder entry ends in a separator, so MakeFolders creates its last part too; a file's
        // own name has none after it and is left alone.
        if (path.back() == '\\') {
            MakeFolders(path, root.size() + 1, made);
            continue;
        }
        MakeFolders(path, root.size() + 1, made);
        zip_file_t* source = zip_fopen_index(archive, (zip_uint64_t)i, 0);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (!source || file == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "bare_unzip: cannot extract %s\n", name);
            return 1;
        }
        zip_int64_t n;
        DWORD done;
        // A read returns at most the buffer's 262144 bytes, so the cast to DWORD loses nothing.
        while ((n = zip_fread(source, buffer.data(), buffer.size())) > 0)
            WriteFile(file, buffer.data(), (DWORD)n, &done, NULL);
        CloseHandle(file);
        zip_fclose(source);
    }
    zip_discard(archive);
    return 0;
}
