/*
 * Runs one installation copy, from the check before the first write to the commit of the undo
 * journal. A COPYRUN object carries the state from step to step: the journal, the report, the list
 * and size of the unpacked files, and whether the service must be started again. Changes are
 * entered in the journal before they are made, so that Undo can roll them back when unpacking
 * fails or is cancelled. Once the archives are through, no later step leads to Undo. Two globals
 * outlive a run: the cancel flag, which other threads may set, and the mark that the last copy
 * failed.
 */
#include "setup/actualcopy.h"
#include "setup/installreport.h"

#include <commctrl.h>
#include <limits.h>
#include <string.h>

#include <string>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/msgbox.h"
#include "gui/wincontrols_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "services/unzipper.h"
#include "setup/copydetails.h"
#include "setup/filesinuse.h"
#include "setup/install.h"
#include "setup/journal.h"
#include "setup/outcome.h"
#include "setup/setupdialog.h"
#include "setup/setupglobals.h"
#include "setup/unattended.h"

namespace {

// The copy step is part of the installation module; its assertions name that module.
const char kAssertSource[] = "install.cpp";

const char kServiceProgram[] = "service.exe";
const char kServiceTitle[] = "Quendal Service-Control";
// A list that matches no real entry name.
const char kNoList[] = "<NULL>";

// Picks out the placeholder entries that ExtractArchive deletes again after unpacking.
// "data/dummy.tmp" matches, "dummy.tmp.bak" does not.
BOOL EndsWithDummy(const STRING& name)
{
    static const char kDummy[] = "dummy.tmp";
    // sizeof counts the terminating zero, so n is 9. The length test keeps Right from being asked
    // for more characters than the name has.
    const int n = (int)sizeof(kDummy) - 1;
    return name.Length() >= n && name.Right(n) == kDummy;
}

// cumulative * 100 / total, also for sizes where the product would not fit in 64 bits; an
// archive without bytes counts as done.
int Percent(long long cumulative, long long total)
{
    if (total <= 0)
        return 100;
    // Up to LLONG_MAX / 100 the product fits and integer division rounds down: 512 of 2048 gives
    // 25. Above that, long double avoids the overflow at the price of some precision.
    long long percent = cumulative <= LLONG_MAX / 100
                            ? cumulative * 100 / total
                            : (long long)((long double)cumulative * 100 / (long double)total);
    // The clamp keeps the result within the bar's range even if the sizes do not add up: 300 of
    // 200 would be 150 and becomes 100.
    return percent < 0 ? 0 : percent > 100 ? 100 : (int)percent;
}

// The service control program of the target directory, when it is there and the system
// can run services at all.
BOOL ServiceAvailable(const STRING& installdir, FILENAME& program)
{
    // program is filled in even when the answer is FALSE, so callers must go by the return value
    // and not by the name.
    program = FILENAME(installdir, kServiceProgram);
    return program.Exists() && OSYS::GetWinVersion() >= 1;
}

// Bounded waits for the product's service program: a service that does not answer must not
// hold the installation.
const DWORD kServiceWait = 60000;

// How an entry or an archive ended. STEP_DONE lets the loops go on; the other three travel
// unchanged up to Run, which hands them to Undo, where they decide the message and the recorded
// outcome.
enum STEPRESULT {
    STEP_DONE,
    STEP_ABANDONED,     // "No" to the retry question
    STEP_CANCELLED,     // Cancel in a question
    STEP_FAILED,        // cannot go on; FailureText says why
};

// Set by a copy that ended without success: its outcome does not belong to the next try.
BOOL gCopyFailedBefore = FALSE;

// Set by CancelCopy from another thread and read by ExtractArchive between entries, both through
// Interlocked calls. A run does not clear it, so without ResetCopyCancel the next copy would stop
// before its first entry.
volatile LONG gCopyCancel = 0;

std::wstring Wide(const STRING& text)
{
    // The L"" stands in for a null text, so that no null pointer reaches the std::wstring
    // constructor.
    WSTRING wide(text);
    return std::wstring(wide.Text() ? wide.Text() : L"", (size_t)wide.Length());
}

STRING Narrow(const std::wstring& text) { return SETUP::NarrowName(text); }

// Cuts at the last separator of either kind: "C:\App\lib\a.dll" gives "C:\App\lib". A name without
// a separator gives an empty string, and a trailing separator is all that a path ending in one
// loses.
std::wstring ParentOf(const std::wstring& path)
{
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// The state and the steps of a single copy. ActualCopyWindows makes a new object for each call, so
// a second try starts with an empty journal object, file list and report.
class COPYRUN {
public:
    // The target directory is copied here, so a later change of gInstallDir does not move a copy
    // that is under way.
    COPYRUN(HWND wizard, HWND progress, HWND page)
        : hWizard(wizard), hProgress(progress), hPage(page), InstallDir(gInstallDir),
          Files(""), RootClasses(""), InstalledBytes(0), EntryBytes(0), ServiceStopped(FALSE), ShownPercent(-1), RestartNeeded(FALSE),
          FailureReason("")
    {
    }

    void Run();

private:
    HWND hWizard;
    HWND hProgress;
    HWND hPage;
    STRING InstallDir;
    STRING Files;           // becomes "UninstallFiles"
    STRING RootClasses;     // becomes "UninstallRootClasses"
    INSTALLREPORT Report;   // what was written, for the removal and "-verify"
    long long InstalledBytes;   // size of the files named in Files, as the copy left them
    long long EntryBytes;       // what the entry ExtractEntry handled last adds to it
    // TRUE from a successful "/STOP" until StartService. It keeps a service that this run did not
    // stop from being started by it.
    BOOL ServiceStopped;
    int ShownPercent;       // last position sent to the bar, -1 before the first
    BOOL RestartNeeded;     // a file in use waits for the next restart
    JOURNAL Journal;
    STRING FailureText;     // shown after the undo when a step failed
    // Kept as a bare pointer and read later by Undo, so Fail must be given text that outlives the
    // run, such as a literal.
    const char* FailureReason;
    std::wstring Staging;   // where replacements for files in use are unpacked first

    void SetStatus(int textid);
    void SetProgress(int percent);
    // SetProgress only when the bar would move: the bar lives on the wizard's thread, and a
    // sent message per entry would make the copy wait for it thousands of times.
    void MoveProgress(int percent);
    void EnableButton(int id);
    BOOL RunService(const char* args);
    void StopService();
    void StartService();
    STEPRESULT Fail(int textid, const STRING& file, const STRING& entry, const char* reason);
    STEPRESULT ExtractArchive(int index);
    STEPRESULT ExtractEntry(UNZIPPER& unzipper, const STRING& archive, const STRING& name);
    STEPRESULT ReplaceAtRestart(UNZIPPER& unzipper, const STRING& name, const std::wstring& target);
    int AskFileInUse(const std::wstring& target);
    void RemoveStaging();
    void Undo(STEPRESULT why);
    void CopyLooseFiles();
    void CallHooksAfterCopy();
    void Finish(int nocopycomplete);
};

void COPYRUN::SetStatus(int textid)
{
    STRING text = OSYS::GetStringFromResource(textid);
    CONTROL(hPage, IDC_COPY_STATUS).SetText(text);
}

void COPYRUN::SetProgress(int percent)
{
    // Remembered before the post and also without a bar, so MoveProgress recognises a repeated
    // value in either case.
    ShownPercent = percent;
    // Posted: a sent message would hold the copy until the wizard's thread has drawn the bar
    // anew, a hundred times per archive. Without a bar nothing is posted: the post would land
    // in the queue of the thread that runs the copy.
    if (hProgress) PostMessageA(hProgress, PBM_SETPOS, (WPARAM)percent, 0);
}

void COPYRUN::MoveProgress(int percent)
{
    if (percent != ShownPercent)
        SetProgress(percent);
}

void COPYRUN::EnableButton(int id)
{
    // In a run without windows GetDlgItem finds nothing and EnableWindow fails without effect, so
    // callers need no test of their own.
    EnableWindow(GetDlgItem(hWizard, id), TRUE);
}

// TRUE when the service program ran and ended with 0 within the bound.
BOOL COPYRUN::RunService(const char* args)
{
    FILENAME program;
    if (!ServiceAvailable(InstallDir, program))
        return FALSE;
    PROCESS_INFORMATION process = {};
    // Started without STARTPROGRAM_SYNC, because the wait below needs the process handle to be
    // able to give up after kServiceWait.
    if (!OSYS::StartProgram(program.Text(), args, InstallDir.Text(), kServiceTitle, 0, &process)) {
        Logit("SETUP::ActualCopy service %s cannot be started\n", args);
        return FALSE;
    }
    // Stays 1 when the wait runs out, so a program that is still running does not pass for a
    // success. Asking for its exit code then would give STILL_ACTIVE.
    DWORD code = 1;
    if (WaitForSingleObject(process.hProcess, kServiceWait) != WAIT_OBJECT_0)
        Logit("SETUP::ActualCopy service %s did not end within %lu seconds; the installation goes on\n", args,
              (unsigned long)(kServiceWait / 1000));
    else
        GetExitCodeProcess(process.hProcess, &code);
    // Closing the handles does not end the process; one that overran the wait goes on by itself.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    Logit("StartProgramExitCode returns %d\n", (int)code);
    return code == 0;
}

// Comes before unpacking because Windows does not let the program file of a running process be
// overwritten. On a first installation the target has no service program yet, RunService returns
// FALSE and the flag stays off.
void COPYRUN::StopService()
{
    if (RunService("/STOP")) {
        ServiceStopped = TRUE;
        Logit("SETUP::ActualCopy Application Service was stopped\n");
    }
}

void COPYRUN::StartService()
{
    if (!ServiceStopped)
        return;
    // Cleared before the start, so a second call does nothing. Both the undo and the successful
    // end of Run come through here.
    ServiceStopped = FALSE;
    RunService("/START");
    Logit("SETUP::ActualCopy Application Service was restarted\n");
}

// Prepares the failure but shows nothing: Undo displays the text after the rollback. Returning
// STEP_FAILED lets a caller store the reason and leave in one statement.
STEPRESULT COPYRUN::Fail(int textid, const STRING& file, const STRING& entry, const char* reason)
{
    FailureText = SETUP::FillPlaceholders(OSYS::GetStringFromResource(textid), "$FILE", file, "$ENTRY", entry);
    // A second pass over the text, because each call fills two placeholders: first $FILE and
    // $ENTRY, then $DIR and $PROGRAM.
    FailureText = SETUP::FillPlaceholders(FailureText, "$DIR", InstallDir, "$PROGRAM", SETUP::CopyConfigValue("AppName"));
    FailureReason = reason;
    return STEP_FAILED;
}

int COPYRUN::AskFileInUse(const std::wstring& target)
{
    STRING holder = SETUP::FileHolder(target);
    // The sentence about the holding program is built separately, so that $HOLDER vanishes from
    // the question when no holder is known.
    STRING holdertext = holder.IsEmpty() ? STRING("")
                                         : SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_FILE_IN_USE_HOLDER),
                                                                   "$PROGRAM", holder, "$FILE", STRING(""));
    STRING question = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_FILE_IN_USE_QUESTION), "$FILE",
                                              Narrow(target), "$HOLDER", holdertext);
    // ExtractEntry acts on IDRETRY and IDCANCEL by name and takes whatever else comes back as
    // consent to replace the file at the restart.
    int answer = DIDUZIVAZO::RetryIgnoreCancelMsgBox(hWizard, OSYS::GetStringFromResource(IDS_SETUP_TITLE), question);
    Logit("SETUP::ActualCopy %s is in use, answer= %d\n", Narrow(target).Printable(), answer);
    return answer;
}

