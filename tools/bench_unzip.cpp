// Extraction speed of the archive reader against a plain one-pass extraction with libzip, on
// two archives made at run time: many small files, and a few large ones. Prints files per
// second, MB per second and the ratio of the two ways (reader / one-pass).
#include <windows.h>
#include <zip.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "runtime/quendal.h"
#include "services/unzipper.h"

namespace {

// Seconds, not milliseconds: Measure divides file counts and megabytes by these values to get
// rates.
double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// Works from the leaves up, because a directory must be empty to be removed. A directory that does
// not exist is no problem, so callers use this to clear leftovers without asking first.
void RemoveTree(const std::string& dir)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Following these two entries would lead back to the same directory or up into its
            // parent.
            if (name == "." || name == "..") continue;
            std::string path = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

// Text-like bytes that deflate to about half their size.
std::vector<char> MakeData(size_t size, unsigned seed)
{
    std::vector<char> data(size);
    for (size_t i = 0; i < size; ++i) {
        // The unsigned arithmetic wraps round, so a seed gives the same bytes in every run. The
        // choice below uses the bits from 16 up, since the low bits of such a generator repeat
        // after short periods.
        seed = seed * 1103515245u + 12345u;
        data[i] = "etaoinshrdlu \r\ncmfwyp"[(seed >> 16) % 20];
    }
    return data;
}

bool MakeArchive(const std::string& path, int files, size_t filesize, const std::vector<char>& data)
{
    int error = 0;
    DeleteFileA(path.c_str());
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) return false;
    // The files are overlapping windows of data, spread over its whole length. For 5,000 files of
    // 8,192 bytes from 4,194,304 bytes the step is 837, and the last window ends at 4,192,355. The
    // data must be at least filesize long, or the unsigned difference wraps.
    size_t step = files > 1 ? (data.size() - filesize) / (size_t)(files - 1) : 0;
    for (int i = 0; i < files; ++i) {
        char name[64];
        snprintf(name, sizeof name, "dir%02d/file%05d.dat", i % 50, i);
        // The source only points into data, and libzip reads it when the archive is closed, so
        // data must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(za, data.data() + step * (size_t)i, filesize, 0);
        zip_int64_t index = zip_file_add(za, name, source, 0);
        if (index < 0) return false;
        zip_set_file_compression(za, (zip_uint64_t)index, ZIP_CM_DEFLATE, 1);
    }
    // Compressing and writing happen here, so an error in either shows up only in this result.
    return zip_close(za) == 0;
}

int ExtractWithReader(const std::string& archive, const std::string& target)
{
    UNZIPPER reader(archive.c_str(), "", "");
    STRING name;
    int files = 0;
    STRING dir(target.c_str());
    // An empty name ends the listing. Each name goes back to the reader for its extraction, so
    // finding the entry by name is part of what is measured.
    for (reader.GetFirst(name); name.NotEmpty(); reader.GetNext(name))
        files += reader.Extract(name, dir);
    return files;
}

int ExtractOnePass(const std::string& archive, const std::string& target)
{
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!za) return 0;
    std::vector<char> buffer(256 * 1024);
    int files = 0;
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(za, (zip_uint64_t)i, 0);
        std::string path = target + "\\" + name;
        for (char& c : path)
            if (c == '/') c = '\\';
        // Opens by index in archive order, so this way needs no search for names.
        zip_file_t* zf = zip_fopen_index(za, (zip_uint64_t)i, 0);
        if (!zf) continue;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        // Directories are made only after a file could not be created, so in the usual case a file
        // costs one call. The loop makes every level from target downwards; levels that exist
        // already just fail.
        if (file == INVALID_HANDLE_VALUE) {
            for (size_t k = target.size(); k < path.size(); ++k)
                if (path[k] == '\\') CreateDirectoryA(path.substr(0, k).c_str(), NULL);
            file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        }
        bool ok = file != INVALID_HANDLE_VALUE;
        zip_int64_t n;
        while (ok && (n = zip_fread(zf, buffer.data(), buffer.size())) > 0) {
            DWORD done;
            // A short write, such as on a full disk, counts as a failure and ends this file.
            ok = WriteFile(file, buffer.data(), (DWORD)n, &done, NULL) && done == (DWORD)n;
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        zip_fclose(zf);
        files += ok ? 1 : 0;
    }
    // Nothing was changed, so the archive is dropped without writing.
    zip_discard(za);
    return files;
}

void Measure(const char* title, const std::string& archive, const std::string& root, int files, double megabytes)
{
    const int rounds = 3;
    double best[2] = {1e30, 1e30};
    int done[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        // The two ways take turns within each round, so a slow spell of the machine is less likely
        // to hit only one of them. Clearing the target happens outside the timed span.
        for (int way = 0; way < 2; ++way) {
            std::string target = root + (way == 0 ? "\\out_reader" : "\\out_onepass");
            RemoveTree(target);
            CreateDirectoryA(target.c_str(), NULL);
            double start = Now();
            done[way] = way == 0 ? ExtractWithReader(archive, target) : ExtractOnePass(archive, target);
            double seconds = Now() - start;
            if (seconds < best[way]) best[way] = seconds;
            RemoveTree(target);
        }
    }
    printf("%s: %d files, %.1f MB (best of %d)\n", title, files, megabytes, rounds);
    const char* names[2] = {"UNZIPPER", "one-pass"};
    for (int way = 0; way < 2; ++way)
        printf("  %-9s %7.3f s  %9.0f files/s  %7.1f MB/s  (%d files extracted)\n", names[way], best[way],
               files / best[way], megabytes / best[way], done[way]);
    // The times are divided the other way round to give a ratio of speeds: 2 s for the reader and
    // 1 s for one pass print 0.500, and values above 1 mean that the reader is faster.
    printf("  ratio UNZIPPER / one-pass: %.3f\n", best[1] / best[0]);
}

}  // namespace

int main()
{
    gNoAssert = TRUE;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string root = std::string(temp) + "qbench_unzip";
    RemoveTree(root);
    CreateDirectoryA(root.c_str(), NULL);

    const int smallfiles = 5000, largefiles = 20;
    const size_t smallsize = 8 * 1024, largesize = 10 * 1024 * 1024;
    std::string small = root + "\\small.fil", large = root + "\\large.fil";
    {
        // The block frees the data before anything is measured; MakeArchive has closed the archive
        // by then.
        std::vector<char> data = MakeData(4 * 1024 * 1024, 1);
        if (!MakeArchive(small, smallfiles, smallsize, data)) return printf("cannot make %s\n", small.c_str()), 1;
    }
    {
        // The extra 20 MB let the twenty 10 MB files start about 1.1 MB apart instead of all being
        // the same.
        std::vector<char> data = MakeData(largesize + 20 * 1024 * 1024, 2);
        if (!MakeArchive(large, largefiles, largesize, data)) return printf("cannot make %s\n", large.c_str()), 1;
    }
    Measure("small files", small, root, smallfiles, smallfiles * (double)smallsize / 1e6);
    Measure("large files", large, root, largefiles, largefiles * (double)largesize / 1e6);
    RemoveTree(root);
    return 0;
}
