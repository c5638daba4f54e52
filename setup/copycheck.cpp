// What the copy step makes sure of before it writes anything: the archives open and list,
// every entry can be unpacked and keeps to its own data, and the target's volume has room
// for all of it. A failure is explained to the user and nothing is changed.
#include <windows.h>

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

}  // namespace

namespace SETUP {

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
    static const char* const archives[] = {"setup.fil", "custom.fil"};
    for (const char* archive : archives) {
        if (archive != archives[0] && GetFileAttributesA(archive) == INVALID_FILE_ATTRIBUTES) continue;
        ZIPSURVEY survey = SurveyArchive(STRING(archive));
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