// The new file is unpacked beside the staging folder's name, moved next to the old one and
// put in its place by the system at the next start.
STEPRESULT COPYRUN::ReplaceAtRestart(UNZIPPER& unzipper, const STRING& name, const std::wstring& target)
{
    // The staging folder is named once per run, at the first file in use, and lies inside the
    // target directory. It is thus on the target's volume, which the moves below need as they do
    // not allow copying. Process id 4660 gives "\~setup-1234", the id in hexadecimal.
    if (Staging.empty()) {
        wchar_t folder[32];
        wsprintfW(folder, L"\\~setup-%lx", (unsigned long)GetCurrentProcessId());
        Staging = Wide(InstallDir) + folder;
    }
    STRING staging = Narrow(Staging);
    // ExtractEntry may have turned this on for the real target; the staged file is unpacked
    // without that restriction.
    unzipper.NewOnly = FALSE;
    std::wstring staged = unzipper.TargetPath(name, staging);
    wchar_t suffix[24];
    wsprintfW(suffix, L".~%lx.new", (unsigned long)GetCurrentProcessId());
    const std::wstring beside = target + suffix;
    // The staged file, its folders and the pending file beside the target are journalled before
    // the first of them is written. The tests run left to right, so an entry without a usable path
    // stops before the journal is touched.
    if (staged.empty() || !Journal.BeforeFolders(ParentOf(staged)) || !Journal.BeforeFile(staged) ||
        !Journal.BesidePending(beside))
        return Fail(IDS_CHECK_NO_JOURNAL, STRING(""), STRING(""), "the undo journal cannot be written");
    // Reported from the staging folder but under the entry's own name, since the target still
    // holds the old file. EntryBytes therefore gets the size of the new one.
    if (unzipper.Extract(name, staging) && Report.Add(staging, name))
        EntryBytes = Report.Find(name)->Size;
    // Two moves are needed: RemoveStaging clears the staging folder at the end of the run, so a
    // file left there would be gone before the system could move it at the restart. Whether the
    // staged file exists decides here, not what Extract returned.
    if (GetFileAttributesW(staged.c_str()) == INVALID_FILE_ATTRIBUTES || !MoveFileExW(staged.c_str(), beside.c_str(), MOVEFILE_REPLACE_EXISTING) ||
        !MoveFileExW(beside.c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        Logit("SETUP::ActualCopy %s cannot be prepared for the restart, error=%lu\n", name.Printable(),
              (unsigned long)GetLastError());
        return Fail(IDS_EXTRACT_FAILED_QUESTION, name, STRING(""), "a file in use cannot be replaced at the restart");
    }
    Logit("SETUP::ActualCopy %s is replaced at the next restart\n", name.Printable());
    // Makes Run record the restart outcome and show the matching status text once the copy is
    // complete.
    RestartNeeded = TRUE;
    return STEP_DONE;
}

// Does nothing unless a file was in use, since Staging is named on first need. RemoveDirectoryW
// then takes away the folder itself, which works only when it is empty.
void COPYRUN::RemoveStaging()
{
    if (Staging.empty())
        return;
    OSYS::DeleteTree(Narrow(Staging), STRING("*.*"), TRUE);
    RemoveDirectoryW(Staging.c_str());
}

// Journals an entry and unpacks it, repeating until it succeeds, the user gives up or a failure
// leaves no choice. On STEP_DONE the report and EntryBytes describe the entry; ExtractArchive does
// the listing.
STEPRESULT COPYRUN::ExtractEntry(UNZIPPER& unzipper, const STRING& archive, const STRING& name)
{
    // Cleared first, so that an entry whose size cannot be found does not add the previous entry's
    // bytes again.
    EntryBytes = 0;
    BOOL assumednew = FALSE;
    const std::wstring target = unzipper.TargetPath(name, InstallDir);
    if (!target.empty()) {
        // Directory entries in a zip archive end in '/'. For "lib/" the folder itself is
        // journalled; for "lib/a.dll" the folder that holds the file and then the file.
        const BOOL directory = name.Length() > 0 && name[name.Length() - 1] == '/';
        if (!Journal.BeforeFolders(directory ? target : ParentOf(target)) ||
            (!directory && !Journal.BeforeFile(target, &assumednew)))
            return Fail(IDS_CHECK_NO_JOURNAL, STRING(""), STRING(""), "the undo journal cannot be written");
    }
    // A file the journal took for new must not replace one that is there after all.
    unzipper.NewOnly = assumednew;
    // Another round follows when a file taken for new turns out to exist, when the user chooses
    // Retry for a file in use, and when the user says Yes after another failure.
    for (;;) {
        // Needed beside the return value, because Extract also succeeds when the overwrite rules
        // leave an existing file in place.
        int extracted = 0;
        if (unzipper.Extract(name, InstallDir, &extracted)) {
            // A file the overwrite rules kept is the user's, not this installation's.
            if (extracted && unzipper.Written.Valid) {
                // Size, time and checksum come from the unpacking itself, so the file need not be
                // read again for the report.
                Report.Add(name, unzipper.Written.Size, unzipper.Written.Time, unzipper.Written.Crc);
                EntryBytes = unzipper.Written.Size;
            } else {
                if (extracted && name.Length() > 0 && name[name.Length() - 1] != '/')
                    Report.Add(InstallDir, name);
                // A kept file counts as it is.
                long long size = FILENAME(InstallDir, name).Size();
                // A size below zero, as for a file that is not there, counts as nothing instead of
                // lowering the total.
                EntryBytes = size > 0 ? size : 0;
            }
            return STEP_DONE;
        }
        if (unzipper.LastFailure == UNZIPPER::FAILED_EXISTS) {
            unzipper.NewOnly = FALSE;
            // The journal must correct its entry before the next round overwrites the file;
            // otherwise a rollback would treat the user's old file as one that this copy created.
            if (!Journal.NotNew(target))
                return Fail(IDS_CHECK_NO_JOURNAL, STRING(""), STRING(""), "the undo journal cannot be written");
            continue;
        }
        // This failure and the next lie in the archive's own data, so they end the step without a
        // retry question.
        if (unzipper.LastFailure == UNZIPPER::FAILED_ARCHIVE)
            return Fail(IDS_CHECK_ARCHIVE_DAMAGED, archive, name, "the product archive is damaged");
        if (unzipper.LastFailure == UNZIPPER::FAILED_OVERSIZED)
            return Fail(IDS_CHECK_ARCHIVE_OVERSIZED, archive, name, "an entry expands beyond its size");
        // Checked after the archive failures, so the user is asked about another program only when
        // the target is really held.
        if (!target.empty() && SETUP::IsFileInUse(target)) {
            int answer = AskFileInUse(target);
            if (answer == IDRETRY)
                continue;
            if (answer == IDCANCEL)
                return STEP_CANCELLED;
            return ReplaceAtRestart(unzipper, name, target);
        }
        STRING question = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_EXTRACT_FAILED_QUESTION),
                                                  "$FILE", name, "$PROGRAM", SETUP::CopyConfigValue("AppName"));
        // No is the default answer and abandons the copy; Yes falls through to the next round of
        // the loop.
        if (!DIDUZIVAZO::YesNoMsgBoxDefaultNo(hWizard, OSYS::GetStringFromResource(IDS_SETUP_TITLE), question)) {
            Logit("SETUP::ActualCopy copy abandoned at %s\n", name.Printable());
            return STEP_ABANDONED;
        }
    }
}

