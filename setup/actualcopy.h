// The copy step's work: unpacks "setup.fil" and "custom.fil" into gInstallDir, copies the
// loose files, registers file types and writes the uninstall record, with the product's
// service stopped around it and the product hook told before and after.
#pragma once

#include <windows.h>

#include "base/strings.h"

class SETUPDIALOGBOX;
class PROGRESSBAR;
class DATADIALOG;
class JOURNAL;

// Handed to SETUP::ActualCopy by the copy page. The three objects belong to the main thread
// and outlive the worker (the page waits for it); the worker uses only their windows, and
// only through sent or posted messages.
struct ACTUALCOPYBLOCK {
    SETUPDIALOGBOX* pWizard;    // the wizard frame
    PROGRESSBAR* pProgress;     // the copy page's progress bar, range 0 to 100
    DATADIALOG* pPage;          // the copy page (status text is its control IDC_COPY_STATUS)
};

// Registry path of the uninstall records below HKEY_LOCAL_MACHINE.
#define ACTUALCOPY_UNINSTALLPATH "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"

namespace SETUP {

// Worker-thread procedure for OSYS::CreateThread; block is an ACTUALCOPYBLOCK. Ends by
// enabling the buttons and, when configured, posting Next to the wizard. Always returns 0.
unsigned __stdcall ActualCopy(void* block);

// The same work on bare windows: the wizard frame (holding the Back, Next and Cancel
// buttons), the progress bar and the page. ActualCopy calls it with the block's windows; a
// run without windows passes NULL for all three.
void ActualCopyWindows(HWND wizard, HWND progress, HWND page);

// From any thread: the running copy stops before its next entry and undoes what it wrote, as
// Cancel in one of its questions does. ResetCopyCancel before a copy starts.
void CancelCopy();
void ResetCopyCancel();

// Looks before the copy step writes anything: the archives in the current directory open,
// list and can be unpacked, and installdir's volume has room for what they hold. FALSE,
// after telling the user (owner is the wizard) and recording the failed outcome, when not.
BOOL CheckBeforeCopy(HWND owner, const STRING& installdir);
// Surveys the archives on a thread of its own while the wizard's pages are shown;
// CheckBeforeCopy takes that survey for an archive that is as it was then (the same full
// name, size and last write), and surveys anew otherwise.
void SurveyArchivesAhead();
// Waits for that survey to end; before the program ends, which would take its data away.
void EndSurveysAhead();
// Records the failed outcome with reason and shows text in an error box owned by owner.
void ReportCopyFailure(HWND owner, const STRING& text, const char* reason);

// Registers the file types of list (the "|"-separated "FileTypes" entries) under
// HKEY_CLASSES_ROOT, their programs and icons taken relative to installdir. Appends
// extension, "|", class and "|" of every registered type to rootclasses; incomplete entries
// are skipped, and so are names the system owns. Only keys that this installation (or an
// earlier one of the product, by its record) made count as its own; in every other key the
// state before is appended to *restore as "path*hex of the old default", "path*" (it had
// none) or "path" (made below an existing key), "|" between. With a journal every key is
// journalled before it is written.
void RegisterFileTypes(const STRING& list, const STRING& installdir, STRING& rootclasses,
                       JOURNAL* journal = NULL, STRING* restore = NULL);
// The record's value with the restore list of RegisterFileTypes.
#define FILETYPES_RESTOREVALUE "UninstallRootRestore"

// Writes the uninstall record of inikey below ACTUALCOPY_UNINSTALLPATH: the product's
// values from gSetupConfig, files (for "UninstallFiles") and rootclasses (for
// "UninstallRootClasses", a trailing "|" removed) and the installation id of the report in
// installdir (empty when none could be written). installedbytes, when not negative, is the
// size of the files of files as the copy left them; otherwise they are measured. FALSE when
// the key cannot be opened.
BOOL WriteUninstallRecord(const STRING& inikey, const STRING& installdir, const STRING& files,
                          const STRING& rootclasses, const STRING& installationid = STRING(""),
                          long long installedbytes = -1);

// A copy of the value of key in gSetupConfig, null when the key is missing. Unlike the
// table's own operator[] it never adds the key, so "is the key present" stays answerable.
STRING CopyConfigValue(const char* key);

// Runs program synchronously (no message pumping) and returns its exit code; 1 when it
// cannot be started.
int StartProgramExitCode(const char* program, const char* args, const char* workdir,
                         const char* title);

}  // namespace SETUP
