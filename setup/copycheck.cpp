// What the copy step makes sure of before it writes anything: the archives open and list,
// every entry can be unpacked and keeps to its own data, and the target's volume has room
// for all of it. A failure is explained to the user and nothing is changed.
#include <windows.h>

#include <string>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/msgbox.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "services/zipsurvey.h"
#include "setup/actualcopy.h"
#include "setup/install.h"
#include "setup/installspace.h"
#include "setup/outcome.h"

namespace {

STRING Text(int id) { return OSYS::GetStringFromResource(id); }

// The loose files of "CopyToDest" that the copy step adds to the archives.
long long LooseFileBytes()
{
    long long total = 0;
    STRING list = SETUP::CopyConfigValue("CopyToDest");
    for (int i = 0;; i++) {
        STRING token = list.Token(i, "|");
        if (token.IsNull()) break;
        FILENAME file(token);
        if (token.NotEmpty() && file.IsFile()) total += file.Size();
    }
    return total;
}

const char* const kArchives[] = {"setup.fil", "custom.fil"};
const int kArchiveCount = 2;

// An archive as it was when it was surveyed: the same full name, size and last write.
struct ARCHIVESTATE {
    std::wstring Path;
    ULONGLONG Size = 0;
    ULONGLONG Written = 0;
    BOOL Present = FALSE;
};

ARCHIVESTATE StateOf(const char* archive)
{
    ARCHIVESTATE state;
    wchar_t full[MAX_PATH * 2];
    WSTRING name{STRING(archive)};
    DWORD n = GetFullPathNameW(name.Text(), MAX_PATH * 2, full, NULL);
    if (n == 0 || n >= MAX_PATH * 2) return state;
    state.Path = full;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(full, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return state;
    state.Present = TRUE;
    state.Size = (ULONGLONG)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    state.Written = (ULONGLONG)data.ftLastWriteTime.dwHighDateTime << 32 | data.ftLastWriteTime.dwLowDateTime;
    return state;
}

BOOL SameState(const ARCHIVESTATE& a, const ARCHIVESTATE& b)
{
    return a.Present && b.Present && a.Path == b.Path && a.Size == b.Size && a.Written == b.Written;
}

// The survey made ahead, while the wizard's first windows are made.
struct PREFETCH {
    HANDLE Thread = NULL;
    ARCHIVESTATE States[kArchiveCount];
    ZIPSURVEY Surveys[kArchiveCount];
};
PREFETCH gPrefetch;

unsigned __stdcall PrefetchSurveys(void*)
{
    for (int i = 0; i < kArchiveCount; i++) {
        gPrefetch.States[i] = StateOf(kArchives[i]);
        if (gPrefetch.States[i].Present) gPrefetch.Surveys[i] = SurveyArchive(STRING(kArchives[i]));
    }
    return 0;
}

// The survey of archive i: the one made ahead when the archive is as it was then, else a
// new one.
ZIPSURVEY TakeSurvey(int i)
{
    SETUP::EndSurveysAhead();
    if (!gPrefetch.Thread && SameState(gPrefetch.States[i], StateOf(kArchives[i]))) {
        // Once: a later copy (after Back) looks again.
        gPrefetch.States[i] = ARCHIVESTATE();
        return gPrefetch.Surveys[i];
    }
    return SurveyArchive(STRING(kArchives[i]));
}

}  // namespace

namespace SETUP {

void SurveyArchivesAhead()
{
    if (!gPrefetch.Thread) gPrefetch.Thread = OSYS::CreateThread(PrefetchSurveys, NULL);
}

void EndSurveysAhead()
{
    if (gPrefetch.Thread && OSYS::WaitThread(gPrefetch.Thread, -1)) gPrefetch.Thread = NULL;
}

void ReportCopyFailure(HWND owner, const STRING& text, const char* reason)
{
    SetOutcome(OUTCOME_FAILED, reason);
    DIDUZIVAZO::ErrorMsgBox(owner, Text(IDS_SETUP_TITLE), text);
}

namespace {

BOOL ArchiveUsable(HWND owner, const STRING& archive, const ZIPSURVEY& survey)
{
    int textid = 0;
    switch (survey.Result) {
        case ZIPSURVEY_OK: return TRUE;
        case ZIPSURVEY_MISSING: textid = IDS_CHECK_ARCHIVE_MISSING; break;
        case ZIPSURVEY_UNREADABLE: textid = survey.Entry.IsEmpty() ? IDS_CHECK_ARCHIVE_MISSING : IDS_CHECK_ARCHIVE_DAMAGED; break;
        case ZIPSURVEY_UNSUPPORTED: textid = IDS_CHECK_ARCHIVE_UNSUPPORTED; break;
        case ZIPSURVEY_OVERLAPPING: textid = IDS_CHECK_ARCHIVE_OVERSIZED; break;
    }
    ReportCopyFailure(owner, FillPlaceholders(Text(textid), "$FILE", archive, "$ENTRY", survey.Entry),
                      "the product archive cannot be installed");
    return FALSE;
}

}  // namespace

BOOL CheckBeforeCopy(HWND owner, const STRING& installdir)
{
    long long needed = 0;
    for (int i = 0; i < kArchiveCount; i++) {
        const char* archive = kArchives[i];
        if (i > 0 && GetFileAttributesA(archive) == INVALID_FILE_ATTRIBUTES) continue;
        ZIPSURVEY survey = TakeSurvey(i);
        if (!ArchiveUsable(owner, STRING(archive), survey)) return FALSE;
        needed += survey.Total;
    }

    needed += LooseFileBytes();
    const long long free = AvailableBytes(installdir);
    if (free < 0) {
        ReportCopyFailure(owner, FillPlaceholders(Text(IDS_CHECK_NO_FOLDER), "$DIR", installdir, "$PROGRAM", CopyConfigValue("AppName")),
                          "the target folder cannot be used");
        return FALSE;
    }
    Logit("SETUP::CheckBeforeCopy needs %lld bytes, %lld free\n", needed, free);
    if (needed > free) {
        STRING text = FillPlaceholders(Text(IDS_CHECK_NO_SPACE), "$NEEDED", FormatBytes(needed), "$FREE", FormatBytes(free));
        ReportCopyFailure(owner, FillPlaceholders(text, "$DIR", installdir, "$PROGRAM", CopyConfigValue("AppName")),
                          "too little free space on the target's volume");
        return FALSE;
    }
    return TRUE;
}

}  // namespace SETUP