// Unpacks one archive: index 0 is the product's, with the overwrite lists from the configuration,
// and index 1 the custom one, which gets kNoList for both. The first entry that does not end in
// STEP_DONE stops it, and its result goes to the caller.
STEPRESULT COPYRUN::ExtractArchive(int index)
{
    const BOOL product = index == 0;
    STRING archive(product ? "setup.fil" : "custom.fil");
    STRING asklist(kNoList), protectlist(kNoList);
    if (product) {
        asklist = SETUP::CopyConfigValue("AskOverwrite");
        protectlist = SETUP::CopyConfigValue("ProtectedFiles");
        if (asklist.IsNull())
            asklist = "";
        if (protectlist.IsNull())
            protectlist = "";
    }

    UNZIPPER unzipper(archive, asklist, protectlist);
    unzipper.Owner = hWizard;
    const long long total = unzipper.Total;
    Logit("SETUP::ActualCopy %s holds %d entries, %lld bytes\n", archive.Printable(),
          unzipper.Count(), total);
    // An archive that cannot be read is the maker's or the download's fault, not ours; it
    // was logged where it was read.
    if (total < 1 && unzipper.Readable())
        Assert(0, "total>0", kAssertSource, __LINE__, archive.Printable());

    STRING name;
    // GetFirst and GetNext set name and return the bytes to add, so cumulative already includes
    // the entry being unpacked. With entries of 300 and 700 bytes and a total of 1000, the bar
    // shows 30 after the first and 100 after the second. An empty name ends the loop.
    long long cumulative = unzipper.GetFirst(name);
    while (name.NotEmpty()) {
        // Exchanging 0 for 0 is an atomic read that leaves the flag as it is. The test lies
        // between entries, so one that has begun is finished first.
        if (InterlockedCompareExchange(&gCopyCancel, 0, 0)) {
            Logit("SETUP::ActualCopy cancelled before %s\n", name.Printable());
            return STEP_CANCELLED;
        }
        SETUP::CopyDetailsCurrent(name);
        STEPRESULT result = ExtractEntry(unzipper, archive, name);
        if (result != STEP_DONE)
            return result;
        // The bar follows the product archive alone; starting again from 0 for the custom archive
        // would make it jump back.
        if (product)
            MoveProgress(Percent(cumulative, total));
        // A placeholder entry is unpacked like the others, which creates its folder, and is then
        // deleted. It enters neither Files nor InstalledBytes.
        if (!EndsWithDummy(name)) {
            // The bar goes between names, so Files has none at either end: "app.exe|lib/a.dll".
            if (Files.NotEmpty())
                Files.Append("|");
            Files.Append(name);
            InstalledBytes += EntryBytes;
            SETUP::CopyDetailsAdd(SETUP::COPYDETAIL_FILE, name);
        } else {
            FILENAME(InstallDir, name).Delete();
        }
        cumulative += unzipper.GetNext(name);
    }
    return STEP_DONE;
}

