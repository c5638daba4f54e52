// Feeds mutated outside input to the program's own readers, in process: setup.cfg and the
// advertisement description (key table, key resolution, name checks), the argument files and
// the command line, the agreement texts, the product archive, and the uninstall record of an
// earlier installation. The seeds are the sample
// product's real files; every input that once went wrong is kept in the found folder and is
// fed again first on every run.
//
// Wrong is: a crash, an input that takes longer than the hang bound, any failed assertion
// (outside input must never reach one), and an argument file whose lines take far more
// memory than the file has bytes. The input is then written to the found folder, named by
// target and content, and the program ends with a non-zero code.
//
//   fuzz.exe --seeds DIR --found DIR [--runs N] [--seed S] [--target NAME] [--hang SECONDS]
#include <windows.h>
#include <zip.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/hash.h"
#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"
#include "services/unzipper.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"
#include "setup/shortcuts.h"
#include "setup/uninstall.h"

namespace {

// ---------------------------------------------------------------------------------------
// Files and paths

std::string WindowsPath(std::string path) {
    // A path from the root gets drive Z:, where Wine maps the Unix root: "/tmp/found/" becomes
    // "Z:\tmp\found". The size test below keeps the backslash of a bare "Z:\", which would
    // otherwise mean the current folder of that drive.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& ch : path)
        if (ch == '/') ch = '\\';
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

// Opened in binary mode, so line ends and Ctrl-Z bytes arrive unchanged. An empty file gives true
// with no bytes; false means that it could not be opened.
bool ReadBytes(const std::string& path, std::string* bytes) {
    bytes->clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->append(chunk, n);
    fclose(f);
    return true;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // An empty input skips the write; written stays 0, equals the size, and the freshly truncated
    // file counts as written.
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::vector<std::string> FilesIn(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\" + prefix + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        // The pattern matches folders too, so they are dropped here. The names come back with the
        // folder in front, ready for ReadBytes.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(dir + "\\" + found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

void EmptyFolder(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = dir + "\\" + name;
        // A read-only file or folder could not be deleted, and extracted files may carry that
        // attribute.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A junction or link to a folder is left alone, because recursing into it would delete
        // files outside the folder being emptied.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            EmptyFolder(path);
            RemoveDirectoryA(path.c_str());
        } else {
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

unsigned Crc32(const std::string& bytes) {
    unsigned crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch. The shift binds tighter than the xor.
        for (int k = 0; k < 8; k++) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// ---------------------------------------------------------------------------------------
// The input being fed, for the watchdog and the crash filter

std::string gFoundDir;
const char* volatile gCurrentTarget = "";
// The pointers themselves are volatile because the watchdog thread reads them while main changes
// them. main sets target and input before it sets gInputStarted and clears gInputStarted before
// the input, so a running clock goes with a valid input.
const std::string* volatile gCurrentInput = NULL;
volatile LONG gInputStarted = 0;   // GetTickCount at the start of the input; 0 between inputs
DWORD gHangMs = 10000;

// Naming the file by checksum makes the same input land in the same file however often it fails:
// "abc" for the target "record" is record-352441c2.bin. main finds the files again by the part up
// to the hyphen, so the two must agree on this form.
std::string Keep(const char* target, const std::string& input, const char* why) {
    char name[96];
    snprintf(name, sizeof name, "%s-%08x.bin", target, Crc32(input));
    std::string path = gFoundDir + "\\" + name;
    WriteBytes(path, input);
    printf("FUZZ %s: %s, input kept as %s\n", target, why, path.c_str());
    // The crash filter and the watchdog end the process with TerminateProcess, which does not
    // flush stdio, so the line would be lost without this.
    fflush(stdout);
    return path;
}

// Saves the input being fed and ends the process with code 3; a hang ends it with 2 and wrong
// results with 1. A crash between inputs finds gCurrentInput NULL and keeps nothing.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
    const std::string* input = gCurrentInput;
    char why[64];
    snprintf(why, sizeof why, "crash 0x%08lx", info ? info->ExceptionRecord->ExceptionCode : 0ul);
    if (input) Keep(gCurrentTarget, *input, why);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI Watchdog(void*) {
    for (;;) {
        Sleep(200);
        LONG started = gInputStarted;
        // The unsigned difference stays right when the tick count wraps: started 0xFFFFFFF1 and
        // now 0x0000000F give 30 ms. The comparison must be signed, because main sets the lowest
        // bit of the start time, which can put it 1 ms ahead of the clock; -1 is then below the
        // bound instead of a huge number.
        if (started && (LONG)(GetTickCount() - (DWORD)started) > (LONG)gHangMs) {
            const std::string* input = gCurrentInput;
            if (input) Keep(gCurrentTarget, *input, "no answer within the hang bound");
            TerminateProcess(GetCurrentProcess(), 2);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Mutations

struct RANDOM {
    unsigned long long State;
    // A xorshift generator never leaves state 0, and the + 1 keeps seed 0 from starting there. The
    // same seed gives the same sequence, which makes a run repeatable.
    explicit RANDOM(unsigned long long seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
    unsigned Next() {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return (unsigned)(State >> 11);
    }
    // For n = 0 the result is 0 and no number is drawn, so the modulo never divides by zero. A
    // caller indexing with it must still check for an empty container itself.
    size_t Below(size_t n) { return n ? Next() % n : 0; }
};

// Mutate recognises the NUL byte by its position, index 12, so new tokens belong after it. Written
// here as "\0" it would turn into an empty text, since std::string stops at the first NUL of a
// literal.
const char* const kTokens[] = {
    "\\", "\\\\", "\\x", "\\x4", "\\q", "=", "==", "={{", "}}", "\r\n", "\n", "\r", "" /* a NUL byte, made below */,
    "#Handle=", "#Key=", "//", "_0", "_23", ".de", ".fr", "$PROGRAM", "$PROG", "|", ";", ";#", "*",
    "CON", "NUL.LNK", "COM1", "..\\", "./", ". .", "   ", "\xff\xfe", "\xef\xbb\xbf", "%s%s%n", "%1",
    "\xc3\xa4", "\xe2\x80\x93", "/LANG:", "-remove ", "/DIR=", "\"", "PK\x03\x04", "PK\x01\x02", "PK\x05\x06",
};

// Applies one to four random changes in a row, each to the result of the one before, so kinds of
// damage combine. The outcome depends only on the seeds and the state of the generator.
std::string Mutate(const std::string& seed, const std::vector<std::string>& others, RANDOM& random) {
    std::string data = seed;
    const size_t limit = 300000;
    int steps = 1 + (int)random.Below(4);
    for (int s = 0; s < steps; s++) {
        // The + 1 lets the position equal the size, so insertions can also happen at the very end.
        size_t at = random.Below(data.size() + 1);
        switch (random.Below(11)) {
        case 0:
            if (!data.empty()) data[random.Below(data.size())] ^= (char)(1 << random.Below(8));
            break;
        case 1:
            if (!data.empty()) data[random.Below(data.size())] = (char)random.Below(256);
            break;
        case 2:
            data.insert(at, 1, (char)random.Below(256));
            break;
        case 3:
            // The length may reach past the end; erase then stops at the last byte.
            if (!data.empty()) data.erase(random.Below(data.size()), 1 + random.Below(16));
            break;
        case 4: {  // a token a maker or user might write, or one that breaks a format
            size_t k = random.Below(sizeof kTokens / sizeof kTokens[0]);
            std::string token = k == 12 ? std::string("\0", 1) : std::string(kTokens[k]);
            data.insert(at, token);
            break;
        }
        case 5: {  // a piece repeated
            if (data.empty()) break;
            size_t from = random.Below(data.size());
            std::string piece = data.substr(from, 1 + random.Below(64));
            // One time in four the piece may be repeated up to 600 times, otherwise up to 8, so
            // long repetitions occur without dominating. The loop also watches the limit, as the
            // check after the switch comes only once the step is done.
            size_t times = 1 + random.Below(random.Below(4) == 0 ? 600 : 8);
            for (size_t t = 0; t < times && data.size() < limit; t++) data.insert(at, piece);
            break;
        }
        case 6: {  // a long run: a long key, a long argument line
            static const size_t lengths[] = {260, 1024, 8200, 32800, 40000};
            data.insert(at, std::string(lengths[random.Below(5)], "KxQ\\ "[random.Below(5)]));
            break;
        }
        case 7:  // cut short
            data.resize(random.Below(data.size() + 1));
            break;
        case 8: {  // spliced with another seed
            if (others.empty()) break;
            // others is the list the seed itself came from, so a target with a single seed is
            // spliced with itself. What followed position at is dropped, and a start at the very
            // end of the other seed adds nothing.
            const std::string& other = others[random.Below(others.size())];
            size_t from = random.Below(other.size() + 1);
            data = data.substr(0, at) + other.substr(from, random.Below(other.size() - from + 1));
            break;
        }
        case 9:  // many empty lines
            data.insert(at, std::string(2 * (1 + random.Below(3000)), '\n'));
            break;
        default: {  // saved as UTF-16 by an editor
            // Only one in three of these draws converts, as the conversion doubles the size and
            // changes every later byte position. Each byte gets a zero high byte after the
            // little-endian mark: "a" becomes 61 00.
            if (random.Below(3)) break;
            std::string wide = "\xff\xfe";
            for (unsigned char ch : data) {
                wide.push_back((char)ch);
                wide.push_back(0);
            }
            data = wide;
            break;
        }
        }
        if (data.size() > limit) data.resize(limit);
    }
    return data;
}

// ---------------------------------------------------------------------------------------
// Targets: each feeds one input to a reader; FALSE with *why set when the result is wrong in
// a way the harness can see besides crash, hang and assertion.

std::string gScratch;

bool FeedConfig(const std::string& input, std::string* why) {
    (void)why;
    // The length is passed explicitly because the input may contain NUL bytes.
    gSetupConfig = HASH(STRING(input.data(), (STRING_SIZE_T)input.size(), 1252), NULL, NULL);
    // Keys are resolved before the lookups, as in the order the table is meant for: the loop below
    // stores a default for each known key still absent, and a variant must have its chance to fill
    // the key first.
    SETUP::ResolveConfigKeys(gSetupConfig, STRING(".de"));
    for (int i = 0; i < gSetupKeyCount; i++) SETUP::ConfigValue(gSetupKeys[i].Name);
    STRING opts = SETUP::ConfigValue("StartmenuOpts");
    // A null entry marks the end of the list; the bound of 64 keeps an input with thousands of
    // entries from using up the time allowed for a hang.
    for (int i = 0; i < 64; i++) {
        STRING entry = SETUP::ShortcutEntry(opts, i);
        if (entry.IsNull()) break;
        SETUP::IsPlainName(SETUP::ShortcutField(entry, SETUP::SHORTCUT_NAME));
    }
    SETUP::MakeDesktopEntry(opts);
    gSetupConfig = HASH();
    return true;
}

bool FeedArgumentFile(const std::string& input, std::string* why) {
    std::string file = gScratch + "\\commandline.ini";
    // A file the harness cannot write is no fault of the input, so it counts as passed. The other
    // targets do the same.
    if (!WriteBytes(file, input)) return true;
    // AcquireArguments is given no path for the file, so the folder that holds it is made the
    // current one. The argument list below has the program alone, which leaves the file as the
    // source of further arguments.
    SetCurrentDirectoryA(gScratch.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    char* raw[] = {self, NULL};
    QUENDALAPP::AcquireArguments(raw, 9);
    long long memory = 0;
    for (int i = 0; i < gArguments.NumItems(); i++) memory += gArguments.Item(i)->BufLen;
    // The list is emptied once it has been measured and before either return, because
    // FeedCommandLine uses the same global.
    gArguments.DeleteAllItems();
    // Each line's buffer is at most a block more than the line; UTF-16 halves the size.
    if (memory > 2 * (long long)input.size() + 4096 + 200LL * gArguments.GetMaxItems()) {
        *why = "argument lines take " + std::to_string(memory) + " bytes for a file of " +
               std::to_string(input.size());
        return false;
    }
    return true;
}

bool FeedCommandLine(const std::string& input, std::string* why) {
    (void)why;
    // The split works on a writable copy, so the input stays intact for Keep if something goes
    // wrong.
    std::vector<char> buffer(input.begin(), input.end());
    buffer.push_back(0);
    char programpath[MAX_PATH];
    std::vector<char*> slots(QUENDALAPP_ARGSLOTS + 1, NULL);
    int count = SplitCommandLine(buffer.data(), programpath, sizeof programpath, slots.data(),
                                 QUENDALAPP_ARGSLOTS);
    gArguments.DeleteAllItems();
    for (int i = 0; i < count; i++) gArguments.AddItem(STRING(slots[i]));
    // The empty name is looked up too, as the shortest possible name to match against an argument.
    static const char* const names[] = {"LANG", "DIR", "remove", "NOICONS", "LOG", "TYPE", ""};
    for (const char* name : names) {
        TestArg(name);
        TestArgValue(name, 1);
        GetArgValue(name, 0);
    }
    gArguments.DeleteAllItems();
    return true;
}

bool FeedAgreement(const std::string& input, std::string* why) {
    (void)why;
    SetCurrentDirectoryA(gScratch.c_str());
    if (!WriteBytes(gScratch + "\\LICENSE.TXT", input)) return true;
    static const STRING longname(std::string(3000, 'Q').c_str());
    // The parity of the input's length picks the product name, the long one for odd sizes. Taking
    // the choice from the input and not from the generator makes a kept input repeat the same case
    // when it is replayed.
    SETUP::LicenseText(0, input.size() % 2 ? longname : STRING("Quillfern"));
    return true;
}

// Stands in for the question box of the unzipper, so that extraction never waits for a user.
BOOL AnswerYes(HWND, const STRING&, const STRING&) { return TRUE; }

bool FeedArchive(const std::string& input, std::string* why) {
    (void)why;
    std::string archive = gScratch + "\\setup.fil";
    std::string target = gScratch + "\\target";
    if (!WriteBytes(archive, input)) return true;
    CreateDirectoryA(target.c_str(), NULL);
    {
        // The inner block destroys the reader before the folder is emptied and before the next
        // input replaces setup.fil; a handle still open on either could make that fail.
        UNZIPPER reader(STRING(archive.c_str()), STRING("spelling.dic;dictionary"), STRING("quillfern.ini|notes/*.qfn"));
        STRING name;
        reader.GetFirst(name);
        // At most 16 names are extracted, however many the damaged directory of the archive claims
        // to hold.
        for (int n = 0; name.NotEmpty() && n < 16; n++) {
            reader.Extract(name, STRING(target.c_str()));
            reader.GetNext(name);
        }
    }
    EmptyFolder(target);
    return true;
}

// The uninstall record of an earlier installation, as the removal reads it back: a value of
// any type and content under a key of the harness's own, split into its entries, each
// checked by the removal's name and folder rules.
const char kRecordKey[] = "Software\\QuendalFuzzRecord";

bool FeedRecord(const std::string& input, std::string* why) {
    (void)why;
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRecordKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return true;
    static const DWORD types[] = {REG_SZ, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_MULTI_SZ, REG_DWORD};
    // The type comes from the content, so a kept input is stored with the same type on replay.
    // REG_SZ stands twice in the list and gets two of the six remainders.
    DWORD type = types[Crc32(input) % 6];
    // The bytes go in as they are: a text may lack its final NUL and a REG_DWORD may have any
    // length, which is what the reading side has to cope with.
    RegSetValueExA(key, "UninstallFiles", 0, type, (const BYTE*)input.data(), (DWORD)input.size());
    RegCloseKey(key);
    REGISTRY record(HKEY_CURRENT_USER, "Software", "QuendalFuzzRecord", REGISTRY_OPENREAD);
    STRING files = SETUP::RecordText(record, "UninstallFiles");
    const STRING product("C:\\Program Files\\Quillfern Notes");
    for (int i = 0; i < 4096; i++) {
        STRING entry = files.Token(i, "|");
        if (entry.IsNull()) break;
        // Two bars in a row give an empty entry, which is skipped; only null means that the list
        // has ended.
        if (entry.IsEmpty()) continue;
        FILENAME relative;
        relative = entry;
        FILENAME file;
        // For these types || joins texts, so the entry "readme.txt" becomes "C:\Program
        // Files\Quillfern Notes\readme.txt".
        file = product || "\\" || relative;
        // The second argument alternates with the position, so both settings meet real entries.
        // The folder check runs only for names that passed the first, while FullPath below gets
        // refused names as well.
        if (SETUP::IsContainedName(entry, i % 2 == 0)) SETUP::IsInsideFolder(file, product);
        SETUP::FullPath(file);
    }
    return true;
}

struct TARGET {
    // The name serves as the --target value, as the prefix of kept files and as part of the random
    // seed. Renaming a target therefore stops its kept inputs from being replayed and changes its
    // mutations.
    const char* Name;
    bool (*Feed)(const std::string& input, std::string* why);
    // Must hold at least one entry, though that may be an empty text: main indexes the list with
    // Below, which gives 0 for an empty list.
    std::vector<std::string> Seeds;
};

// The archive seed: the sample product's files packed as its distribution packs them.
std::string SampleArchive(const std::string& seeds) {
    std::string path = gScratch + "\\seed.zip";
    DeleteFileA(path.c_str());
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return "";
    static const char* const files[] = {"files\\manual.txt", "files\\quillfern.ini", "files\\site.ini",
                                        "files\\spelling.dic", "readme.txt", "LICENSE.TXT"};
    // libzip does not copy the buffers handed to it and reads them only in zip_close, so the
    // contents live in a vector that is sized once and outlasts the archive.
    std::vector<std::string> contents(sizeof files / sizeof files[0]);
    for (size_t i = 0; i < contents.size(); i++) {
        if (!ReadBytes(seeds + "\\" + files[i], &contents[i])) continue;
        std::string name = files[i];
        size_t slash = name.find('\\');
        // The folder of the seed is cut off and the manual goes below docs: "files\manual.txt" is
        // stored as "docs/manual.txt", "files\site.ini" as "site.ini".
        if (slash != std::string::npos) name = name.substr(slash + 1);
        if (i == 1) name = "quillfern.ini";
        if (i == 0) name = "docs/" + name;
        zip_source_t* source = zip_source_buffer(zip, contents[i].data(), contents[i].size(), 0);
        // A successful zip_file_add takes over the source; only after a failure does it still
        // belong to the caller, who must free it.
        if (source && zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) zip_source_free(source);
    }
    zip_close(zip);
    std::string bytes;
    ReadBytes(path, &bytes);
    return bytes;
}

const char* Arg(int argc, char** argv, const char* name, const char* fallback) {
    // The name must be followed by another argument, so one standing last on the line counts as
    // absent and gives the fallback. The first match wins.
    for (int i = 1; i + 1 < argc; i++)
        if (strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    std::string seeds = WindowsPath(Arg(argc, argv, "--seeds", ""));
    gFoundDir = WindowsPath(Arg(argc, argv, "--found", "."));
    const int runs = atoi(Arg(argc, argv, "--runs", "1000"));
    const unsigned long long seed = strtoull(Arg(argc, argv, "--seed", "19"), NULL, 10);
    const std::string only = Arg(argc, argv, "--target", "");
    gHangMs = (DWORD)(1000 * atoi(Arg(argc, argv, "--hang", "10")));

    gNoAssert = TRUE;
    // Windows would otherwise show its own error box on a crash and wait, and the run has nobody
    // to close it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(CrashFilter);
    gpfnUnzipperAsk = AnswerYes;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    gScratch = std::string(temp) + "qfuzz_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(gScratch.c_str(), NULL);
    CreateDirectoryA(gFoundDir.c_str(), NULL);
    // Closing the handle does not stop the thread, which runs until the process ends. It starts
    // after gHangMs and the found folder are set, as it uses both.
    CloseHandle(CreateThread(NULL, 0, Watchdog, NULL, 0, NULL));

    auto seedfile = [&](const char* name) {
        std::string bytes;
        // A missing seed file is reported but does not end the run; the target then starts from an
        // empty text.
        if (!ReadBytes(seeds + "\\" + name, &bytes)) printf("FUZZ seed %s\\%s missing\n", seeds.c_str(), name);
        return bytes;
    };
    std::string commandline = "\"C:\\Quillfern\\setup.exe\" /LANG:GER /DIR=\"C:\\Programme\\Quillfern\" -remove QuillfernSample /NOICONS";
    std::string argumentfile = "/LANG:GER\r\n/DIR=C:\\Programme\\Quillfern\r\n\r\n/NOICONS\r\n";
    std::vector<TARGET> targets = {
        {"setup.cfg", FeedConfig, {seedfile("setup.cfg"), seedfile("advert.cfg")}},
        {"commandline.ini", FeedArgumentFile, {argumentfile, seedfile("readme.txt")}},
        {"commandline", FeedCommandLine, {commandline}},
        {"agreement", FeedAgreement, {seedfile("LICENSE.TXT"), seedfile("LIZENZ.TXT"), seedfile("LICENSEFR.TXT")}},
        {"setup.fil", FeedArchive, {SampleArchive(seeds)}},
        {"record", FeedRecord,
         {"quillfern.exe|docs/manual.txt|notes\\first.qfn|spelling.dic|readme.txt",
          "Quillfern|Quillfern Manual|Quillfern Web Site|Remove Quillfern"}},
    };

    int failures = 0;
    for (TARGET& target : targets) {
        if (!only.empty() && only != target.Name) continue;
        // The hyphen keeps "commandline" from picking up the inputs of "commandline.ini".
        std::vector<std::string> found = FilesIn(gFoundDir, std::string(target.Name) + "-");
        std::vector<std::string> inputs;
        for (const std::string& path : found) {
            std::string bytes;
            if (ReadBytes(path, &bytes)) inputs.push_back(bytes);
        }
        const size_t replayed = inputs.size();
        // Each target has a generator of its own, so --target NAME feeds the same mutations as a
        // full run with the same seed.
        RANDOM random(seed ^ Crc32(target.Name));
        int bad = 0;
        DWORD started = GetTickCount();
        for (size_t i = 0; i < replayed + (size_t)runs; i++) {
            std::string input = i < replayed ? inputs[i]
                                             : Mutate(target.Seeds[random.Below(target.Seeds.size())], target.Seeds, random);
            gCurrentTarget = target.Name;
            gCurrentInput = &input;
            LONG asserts = gAssertCount;
            // The lowest bit is forced on because 0 means that no input is running, and the tick
            // count itself can be 0.
            gInputStarted = (LONG)(GetTickCount() | 1);
            std::string why;
            bool ok = target.Feed(input, &why);
            // The clock stops before Keep writes the file, so slow disk work is not taken for a
            // hang.
            gInputStarted = 0;
            // Readers may carry on after a failed assertion, so the counter is compared around the
            // call. It overrides whatever the target itself reported.
            if (gAssertCount != asserts) {
                ok = false;
                why = "failed assertion (see assert.log)";
            }
            gCurrentInput = NULL;
            if (!ok) {
                Keep(target.Name, input, why.c_str());
                bad++;
            }
        }
        printf("FUZZ %-16s %5u kept inputs and %6d mutated inputs, %d wrong, %.1f s\n", target.Name,
               (unsigned)replayed, runs, bad, (GetTickCount() - started) / 1000.0);
        fflush(stdout);
        failures += bad;
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kRecordKey);
    // The feeding functions made the scratch folder current, and Windows does not remove a folder
    // that is some process's current one.
    SetCurrentDirectoryA(temp);
    EmptyFolder(gScratch);
    RemoveDirectoryA(gScratch.c_str());
    printf("FUZZ %s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
