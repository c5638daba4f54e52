// The undo journal of the copy step. Every change the step makes to the machine is written
// to the journal before it is made, so that a failure, a "No", a Cancel or a killed process
// can put everything back: created folders and files are deleted again, a replaced file
// comes back from the hard link (or copy) that kept it on the same volume, and registry keys
// get back the values they had. The journal lives in a folder of the product's own in the
// temporary directory that only the user, the Administrators and SYSTEM can open.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/strings.h"

class JOURNAL {
public:
    JOURNAL();
    // Closes the journal file; neither undoes nor commits.
    ~JOURNAL();
    JOURNAL(const JOURNAL&) = delete;
    JOURNAL& operator=(const JOURNAL&) = delete;

    // Starts the journal of an installation of inikey into installdir. FALSE when it cannot
    // be written; the step must then change nothing.
    BOOL Begin(const STRING& inikey, const STRING& installdir);
    BOOL IsOpen() const { return File != INVALID_HANDLE_VALUE; }

    // Each records what it names before the caller changes it; FALSE when the record could
    // not be written (the change must then not be made).
    // Every folder from the volume down to dir that does not exist yet.
    BOOL BeforeFolders(const std::wstring& dir);
    // A file about to be written: a new one is recorded for deletion, an existing one is kept
    // beside itself first so that undo is a rename. With assumednew, a file in a folder that
    // this journal recorded as created is recorded as new without looking (a look-up of a
    // missing name reads the whole folder on some file systems); *assumednew is then TRUE,
    // and the caller must create the file only where none is, or call NotNew first.
    BOOL BeforeFile(const std::wstring& file, BOOL* assumednew = NULL);
    // The file that BeforeFile took for new is there after all (another program put it into
    // the new folder): its record is taken back and the file kept as an existing one.
    BOOL NotNew(const std::wstring& file);
    // A key about to be created or written below hive: the topmost part of path that does
    // not exist yet is recorded for deletion, an existing key has its values saved.
    BOOL BeforeKey(HKEY hive, const STRING& path);
    // A new file written beside an old one in use, to take its place at the next restart.
    BOOL BesidePending(const std::wstring& file);

    // Plays the journal back in reverse and deletes it.
    void Rollback();
    // The changes stay: the kept old files and the journal are deleted.
    void Commit();

private:
    BOOL Append(const std::string& line, BOOL flush);

    HANDLE File;
    std::wstring Folder;
    std::wstring Path;
    std::vector<std::string> Lines;
    // The folder BeforeFolders last found or recorded: the entries of an archive come folder
    // by folder, so most calls ask about the one before.
    std::wstring KnownFolder;
    // Folders recorded as created, in lower case.
    std::unordered_set<std::wstring> NewFolders;
    BOOL RecordFolders(const std::wstring& path);
};

namespace SETUP {

// Finds the journal a killed installation of inikey left and completes it: undoes what it
// recorded, or, when that run had already succeeded, finishes its cleanup. TRUE when there
// was one. Says so in the log.
BOOL CompleteInterruptedRun(const STRING& inikey);

}  // namespace SETUP
