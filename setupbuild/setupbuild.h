// The distribution builder: what it knows of a product's SOURCE folder, and its findings.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "base/hash.h"

namespace SETUPBUILD {

enum SEVERITY { FINDING_WARNING, FINDING_ERROR };

struct FINDING {
    std::string File;  // "setup.cfg", "files/a.txt", ...; "setupbuild" for the tool itself
    int Line;          // 0 when the finding has no line
    SEVERITY Severity;
    std::string Text;
};

class REPORT {
public:
    void Add(const std::string& file, int line, SEVERITY severity, const std::string& text);
    void Error(const std::string& file, int line, const std::string& text) { Add(file, line, FINDING_ERROR, text); }
    void Warning(const std::string& file, int line, const std::string& text) { Add(file, line, FINDING_WARNING, text); }
    int Count(SEVERITY severity) const;
    // The findings in print order: the tool's own, then setup.cfg, then the other files by
    // name, each file's by line.
    std::vector<FINDING> Sorted() const;

private:
    std::vector<FINDING> Findings;
};

// One file or folder of an archive's source folder.
struct ENTRY {
    std::wstring Path;  // full path of the source file
    std::wstring Wide;  // entry name, "/" separators, a folder's ending in "/"
    std::string Utf8;   // the same in UTF-8, as the archive stores it
    std::string Listed;  // the same as the installer lists it: code page 1252 when it fits, else UTF-8
    bool Folder;
    long long Time;  // seconds since 1970
};

// An archive's source folder ("files" for setup.fil, "custom" for custom.fil).
struct ARCHIVESOURCE {
    std::string Folder;
    std::string Archive;
    bool Present = false;
    std::vector<ENTRY> Entries;  // sorted by Utf8
};

// A language module beside the tool: its key suffix and the agreement file it shows.
struct LANGUAGE {
    std::string Module;     // "setupgerman.dll"
    std::string Suffix;     // ".de"
    std::string Agreement;  // "LIZENZ.TXT"
};

// A key=value file of the maker as the installer reads it.
struct CONFIGFILE {
    std::string Name;                    // "setup.cfg"
    std::string Bytes;                   // as stored
    std::string Text;                    // as the installer's text-mode read and decoding give it
    bool Utf8 = false;                   // read as UTF-8
    int CodePage = 1252;                 // of Text
    std::vector<std::string> Lines;      // Text split at "\n"
    std::map<std::string, int> KeyLine;  // lower-case key -> line of its first occurrence
    HASH Table;                          // loaded by the installer's own parser
};

struct KEYINFO;

// Reads a file of the maker; FALSE when it cannot be read.
BOOL ReadBytes(const std::wstring& path, std::string* bytes);
// The entries of folder below source, sorted; a missing folder leaves Present false.
void ScanArchiveSource(const std::wstring& source, ARCHIVESOURCE& archive, long long fixedtime, bool usefixed);
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
std::string Lower(const std::string& text);

// The checks. Each adds its findings to report.
void LoadConfig(const std::string& name, const std::string& bytes, CONFIGFILE& config, REPORT& report);
void CheckSetupConfig(CONFIGFILE& config, const std::vector<LANGUAGE>& languages, REPORT& report);
void CheckAdvertisement(CONFIGFILE& config, const std::vector<LANGUAGE>& languages, REPORT& report);
void CheckEntries(const ARCHIVESOURCE& archive, bool required, REPORT& report);

struct DISTRIBUTION {
    std::wstring Source;
    const ARCHIVESOURCE* Files;
    const ARCHIVESOURCE* Custom;
    std::vector<LANGUAGE> Languages;
};
void CheckReferences(const CONFIGFILE& config, const DISTRIBUTION& distribution, REPORT& report);

}  // namespace SETUPBUILD