// Takes back what the copy wrote and then tells the user. The service is started after the
// rollback, so that it runs from the restored files.
void COPYRUN::Undo(STEPRESULT why)
{
    SetStatus(IDS_COPY_UNDOING);
    RemoveStaging();
    Journal.Rollback();
    StartService();
    // Tells the next Run to clear the outcome recorded below; otherwise a successful second try
    // would still carry the failure of the first.
    gCopyFailedBefore = TRUE;
    const STRING title = OSYS::GetStringFromResource(IDS_SETUP_TITLE);
    if (why == STEP_FAILED) {
        SETUP::ReportCopyFailure(hWizard, FailureText, FailureReason);
    } else {
        // Cancelling and giving up show the same message but leave different outcomes. A failed
        // step takes the other branch, where ReportCopyFailure records the outcome itself.
        SETUP::SetOutcome(why == STEP_CANCELLED ? SETUP::OUTCOME_CANCELLED : SETUP::OUTCOME_FAILED,
                          why == STEP_CANCELLED ? "cancelled while copying" : "copying abandoned");
        DIDUZIVAZO::InfoMsgBox(hWizard, title,
                               SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_COPY_UNDONE), "$PROGRAM",
                                                       SETUP::CopyConfigValue("AppName"), "$FILE", STRING("")));
    }
    STRING text = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_COPY_UNDONE), "$PROGRAM",
                                          SETUP::CopyConfigValue("AppName"), "$FILE", STRING(""));
    CONTROL(hPage, IDC_COPY_STATUS).SetText(text);
}

