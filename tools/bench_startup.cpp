// Start-up of setup.exe to its wizard on the sample distribution whose setup.cfg holds 0,
// 100, 1,000 and 10,000 extra keys: the time from starting the program until the wizard
// frame is visible, the best of seven runs each (other work on the machine makes single
// runs vary by a factor of two). Needs the built sample distribution.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "uidriver.h"

namespace {

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// Copies only the files directly in the folder. False means that the source could not be listed; a
// single file that fails to copy is not reported. Existing files in the target are overwritten.
bool CopyFolder(const std::string& from, const std::string& to) {
    CreateDirectoryA(to.c_str(), NULL);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        CopyFileA((from + "\\" + found.cFileName).c_str(), (to + "\\" + found.cFileName).c_str(), FALSE);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return true;
}

void AppendKeys(const std::string& config, int extra) {
    FILE* f = fopen(config.c_str(), "ab");
    if (!f) return;
    // Ends a last line that has no line end of its own; otherwise the first extra key would be
    // glued to it.
    fputs("\r\n", f);
    for (int i = 0; i < extra; i++) {
        // As i = 8 writes ExtraKey00007.de and i = 9 writes ExtraKey00007_0, both belong to the
        // plain key written for i = 7.
        int kind = i % 10;
        if (kind == 8)
            fprintf(f, "ExtraKey%05d.de=Wert %d\r\n", i - 1, i);
        else if (kind == 9)
            fprintf(f, "ExtraKey%05d_0=, continued %d\r\n", i - 2, i);
        else
            fprintf(f, "ExtraKey%05d=value %d of a key a maker added\r\n", i, i);
    }
    fclose(f);
}

// Removes a folder without subfolders, as CopyFolder makes it; RemoveDirectoryA fails on a folder
// that is not empty.
void RemoveFolder(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((dir + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

}  // namespace

int main() {
    const std::string dist = uidriver::WindowsPath(QUENDAL_SAMPLE_DIST);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    printf("setup.exe from start to the visible wizard, sample distribution plus extra keys\n");
    const int counts[] = {0, 100, 1000, 10000};
    double none = 0;
    for (int count : counts) {
        // Each count gets its own fresh copy, so the appended keys do not add up from one count to
        // the next.
        std::string dir = std::string(temp) + "qbench_startup_" + std::to_string(count);
        if (!CopyFolder(dist, dir)) {
            printf("no sample distribution in %s\n", dist.c_str());
            return 1;
        }
        AppendKeys(dir + "\\setup.cfg", count);
        double best = 1e30;
        for (int run = 0; run < 7; run++) {
            uidriver::UIPROCESS process;
            // Taken before Start, so creating the process is part of the measured time.
            double start = Now();
            if (!process.Start(dir + "\\setup.exe", "", dir)) break;
            HWND wizard = process.WaitWizard(120000);
            // Read before Kill, so ending the program is not measured.
            double took = Now() - start;
            process.Kill();
            if (!wizard) {
                printf("  %6d extra keys: no wizard\n", count);
                break;
            }
            if (took < best) best = took;
        }
        // Zero is the first count, so the base is known before any other line prints its
        // difference.
        if (count == 0) none = best;
        printf("  %6d extra keys: %8.1f ms (%+.1f ms over none)\n", count, best, best - none);
        // Shows each result at once even when the output goes to a file or pipe, as one count can
        // take long.
        fflush(stdout);
        RemoveFolder(dir);
    }
    return 0;
}
