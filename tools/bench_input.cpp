// Costs of reading a product's description and agreement: the start-up work on setup.cfg
// (loading, language variants and continuations, the lookups of every key the installation
// reads, the advertisement description) for 0, 100, 1,000 and 10,000 extra keys, and the
// loading of 0.1, 1 and 4 MB agreements with "$PROGRAM" replaced by a short and by a long
// product name. Prints milliseconds (the best of several runs) and the ratios of the steps.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "base/hash.h"
#include "runtime/quendal.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"

namespace {

// The performance counter has an arbitrary zero point, so only the difference of two calls means
// anything. With 10,000,000 ticks per second, 25,000 ticks come out as 2.5 ms.
double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// Binary mode keeps the "\r\n" of the texts as they are. A file that cannot be opened is skipped
// without a message.
void Write(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

const char kSampleConfig[] =
    "AppName=Quillfern\r\nAppVersion=1.2\r\nIniKey=QuillfernSample\r\nStartmenuName=Quillfern Notes\r\n"
    "InstallPath=Quillfern Notes\r\nWelcomeMsg=This wizard installs Quillfern.\r\n"
    "WelcomeMsg.de=Dieser Assistent installiert Quillfern.\r\nFinishMsg=Quillfern is ready.\r\n"
    "Advertise=advert.cfg\r\nProtectedFiles=quillfern.ini|notes/*.qfn\r\n"
    "StartmenuOpts=Quillfern;*quillfern.exe;;quillfern.exe:0|Quillfern Manual;manual.txt\r\n"
    "DesktopIcon=2\r\nStartmenuUninstall=1\r\n";

// Extra keys as makers write them: most plain, some with a language variant, some continued.
std::string Config(int extra) {
    std::string text = kSampleConfig;
    char line[160];
    for (int i = 0; i < extra; i++) {
        // Kinds 0 to 7 are plain keys; 8 and 9 both refer back to the key of kind 7. So i = 17
        // writes ExtraKey00017, i = 18 its variant ExtraKey00017.de and i = 19 its continuation
        // ExtraKey00017_0.
        int kind = i % 10;
        if (kind == 8)
            snprintf(line, sizeof line, "ExtraKey%05d.de=Wert %d mit C:\\\\Programme\\\\Quillfern\r\n", i - 1, i);
        else if (kind == 9)
            snprintf(line, sizeof line, "ExtraKey%05d_0=, continued %d\r\n", i - 2, i);
        else
            snprintf(line, sizeof line, "ExtraKey%05d=value %d of a key a maker added\r\n", i, i);
        text += line;
    }
    return text;
}

// Both files are written once, before the clock starts, so only reading and resolving them is
// timed.
double Startup(int extra) {
    Write("setup.cfg", Config(extra));
    Write("advert.cfg", "Url=https://www.quendal.example/\r\nTeaser1=Notes\r\nTeaser2=$PROG\r\nProduct=Quillfern\r\n");
    double best = 1e30;
    for (int run = 0; run < 5; run++) {
        double start = Now();
        gSetupConfig.Load("setup.cfg");
        SETUP::ResolveConfigKeys(gSetupConfig, STRING(".de"));
        // The number of lookups depends on the table of known keys, not on extra; extra keys can
        // only make a single lookup dearer.
        for (int i = 0; i < gSetupKeyCount; i++) SETUP::ConfigValue(gSetupKeys[i].Name);
        // A new table for each run. It is destroyed after the time has been taken, so freeing it
        // does not count.
        HASH advert;
        // The name of the second file comes from the first one (Advertise=advert.cfg in the
        // sample), so setup.cfg must be loaded before this line.
        advert.Load(SETUP::ConfigValue("Advertise").Printable());
        SETUP::ResolveConfigKeys(advert, STRING(".de"));
        double took = Now() - start;
        if (took < best) best = took;
    }
    return best;
}

double Agreement(size_t bytes, const STRING& program) {
    std::string text;
    char line[128];
    for (int i = 0; text.size() < bytes; i++) {
        snprintf(line, sizeof line, i % 8 ? "Line %d of the agreement, plain text to read.\r\n"
                                          : "Line %d: $PROGRAM may be used as licensed.\r\n", i);
        text += line;
    }
    // The loop overshoots by up to a line; cutting gives exactly the wanted size, even if the text
    // then ends in the middle of a line.
    text.resize(bytes);
    Write("LICENSE.TXT", text);
    double best = 1e30;
    for (int run = 0; run < 7; run++) {
        double start = Now();
        STRING loaded = SETUP::LicenseText(0, program);
        double took = Now() - start;
        if (took < best) best = took;
        // Tested after the time is taken; without the message a failed load would pass for a very
        // fast one.
        if (loaded.IsEmpty()) printf("agreement not loaded\n");
    }
    return best;
}

}  // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The process id in the name keeps two runs at the same time out of each other's files.
    std::string dir = std::string(temp) + "qbench_input_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), NULL);
    // Everything below names its files without a path, so the current directory decides where they
    // go.
    SetCurrentDirectoryA(dir.c_str());
    gNoAssert = TRUE;

    printf("start-up on setup.cfg (load, variants and continuations, every key, advertisement)\n");
    const int counts[] = {0, 100, 1000, 10000};
    double times[4];
    for (int i = 0; i < 4; i++) {
        times[i] = Startup(counts[i]);
        printf("  %6d extra keys: %8.2f ms (%+.2f ms over none)", counts[i], times[i], times[i] - times[0]);
        // Starts at the third count, where each step has ten times the keys of the one before: 2
        // ms for 100 keys and 8 ms for 1,000 print 4.0x.
        if (i >= 2) printf(", %.1fx the time of %d keys", times[i] / times[i - 1], counts[i - 1]);
        printf("\n");
    }

    printf("agreement loading (file, \"$PROGRAM\" and line ends replaced)\n");
    const size_t sizes[] = {100 * 1000, 1000 * 1000, 4 * 1000 * 1000};
    const STRING shortname("Quillfern");
    // With 2,000 characters for each placeholder the text grows a lot while it is replaced, which
    // shows what moving the text costs.
    const STRING longname(std::string(2000, 'Q').c_str());
    for (const STRING* name : {&shortname, &longname}) {
        double previous = 0;
        for (int i = 0; i < 3; i++) {
            double took = Agreement(sizes[i], *name);
            printf("  %4.1f MB, product name of %4d characters: %8.2f ms", sizes[i] / 1e6, name->Length(), took);
            if (previous > 0) printf(", %.1fx the time for %.0f%% of the size", took / previous, 100.0 * sizes[i - 1] / sizes[i]);
            printf("\n");
            previous = took;
        }
    }
    DeleteFileA("setup.cfg");
    DeleteFileA("advert.cfg");
    DeleteFileA("LICENSE.TXT");
    // Windows does not remove a directory that is a process's current one, nor one that still
    // holds files, so the deletions and this change come first.
    SetCurrentDirectoryA(temp);
    RemoveDirectoryA(dir.c_str());
    return 0;
}