// A loose file must name a file below the current directory; anything that could reach
// outside the target directory, or the source itself, is left alone.
BOOL IsPlainRelativeName(const FILENAME& name)
{
    // The colon test also catches "C:a.ini", which is relative to the current directory of a
    // drive.
    if (name.IsEmpty() || name.IsAbsolute() || name.Pos(":") >= 0)
        return FALSE;
    for (int i = 0;; i++) {
        STRING part = name.Token(i, "\\");
        if (part.IsNull())
            return TRUE;
        if (part == "..")
            return FALSE;
    }
}

// Compares full names without regard to case, not the files themselves. It is TRUE when the target
// directory is the current one, where a loose file would be copied onto itself.
BOOL IsSameFile(const STRING& a, const STRING& b)
{
    char fulla[MAX_PATH * 2], fullb[MAX_PATH * 2];
    DWORD na = GetFullPathNameA(a.Printable(), sizeof(fulla), fulla, NULL);
    DWORD nb = GetFullPathNameA(b.Printable(), sizeof(fullb), fullb, NULL);
    // A result of the buffer's size or more means that the name did not fit. A name that cannot be
    // resolved counts as the same file, so CopyLooseFiles skips it rather than risk the source.
    if (na == 0 || nb == 0 || na >= sizeof(fulla) || nb >= sizeof(fullb))
        return TRUE;
    return lstrcmpiA(fulla, fullb) == 0;
}

