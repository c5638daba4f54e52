// What an installation wrote into the product's folder, kept there as a small text file: a
// random installation id, which the uninstall record holds as well and which proves to the
// removal that the folder really is this installation's, and size, time and CRC-32 of every
// file written, which tell the removal and "-verify" what the user has changed since.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/strings.h"

// The report's file name in the product's folder, and the record's value with the id.
#define INSTALLREPORT_NAME "Setup.ins"
#define INSTALLREPORT_IDVALUE "InstallationId"

struct INSTALLEDFILE {
    STRING Name;                  // relative to the product's folder, "\" separators
    long long Size = 0;
    unsigned long long Time = 0;  // last write time as a FILETIME
    DWORD Crc = 0;
};

enum INSTALLEDSTATE { INSTALLED_INTACT, INSTALLED_MISSING, INSTALLED_CHANGED };

class INSTALLREPORT {
public:
    STRING Id;
    std::vector<INSTALLEDFILE> Files;

    // Measures dir\name as it is now and adds it (a name added twice keeps the later entry).
    // FALSE, and nothing added, when the file cannot be read.
    BOOL Add(const STRING& dir, const STRING& name);
    // Adds name as the caller measured it when writing it (a name added twice keeps the
    // later entry).
    void Add(const STRING& name, long long size, unsigned long long time, DWORD crc);
    // Writes the report into dir through a temporary file, so that a report is never half
    // written. FALSE when it could not be written; an earlier report then stays.
    BOOL Write(const STRING& dir) const;
    // Reads the report of dir; FALSE (and Id null) when there is none or it is damaged.
    BOOL Read(const STRING& dir);
    // The entry of name (letter case ignored, "/" taken as "\"); NULL when it is not listed.
    const INSTALLEDFILE* Find(const STRING& name) const;
    // How the file of entry in dir compares with what was installed, by its content: every
    // file of the installed size is read.
    static INSTALLEDSTATE Check(const STRING& dir, const INSTALLEDFILE& entry);
    // The removal's check of the file of entry at path, whose size and last write time the
    // caller has read: a file with both as installed is intact without being read; one of the
    // installed size with another time is read.
    static INSTALLEDSTATE CheckListed(const STRING& path, const INSTALLEDFILE& entry, long long size,
                                      unsigned long long time);

private:
    // Position in Files by name in lower case, kept up to Files as it grows, so that adding
    // and finding stay one look-up each however many files there are.
    mutable std::unordered_map<std::string, size_t> Index;
    mutable size_t IndexedCount = 0;   // entries of Files looked at for Index
    const INSTALLEDFILE* Indexed(const STRING& slashed) const;
    void Put(const INSTALLEDFILE& entry);
};

namespace SETUP {

// 32 hexadecimal digits from the system's random generator; null when it fails.
STRING NewInstallationId();
// Size and CRC-32 of the file at path; FALSE when it cannot be read.
BOOL MeasureFile(const STRING& path, long long* size, unsigned long long* time, DWORD* crc);
// Compares the installation the record inikey names with its report: listing receives one
// line "missing<TAB>path" or "changed<TAB>path" per file that is no longer as installed (or
// one line saying there is no installation or report). 0 when it is intact, 1 otherwise.
int VerifyInstallation(const STRING& inikey, STRING* listing);
// "-verify <IniKey>": VerifyInstallation with the listing written to the program's output
// (the console of the command prompt that started it, or a redirected file).
int VerifyCommand(const STRING& inikey);

}  // namespace SETUP
