// The removal of an installed product: the start from the product's directory, the private
// copy in the temporary directory that carries on the work, the three-page removal wizard and
// the worker that undoes what the installation recorded. Everything the removal deletes is
// checked against the product's directory and the system's own folders first.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <unordered_map>

#include "base/strings.h"
#include "setup/setupdialog.h"

class PROGRESSBAR;
class DATADIALOG;

// Registry path of the uninstall records below HKEY_LOCAL_MACHINE.
#define UNINSTALL_RECORDKEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
// The folder of a private copy in the temporary directory begins with this.
#define UNINSTALL_COPYPREFIX "QuendalRemove-"

// Step ids of the removal wizard; its last step is STEPFINISH.
constexpr int STEPFEEDBACK = 11;
constexpr int STEPREMOVALOPTIONS = 12;

// The product key from the command line (the record's name).
extern STRING gRemoveKey;
// "UninstallPath" of the record: the product's directory.
extern STRING gUninstallPath;
// "AppName" of the record, or the product key when that is missing or empty.
extern STRING gRemoveAppName;
// "0" keeps the user's data, "1" removes everything; set by the options page.
extern STRING gRemovalOption;

namespace SETUP {
// The installation's language from the record of key (its "Language" value) becomes gLocale
// and its module, found beside program, is bound, so that the removal speaks it; a record
// without one changes nothing. Called before any text is shown, unless "-LANG" says otherwise.
void UseRecordedLanguage(const STRING& key, const STRING& program);
}  // namespace SETUP

// Handed to SETUP::RemoveWorker by the progress page. The objects belong to the main thread
// and outlive the worker (the page waits for it); the worker uses only their windows, and
// only through sent messages.
struct REMOVEBLOCK {
    SETUPDIALOGBOX* pWizard;
    DATADIALOG* pPage;
    PROGRESSBAR* pProgress;
};

class REGISTRY;

namespace SETUP {

// Fills table with the three removal steps and the end entry; the rest is zeroed.
void BuildRemoveSteps(SETUPSTEP* table, int count);

// The options page's choice before anyone answers it: "1" (everything) when the product
// lies on a mobile device, whose manager this runs to remove it (TRUE), or with "/REMOVEALL";
// "0" (keep the user's data) otherwise.
BOOL PresetRemovalOption();
// Page procedures of the removal steps.
int FeedbackPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int RemovalOptionsPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int RemovalProgressPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);

// The feedback mail for comment, built from the record's "Version" and "UninstallEmail"
// (or the product's feedback setting), is shown in the mail dialog. FALSE, and nothing
// shown, when the setting names no usable recipient or server.
BOOL SendFeedbackMail(const STRING& comment);
// The feedback mail's subject in the language module's words.
STRING FeedbackMailSubject(const STRING& appname, const STRING& version);

// Worker-thread procedure for OSYS::CreateThread; block is a REMOVEBLOCK. Always returns 0.
unsigned __stdcall RemoveWorker(void* block);
// The same work on bare windows: the wizard frame, the progress bar and the page.
void RemoveWindows(HWND wizard, HWND progress, HWND page);

// A value of an open key as text; null when it cannot be read or is empty.
STRING RecordText(REGISTRY& key, const char* value);

// TRUE when entry is a relative name that stays below the folder it is joined to: no drive,
// no root or UNC prefix, no ".." or other all-dot component, no control characters. With
// subfolders FALSE, separators are refused as well (a plain file name).
BOOL IsContainedName(const STRING& entry, BOOL subfolders);
// The full form of path (GetFullPathNameA) without a trailing "\"; null when the path is
// not absolute or cannot be resolved.
STRING FullPath(const STRING& path);
// TRUE when path lies strictly inside folder (both resolved to their full form).
BOOL IsInsideFolder(const STRING& path, const STRING& folder);
// TRUE when some existing component of relative below base (base itself excluded) is a
// junction or symbolic link.
BOOL CrossesLink(const STRING& base, const STRING& relative);
// TRUE when what the system reaches by opening path, links followed, lies strictly inside
// folder (links followed as well); also TRUE when path cannot be opened at all, since there
// is then nothing behind it to reach. Some systems delete the target of a file link instead
// of the link, so a file that resolves elsewhere must not be deleted.
BOOL ResolvesInside(const STRING& path, const STRING& folder);
// The same against a folder already given in the form FinalPath returns.
BOOL ResolvesBelow(const STRING& path, const STRING& finalfolder);
// The path the system reaches when it opens path, links followed; null when it cannot be
// opened.
STRING FinalPath(const STRING& path);
// NULL when the tree at dir may be deleted as a whole; otherwise the reason it may not:
// it is no absolute path, a drive or share root, a link, or it is (or holds) the Windows or
// system folder, a Program Files folder, the profiles folder or a user profile, the
// temporary folder, or a Desktop, Documents, Start menu or application-data root.
const char* TreeRefusal(const STRING& dir);