void COPYRUN::CopyLooseFiles()
{
    STRING list = SETUP::CopyConfigValue("CopyToDest");
    // Token returns null past the end, which ends the loop, and an empty string between two bars,
    // which is skipped: "a.ini||b.ini" yields two files.
    for (int i = 0;; i++) {
        STRING token = list.Token(i, "|");
        if (token.IsNull())
            break;
        if (token.IsEmpty())
            continue;
        FILENAME source(token);
        FILENAME dest(InstallDir, source);
        if (!IsPlainRelativeName(source) || IsSameFile(source, dest)) {
            Logit("SETUP::ActualCopy CopyToDest skips %s\n", source.Printable());
            continue;
        }
        std::wstring target = Wide(dest);
        // A file that cannot be journalled is left out and the list goes on; copying it anyway
        // would leave a change that a rollback does not know of.
        if (!Journal.BeforeFolders(ParentOf(target)) || !Journal.BeforeFile(target)) {
            Logit("SETUP::ActualCopy CopyToDest leaves %s: the change cannot be journalled\n", source.Printable());
            continue;
        }
        // An existing read-only file would refuse to be overwritten. The attribute is cleared
        // again after the copy, because it may come along from the source.
        if (dest.Exists())
            dest.SetReadOnly(FALSE);
        SETUP::CopyDetailsCurrent(source);
        source.Copy(dest, TRUE);
        if (dest.Exists()) {
            dest.SetReadOnly(FALSE);
            SETUP::CopyDetailsAdd(SETUP::COPYDETAIL_FILE, source);
        }
    }
}

// Both kinds of hook are called when both are set. They run before the service is started and
// before the commit, so they find the files in place and the service still stopped.
void COPYRUN::CallHooksAfterCopy()
{
    if (fpSetupHook)
        fpSetupHook(SETUPHOOK_FILESCOPIED, InstallDir.Text());
    if (fpNewSetupHook)
        fpNewSetupHook(NEWSETUPHOOK_COPYDONE, 0, hWizard, hProgress, NULL, NULL);
}

