// setupbuild: builds a product's distribution folder from its SOURCE folder, after checking
// the configuration with the installer's own code.
//
//   setupbuild [--check] [--werror] [--time=UNIX-SECONDS] SOURCE [OUT]
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/filedigest.h"
#include "resources/textids.h"
#include "setup/integrity.h"
#include "setupbuild/setupbuild.h"
#include "setupbuild/zipwriter.h"

using namespace SETUPBUILD;

namespace {

// Turns a product folder into a distribution folder, but only after the whole configuration has
// been checked. main reads the arguments, loads the language modules, setup.cfg and the two
// archive source folders, and lets the checks collect their findings in one REPORT.
// WriteDistribution runs only when that report holds nothing that fails the build. It writes the
// archives first and setup.cfg last, because setup.cfg carries the SHA-256 of each archive
// written. The exit code is 0 for success, 1 for a failed check or build and 2 for wrong
// arguments.
const char kUsage[] =
    "usage: setupbuild [--check] [--werror] [--time=UNIX-SECONDS] SOURCE OUT\n"
    "  SOURCE   the product folder: setup.cfg, files/ (setup.fil), custom/ (custom.fil), loose files\n"
    "  OUT      the distribution folder to write\n"
    "  --check  only check SOURCE; write nothing (OUT may be left out)\n"
    "  --werror a warning fails the build too\n"
    "  --time   the time of every archive entry (also taken from SOURCE_DATE_EPOCH)\n";

// LoadLanguages reads these modules and WriteDistribution copies them into OUT, so a name added
// here must exist beside setupbuild.exe or every run reports an error.
const char* const kModules[] = {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll", "setuphungarian.dll"};

// A failed call gives n = 0, so the string is empty, no slash is found and the current folder "."
// is used. "C:\tools\setupbuild.exe" gives "C:\tools".
std::wstring ToolFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring folder(path, n);
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

// The buffer starts empty and LoadStringA cuts longer text to fit it, so a missing string gives ""
// and the result has at most 255 characters.
std::string ModuleText(HMODULE module, UINT id) {
    char text[256] = "";
    LoadStringA(module, id, text, sizeof text);
    return text;
}

void LoadLanguages(const std::wstring& folder, std::vector<LANGUAGE>& languages, REPORT& report) {
    for (const char* name : kModules) {
        std::wstring path = folder + L"\\" + FromUtf8(name);
        // Loaded as a data file, the module gives access to its string resources without any of
        // its code being run.
        HMODULE module = LoadLibraryExW(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
        if (!module) {
            report.Error("setupbuild", 0,
                         std::string("the language module ") + name + " is missing beside setupbuild.exe");
            // The loop goes on so that one run names every missing module; the error already keeps
            // anything from being written.
            continue;
        }
        LANGUAGE language;
        language.Module = name;
        language.Suffix = ModuleText(module, IDS_LANGUAGE_SUFFIX);
        // atoi turns a missing or non-numeric string into 0, which falls through to LICENSE.TXT
        // below, as does any number other than 49 and 12.
        int number = atoi(ModuleText(module, IDS_LICENSE_NUMBER).c_str());
        language.Agreement = number == 49 ? "LIZENZ.TXT" : number == 12 ? "LICENSEFR.TXT" : "LICENSE.TXT";
        FreeLibrary(module);
        languages.push_back(language);
    }
}

// Makes each folder along the path, from the top down. The loop runs to i == path.size() so that
// the end counts as a separator too: "C:\a\b" makes "C:\a", then "C:\a\b".
bool MakeFolders(const std::wstring& path) {
    for (size_t i = 0; i <= path.size(); i++) {
        if (i < path.size() && path[i] != L'\\' && path[i] != L'/') continue;
        std::wstring part = path.substr(0, i);
        if (part.empty() || (part.size() == 2 && part[1] == L':')) continue;
        // The result is ignored because the call also fails for a folder that already exists. The
        // attributes read after the loop decide whether the path is now a folder.
        CreateDirectoryW(part.c_str(), NULL);
    }
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Writes to a ".tmp" file beside the target and renames it when complete, so a half-written file
// never stands under the final name. Missing parent folders are made first; if that fails,
// CreateFileW fails in turn.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos) MakeFolders(path.substr(0, slash));
    std::wstring temporary = path + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // The count is compared with the full size, so data too long for a DWORD, whose length the
    // cast cuts, ends as a failure and not as a short file.
    bool ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL) && written == bytes.size();
    // CloseHandle stands first so that the file is closed even after a failed write. It must be
    // closed before the rename, as it was opened without sharing.
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

bool CopyOne(const std::wstring& from, const std::wstring& to) {
    std::string bytes;
    return ReadBytes(from, &bytes) && WriteBytes(to, bytes);
}

// The key must start the line, in any letter case, with "=" right behind it. The size test comes
// first so that line[n] exists.
bool IsHashLine(const std::string& line) {
    for (const char* key : {SETUP::kSetupFilHashKey, SETUP::kCustomFilHashKey}) {
        size_t n = strlen(key);
        if (line.size() > n && _strnicmp(line.c_str(), key, n) == 0 && line[n] == '=') return true;
    }
    return false;
}

// The distribution's setup.cfg: the maker's lines, then the archives' digests.
std::string DistributionConfig(const std::string& source, const std::string& setupfil, const std::string& customfil) {
    std::string digests = std::string(SETUP::kSetupFilHashKey) + "=" + setupfil + "\r\n";
    // An empty customfil means that no custom.fil was written, so no digest line may name one.
    if (!customfil.empty()) digests += std::string(SETUP::kCustomFilHashKey) + "=" + customfil + "\r\n";
    // A file in UTF-16 gets the lines in its own byte order; the maker's own digest lines, which
    // the check reported, are left in it there.
    bool little = source.size() >= 2 && ((unsigned char)source[0] == 0xff || source[1] == '\0');
    bool big = source.size() >= 2 && !little && ((unsigned char)source[0] == 0xfe || source[0] == '\0');
    if (little || big) {
        std::string out = source;
        // A stray last byte would shift every appended two-byte unit by one, so it is dropped.
        if (out.size() % 2) out.pop_back();
        size_t n = out.size();
        // The length 2 is passed because a plain literal would end at its zero byte.
        bool newline = n >= 2 && (little ? out.compare(n - 2, 2, std::string("\n\0", 2)) == 0
                                         : out.compare(n - 2, 2, std::string("\0\n", 2)) == 0);
        std::string text = (newline || n == 0 ? "" : "\r\n") + digests;
        for (char c : text) {
            // The digest lines are ASCII, so each character becomes a two-byte unit by adding a
            // zero byte, after it in little-endian and before it in big-endian text.
            out.push_back(little ? c : '\0');
            out.push_back(little ? '\0' : c);
        }
        return out;
    }
    std::string out;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        size_t next = end == std::string::npos ? source.size() : end + 1;
        std::string line = source.substr(start, next - start);
        // Old digest lines are dropped here, so the file ends up with just the new ones. The other
        // lines keep their own line ends, since next lies behind the "\n".
        if (!IsHashLine(line)) out += line;
        start = next;
    }
    // Without this a last line lacking a line end would run together with the first digest line.
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out + digests;
}

// Reads every entry into memory, writes the archive into OUT and returns its digest. It stops at
// the first failure, which it has then reported.
bool WriteArchive(const std::wstring& out, const ARCHIVESOURCE& archive, std::string* digest, REPORT& report) {
    std::vector<ZIPITEM> items;
    for (const ENTRY& entry : archive.Entries) {
        ZIPITEM item;
        item.Name = entry.Utf8;
        item.Time = entry.Time;
        // A folder entry has nothing to read and goes into the archive with empty data.
        if (!entry.Folder && !ReadBytes(entry.Path, &item.Data)) {
            report.Error(archive.Folder + "/" + entry.Utf8, 0, "the file cannot be read");
            return false;
        }
        items.push_back(item);
    }
    std::wstring path = out + L"\\" + FromUtf8(archive.Archive);
    std::string why;
    if (!WriteZip(path, items, &why)) {
        report.Error("setupbuild", 0, archive.Archive + " " + why);
        return false;
    }
    // The digest is taken from the finished file on disk, so it can only follow a successful
    // WriteZip.
    if (!OSYS::FileSha256(path.c_str(), digest)) {
        report.Error("setupbuild", 0, "the SHA-256 of " + archive.Archive + " cannot be computed");
        return false;
    }
    return true;
}

// Writes everything into OUT and returns false at the first failure, with an error in report.
// Later steps replace files of the same name from earlier ones, so their order matters.
bool WriteDistribution(const std::wstring& source, const std::wstring& out, const std::wstring& tool,
                       const CONFIGFILE& config, const ARCHIVESOURCE& files, const ARCHIVESOURCE& custom,
                       REPORT& report) {
    if (!MakeFolders(out)) {
        report.Error("setupbuild", 0, "the folder OUT cannot be made");
        return false;
    }
    std::string setupfil, customfil;
    if (!WriteArchive(out, files, &setupfil, report)) return false;
    // Folder entries alone do not make a custom.fil; at least one file is needed.
    bool customfiles = false;
    for (const ENTRY& entry : custom.Entries)
        customfiles = customfiles || !entry.Folder;
    if (customfiles && !WriteArchive(out, custom, &customfil, report)) return false;
    // Removes an archive left by an earlier build, for which the new setup.cfg would have no
    // digest.
    if (!customfiles) DeleteFileW((out + L"\\custom.fil").c_str());

    // The loose files: everything at the top of SOURCE, and what CopyToDest names below it.
    std::vector<std::wstring> loose;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((source + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // setup.cfg is left out because it is written at the end with the digests added.
            if (_wcsicmp(found.cFileName, L"setup.cfg") == 0) continue;
            loose.push_back(found.cFileName);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    HASH& table = const_cast<HASH&>(config.Table);
    STRING copies = table.HasKey("CopyToDest") ? table["CopyToDest"] : STRING("");
    // The advertisement file is read from the distribution folder too, wherever it lies.
    if (table.HasKey("Advertise") && table["Advertise"].NotEmpty()) {
        // The advertisement becomes one more item of the list, so "a/b.txt" and "ads/c.cfg" are
        // walked as "a/b.txt|ads/c.cfg".
        copies.Append("|");
        copies.Append(table["Advertise"]);
    }
    for (int i = 0;; i++) {
        STRING item = copies.Token(i, "|");
        if (item.IsNull()) break;
        std::string name(item.Printable(), (size_t)item.Length());
        // A name without a separator lies at the top of SOURCE, where the search above has already
        // found it.
        if (name.find_first_of("\\/") != std::string::npos) {
            std::wstring wide(name.begin(), name.end());
            for (wchar_t& c : wide)
                if (c == L'/') c = L'\\';
            loose.push_back(wide);
        }
    }
    // WriteBytes makes the folders these names need below OUT.
    for (const std::wstring& name : loose)
        if (!CopyOne(source + L"\\" + name, out + L"\\" + name)) {
            report.Error("setupbuild", 0, ToUtf8(name) + " cannot be copied into OUT");
            return false;
        }
    // The programs come after the loose files, so a setup.exe lying in SOURCE is replaced by the
    // one from the tool's folder.
    std::vector<std::string> programs = {"setup.exe"};
    for (const char* module : kModules)
        programs.push_back(module);
    for (const std::string& program : programs)
        if (!CopyOne(tool + L"\\" + FromUtf8(program), out + L"\\" + FromUtf8(program))) {
            report.Error("setupbuild", 0, program + " cannot be copied from setupbuild's folder");
            return false;
        }
    // Works on the bytes as stored, not on the decoded Text, so the maker's encoding is kept.
    if (!WriteBytes(out + L"\\setup.cfg", DistributionConfig(config.Bytes, setupfil, customfil))) {
        report.Error("setupbuild", 0, "setup.cfg cannot be written into OUT");
        return false;
    }
    return true;
}

void Print(const REPORT& report) {
    for (const FINDING& finding : report.Sorted()) {
        std::string where = finding.File + (finding.Line > 0 ? ":" + std::to_string(finding.Line) : "");
        printf("%s: %s: %s\n", where.c_str(), finding.Severity == FINDING_ERROR ? "error" : "warning",
               finding.Text.c_str());
    }
}

// TRUE when both name one folder; a folder that does not exist yet is no other's.
bool SameFolder(const std::wstring& a, const std::wstring& b) {
    wchar_t fulla[MAX_PATH], fullb[MAX_PATH];
    DWORD na = GetFullPathNameW(a.c_str(), MAX_PATH, fulla, NULL);
    DWORD nb = GetFullPathNameW(b.c_str(), MAX_PATH, fullb, NULL);
    // A result of MAX_PATH or more means the buffer was too small and holds no usable path; such
    // folders count as different.
    if (na == 0 || nb == 0 || na >= MAX_PATH || nb >= MAX_PATH) return false;
    std::wstring x(fulla), y(fullb);
    // The limit of 3 keeps the slash of a drive root such as "C:\". Otherwise "C:\p\" and "c:\P"
    // compare as equal.
    while (x.size() > 3 && (x.back() == L'\\' || x.back() == L'/'))
        x.pop_back();
    while (y.size() > 3 && (y.back() == L'\\' || y.back() == L'/'))
        y.pop_back();
    return _wcsicmp(x.c_str(), y.c_str()) == 0;
}

std::string Plural(int n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool check = false, werror = false, fixed = false;
    long long fixedtime = 0;
    std::vector<std::wstring> paths;
    for (int i = 1; argv && i < argc; i++) {
        std::wstring arg = argv[i];
        if (arg == L"--check")
            check = true;
        else if (arg == L"--werror")
            werror = true;
        else if (arg.compare(0, 7, L"--time=") == 0 && arg.size() > 7 &&
                 arg.find_first_not_of(L"0123456789", 7) == std::wstring::npos) {
            // Reached only when at least one digit and nothing else follows "--time="; any other
            // form is refused below as an unknown option.
            fixed = true;
            fixedtime = _wtoi64(arg.c_str() + 7);
        } else if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            fputs(kUsage, stdout);
            return 0;
        } else if (arg.compare(0, 2, L"--") == 0) {
            fprintf(stderr, "setupbuild: unknown option %s\n%s", ToUtf8(arg).c_str(), kUsage);
            return 2;
        } else
            paths.push_back(arg);
    }
    // With --check the first comparison is always false, so one or two paths pass; without it
    // exactly two are needed.
    if (paths.size() != (check ? paths.size() : 2) || paths.empty() || paths.size() > 2) {
        fputs(kUsage, stderr);
        return 2;
    }
    if (!fixed) {
        wchar_t epoch[32];
        DWORD n = GetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", epoch, 32);
        // n is 0 for an unset or empty variable and 32 or more when the value does not fit. Such
        // values, and those with a non-digit, are ignored. --time takes precedence.
        if (n > 0 && n < 32 && std::wstring(epoch).find_first_not_of(L"0123456789") == std::wstring::npos) {
            fixed = true;
            fixedtime = _wtoi64(epoch);
        }
    }
    const std::wstring source = paths[0];
    const std::wstring tool = ToolFolder();
    DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fprintf(stderr, "setupbuild: SOURCE %s is no folder\n", ToUtf8(source).c_str());
        return 2;
    }
    // Writing into SOURCE would replace the maker's own setup.cfg. Only a build needs the test,
    // since paths[1] may be absent with --check.
    if (!check && SameFolder(source, paths[1])) {
        fprintf(stderr, "setupbuild: OUT must be another folder than SOURCE\n");
        return 2;
    }

    REPORT report;
    DISTRIBUTION distribution;
    distribution.Source = source;
    LoadLanguages(tool, distribution.Languages, report);

    CONFIGFILE config;
    std::string bytes;
    if (!ReadBytes(source + L"\\setup.cfg", &bytes)) {
        // The run goes on without a configuration so that the archive folders are still checked.
        report.Error("setup.cfg", 0, "SOURCE holds no readable setup.cfg");
    } else {
        LoadConfig("setup.cfg", bytes, config, report);
        CheckSetupConfig(config, distribution.Languages, report);
    }

    ARCHIVESOURCE files, custom;
    files.Folder = "files";
    files.Archive = "setup.fil";
    custom.Folder = "custom";
    custom.Archive = "custom.fil";
    ScanArchiveSource(source, files, fixedtime, fixed);
    ScanArchiveSource(source, custom, fixedtime, fixed);
    // The flag makes files/ compulsory, while custom/ may be missing.
    CheckEntries(files, true, report);
    CheckEntries(custom, false, report);

    if (!bytes.empty() && config.Table.HasKey("Advertise")) {
        STRING advertise = config.Table["Advertise"];
        std::string name(advertise.Printable(), (size_t)advertise.Length());
        std::string advertbytes;
        // A file that cannot be read is passed over here; CheckReferences reports an advertisement
        // that is not in SOURCE.
        if (!name.empty() && ReadBytes(source + L"\\" + FromUtf8(name), &advertbytes)) {
            CONFIGFILE advert;
            LoadConfig(name, advertbytes, advert, report);
            CheckAdvertisement(advert, distribution.Languages, report);
        }
    }
    // CheckReferences follows both pointers, so they must be set before it is called, and files
    // and custom must outlive it.
    distribution.Files = &files;
    distribution.Custom = &custom;
    if (!bytes.empty()) CheckReferences(config, distribution, report);

    bool failed = report.Count(FINDING_ERROR) > 0 || (werror && report.Count(FINDING_WARNING) > 0);
    // Writing adds its own errors to report, so it has to come before Print and the counts in the
    // summary.
    if (!failed && !check && !WriteDistribution(source, paths[1], tool, config, files, custom, report)) failed = true;
    Print(report);
    std::string summary = "setupbuild: " + Plural(report.Count(FINDING_ERROR), "error") + ", " +
                          Plural(report.Count(FINDING_WARNING), "warning");
    if (check)
        summary += "; checked only";
    else if (failed)
        summary += "; nothing written";
    else
        summary += "; " + ToUtf8(paths[1]) + " written";
    printf("%s\n", summary.c_str());
    fflush(stdout);
    LocalFree(argv);
    return failed ? 1 : 0;
}