// What a refused product folder failed on.
enum { PROOF_PATH, PROOF_MARK, PROOF_SYSTEM, PROOF_GROUP };
// path as the system reaches it, links followed, without the "\\?\" prefix; null when it
// cannot be opened.
STRING RealPath(const STRING& path);
// NULL when the removal may work in the folder recorded (the record's "UninstallPath") of
// the installation id: the system reaches it under that very name, it is no network path,
// and it holds the installation's report with that id; with everything set it also is no
// folder that is never removed as a whole (EverythingRefusal). Otherwise the reason, and
// kind tells which check failed. real receives the proven folder's full path, null when
// refused.
const char* ProveProductFolder(const STRING& recorded, const STRING& id, BOOL everything, STRING* real,
                               int* kind);
// NULL when the tree at real (a resolved path) may be removed as a whole; otherwise why
// not: a network path, anything TreeRefusal refuses, anything at or below the Windows
// folder or a shared program folder, a known folder or a folder that holds one, the
// profiles folder, a profile or one of its folders.
const char* EverythingRefusal(const STRING& real);
// The one rule for every path the removal deletes: the full path of relative below realbase
// (a proven folder) when relative is a contained name (IsContainedName), crosses no link and
// what the system reaches by it lies strictly inside realbase; null otherwise.
STRING PathInside(const STRING& realbase, const STRING& relative, BOOL subfolders = TRUE);

// What the system said about an entry of a proven folder.
struct LISTEDENTRY {
    BOOL Exists = FALSE;  // the entry was found; the rest is unset otherwise
    DWORD Attributes = 0;
    long long Size = 0;
    unsigned long long Time = 0;  // last write time as a FILETIME
};

// PathInside for the many names of one removal below one proven folder: each folder on the
// way is proven once, and a name in it is then only checked for being a link itself, which
// is all that could take it elsewhere. With listed given, the name's folder is listed once
// (one search for all its entries instead of look-ups per name) and listed receives what the
// listing says about the name; a name the listing does not hold (gone, or asked for under
// another spelling) is looked up by itself. Each name is handed out of a listing once: a
// name asked for again is looked up afresh. listed stays unset when the result is null.
class PATHSINSIDE {
public:
    explicit PATHSINSIDE(const STRING& realbase) : Base(realbase) {}
    STRING Path(const STRING& relative, LISTEDENTRY* listed = NULL);

private:
    STRING Base;
    std::map<std::string, STRING> Folders;
    // The listed entries not yet handed out, by their paths in the system's form; a folder's
    // pattern ("folder\*", never a name) stands for the folder once it is listed.
    std::unordered_map<std::wstring, LISTEDENTRY> Listings;
    const LISTEDENTRY* Take(const WSTRING& path, LISTEDENTRY* listed);
};

// Creates a new folder with an unpredictable name UNINSTALL_COPYPREFIX... in temp that only
// the current user, the Administrators and SYSTEM can open, and its guard (CopyGuardName),
// which the caller holds while the folder is in use. Its path, or null (and no guard) on
// failure.
STRING MakePrivateFolder(const STRING& temp, HANDLE* guard);
// The name of the mutex that marks a private folder as in use: every process that works
// with the folder holds it open.
STRING CopyGuardName(const STRING& folder);
// Deletes the private folders in temp that no running process guards: those of copies that
// were killed or failed.
void DeleteStaleCopies(const STRING& temp);
// TRUE when dir is such a folder directly inside temp.
BOOL IsPrivateFolder(const STRING& dir, const STRING& temp);
// The first process of a removal: runs the copy program in folder with arguments and waits
// for its report (or its end). TRUE when the copy ran; *exitcode is then its result.
BOOL RunRemovalCopy(const STRING& program, const STRING& arguments, const STRING& folder, int* exitcode);
// The copy: takes over the report channel that RunRemovalCopy passed on ("-handover").
void TakeHandover();
// The copy, before the removal: starts on a thread of its own the check of productdir that
// ReportToStarter makes before it deletes anything there (nothing without "-handover").
void CheckStarterFolderEarly(const STRING& productdir);
// A removal that runs without a copy of itself: TRUE when the program's own files can leave
// productdir for a private folder in temp while it runs (both lie on one volume).
BOOL OwnFilesCanMoveAside(const STRING& productdir, const STRING& temp);
// Such a removal at its end, when the product was removed: the program's own files (its
// program file and language modules) that are left in productdir and that recordedfiles
// lists are moved into a new private folder in temp, which is scheduled for deletion at the
// next system start, and productdir is removed when it is empty; nothing when productdir is
// no longer reached under its own name (a link put in its place).
void MoveOwnFilesAside(const STRING& temp, const STRING& productdir, const STRING& recordedfiles, BOOL removed);
// The copy, at its end: reports exitcode to the first process and waits for it to end. When
// the product was removed, the first process's program file and language modules (the
// names of the copy's own files) are then deleted from productdir where recordedfiles (the
// record's "UninstallFiles") lists them, and productdir itself when it is empty.
void ReportToStarter(int exitcode, const STRING& productdir, const STRING& recordedfiles, BOOL removed);
// Schedules every file in dir, then dir itself, for deletion at the next system start.
// Returns the number of entries scheduled.
int ScheduleFolderDeletion(const STRING& dir);

}  // namespace SETUP