// Hands the wizard back: Cancel usable again and, when configured, Next pressed.
void COPYRUN::Finish(int nocopycomplete)
{
    EnableButton(IDC_WIZARD_CANCEL);
    const int skipcomplete = SETUP::CopyConfigValue("InstallSkipCopyComplete").ToInt();
    if (hWizard && (nocopycomplete || skipcomplete)) {
        HWND next = GetDlgItem(hWizard, IDC_WIZARD_NEXT);
        // Posted, so this thread does not wait until the wizard has acted on the press.
        PostMessageA(hWizard, WM_COMMAND, MAKEWPARAM(IDC_WIZARD_NEXT, BN_CLICKED), (LPARAM)next);
    }
}

// Order matters here: check, journal, stop the service, unpack, register, record, start the
// service, commit. Each early return enables Back, so the user can change something and try again.
void COPYRUN::Run()
{
    SetStatus(IDS_COPY_RUNNING);
    if (gCopyFailedBefore) {
        gCopyFailedBefore = FALSE;
        SETUP::ResetOutcome();
    }
    if (fpNewSetupHook) {
        int type = gInstallType.IsNull() ? 0 : gInstallType.ToInt();
        fpNewSetupHook(NEWSETUPHOOK_COPYSTART, 0, hWizard, hProgress, NULL, (void*)(INT_PTR)type);
    }

    STRING inikey = SETUP::CopyConfigValue("IniKey");
    // Nothing has been written or journalled yet, so no Undo is needed. CheckBeforeCopy has
    // already told the user and recorded the outcome, which the mark below lets the next try
    // clear.
    if (!SETUP::CheckBeforeCopy(hWizard, InstallDir)) {
        gCopyFailedBefore = TRUE;
        EnableButton(IDC_WIZARD_BACK);
        Finish(0);
        return;
    }
    if (!Journal.Begin(inikey.NotEmpty() ? inikey : STRING("Setup"), InstallDir) ||
        !Journal.BeforeFolders(Wide(InstallDir))) {
        wchar_t temp[MAX_PATH + 1] = L"";
        GetTempPathW(MAX_PATH + 1, temp);
        Fail(IDS_CHECK_NO_JOURNAL, STRING(""), STRING(""), "the undo journal cannot be written");
        // Fail has filled $DIR with the target directory; the text is built again to name the
        // temporary folder instead. The reason that Fail stored stays.
        FailureText = SETUP::FillPlaceholders(OSYS::GetStringFromResource(IDS_CHECK_NO_JOURNAL), "$DIR",
                                              Narrow(temp), "$PROGRAM", SETUP::CopyConfigValue("AppName"));
        Undo(STEP_FAILED);
        EnableButton(IDC_WIZARD_BACK);
        Finish(0);
        return;
    }
    // After the journal has begun, so that a journal that cannot be written leaves the service
    // running.
    StopService();

    for (int index = 0; index < 2; index++) {
        // The custom archive is optional. The product archive is not tested here, as
        // CheckBeforeCopy has already refused a missing one.
        if (index == 1 && !FileExists("custom.fil"))
            break;
        STEPRESULT result = ExtractArchive(index);
        if (result != STEP_DONE) {
            Undo(result);
            EnableButton(IDC_WIZARD_BACK);
            Finish(0);
            return;
        }
    }

    CopyLooseFiles();
    STRING restore("");
    SETUP::RegisterFileTypes(SETUP::CopyConfigValue("FileTypes"), InstallDir, RootClasses, &Journal, &restore);
    // Extension and class each get a row, until the empty token after the trailing bar:
    // ".abc|AbcFile|" gives two. Between STRINGs the operator || joins texts, here to
    // "HKEY_CLASSES_ROOT\.abc".
    for (int i = 0; RootClasses.Token(i, "|").NotEmpty(); i++)
        SETUP::CopyDetailsAdd(SETUP::COPYDETAIL_KEY, STRING("HKEY_CLASSES_ROOT\\") || RootClasses.Token(i, "|"));
    SetProgress(100);

    // Without an IniKey there is no name for the uninstall key, so neither the report nor the
    // record is written.
    if (inikey.NotEmpty()) {
        Report.Id = SETUP::NewInstallationId();
        // The id is emptied when the report could not be journalled or written, so that the record
        // does not point to a report that is missing.
        if (Report.Id.IsEmpty() || !Journal.BeforeFile(Wide(FILENAME(InstallDir, INSTALLREPORT_NAME))) ||
            !Report.Write(InstallDir))
            Report.Id = "";
        if (Journal.BeforeKey(HKEY_LOCAL_MACHINE, STRING(ACTUALCOPY_UNINSTALLPATH) || inikey))
        {
            SETUP::WriteUninstallRecord(inikey, InstallDir, Files, RootClasses, Report.Id, InstalledBytes);
            SETUP::CopyDetailsAdd(SETUP::COPYDETAIL_KEY,
                                  STRING("HKEY_LOCAL_MACHINE\\" ACTUALCOPY_UNINSTALLPATH) || inikey);
            REGISTRY record(HKEY_LOCAL_MACHINE, ACTUALCOPY_UNINSTALLPATH, inikey.Text(), REGISTRY_OPENWRITE);
            // The record may come from an earlier installation. With nothing to restore the old
            // value is deleted, or a removal would put back states that no longer apply.
            if (restore.NotEmpty())
                record.Write(FILETYPES_RESTOREVALUE, restore.Text());
            else
                record.DeleteValue(FILETYPES_RESTOREVALUE);
        }
        else
            Logit("SETUP::ActualCopy the record cannot be journalled and is not written\n");
    }

    CallHooksAfterCopy();
    StartService();
    RemoveStaging();
    // Last of the changes: up to here the journal can still describe how to take the installation
    // back.
    Journal.Commit();
    if (RestartNeeded)
        SETUP::SetOutcome(SETUP::OUTCOME_RESTART, "files in use are replaced at the next restart");

    const int nocopycomplete = SETUP::CopyConfigValue("NoCopyComplete").ToInt();
    if (!SETUP::IsSilent())
        OSYS::Pause(500);
    EnableButton(IDC_WIZARD_NEXT);
    // With NoCopyComplete set, Finish presses Next at once, so status text, default button and
    // focus are left alone.
    if (nocopycomplete == 0) {
        SetStatus(RestartNeeded ? IDS_COPY_RESTART_NEEDED : IDS_COPY_DONE);
        SendDlgItemMessageA(hWizard, IDC_WIZARD_NEXT, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        // Only the wizard's own thread may move the focus.
        SendMessageA(hWizard, WMU_WIZARDFOCUS, IDC_WIZARD_NEXT, 0);
    }
    Finish(nocopycomplete);
}

}  // namespace

namespace SETUP {

// The value is copied while both locks are held, so the caller keeps no pointer into a table that
// another thread may change. Code that takes both locks must keep this order, Keys before Values,
// or two threads could block each other.
STRING CopyConfigValue(const char* key)
{
    gSetupConfig.Keys.Lock();
    gSetupConfig.Values.Lock();
    int index = gSetupConfig.IndexOf(key);
    STRING* value = index >= 0 ? gSetupConfig.Values.Item(index) : NULL;
    STRING copy = value ? *value : STRING();
    gSetupConfig.Values.Unlock();
    gSetupConfig.Keys.Unlock();
    return copy;
}

int StartProgramExitCode(const char* program, const char* args, const char* workdir,
                         const char* title)
{
    int exitcode = 1;
    // Set to 1 again, so a failed start does not return something StartProgram left behind.
    // Callers cannot tell this from a program that itself ended with 1.
    if (!OSYS::StartProgram(program, args, workdir, title, STARTPROGRAM_SYNC, NULL, &exitcode))
        exitcode = 1;
    Logit("StartProgramExitCode returns %d\n", exitcode);
    return exitcode;
}

void ActualCopyWindows(HWND wizard, HWND progress, HWND page)
{
    Logit("SETUP::ActualCopy starts for %s\n", gInstallDir.Printable());
    COPYRUN run(wizard, progress, page);
    run.Run();
    Logit("SETUP::ActualCopy ends\n");
}

void CancelCopy() { InterlockedExchange(&gCopyCancel, 1); }

void ResetCopyCancel() { InterlockedExchange(&gCopyCancel, 0); }

// Runs on the worker thread and reduces the block to window handles. A missing object becomes a
// NULL window, which the copy accepts.
unsigned __stdcall ActualCopy(void* block)
{
    ACTUALCOPYBLOCK* copy = static_cast<ACTUALCOPYBLOCK*>(block);
    HWND wizard = copy->pWizard ? copy->pWizard->GetDialogWindow() : NULL;
    HWND progress = copy->pProgress ? copy->pProgress->hWnd : NULL;
    HWND page = copy->pPage ? copy->pPage->GetDialogWindow() : NULL;
    ActualCopyWindows(wizard, progress, page);
    return 0;
}

}  // namespace SETUP
