#include "setup/unattended.h"

#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/msgbox.h"
#include "runtime/quendal.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal_win32.h"
#include "resources/textids.h"
#include "setup/uninstall.h"

// The values follow the order of the members of UNATTENDED; a new member needs its place here and
// in the reset in ReadUnattendedSwitches.
SETUP::UNATTENDED SETUP::gUnattended = {SETUP::RUNMODE_WIZARD, FALSE, STRING(), STRING(), FALSE, -1,
                                        SETUP::TYPESWITCH_NONE, FALSE, STRING(), FALSE, FALSE, FALSE};

namespace {

// The value after "=" without one pair of enclosing quotes.
STRING Unquoted(const char* value, int codepage)
{
    STRING text(value, (STRING_SIZE_T)strlen(value), codepage);
    int n = text.Length();
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"') text = text.Mid(1, n - 2);
    return text;
}

BOOL Is(const STRING& name, const char* wanted) { return _stricmp(name.Printable(), wanted) == 0; }

}  // namespace

namespace SETUP {

const char* ReadUnattendedSwitches()
{
    UNATTENDED fresh = {RUNMODE_WIZARD, FALSE, STRING(), STRING(), FALSE, -1, TYPESWITCH_NONE,
                        FALSE, STRING(), FALSE, FALSE, FALSE};
    gUnattended = fresh;
    const char* refusal = NULL;
    gArguments.Lock();
    // The first argument is the program itself.
    for (int i = 1; i < gArguments.NumItems() && !refusal; i++) {
        const char* arg = gArguments.Item(i)->Text();
        const int codepage = gArguments.Item(i)->CodePage;
        if (!arg || (arg[0] != '/' && arg[0] != '-')) continue;
        const char* assign = strchr(arg + 1, '=');
        STRING name = assign ? STRING(arg + 1).Left((STRING_SIZE_T)(assign - arg - 1)) : STRING(arg + 1);
        STRING value = assign ? Unquoted(assign + 1, codepage) : STRING();
        BOOL bare = !assign;
        if (bare && Is(name, "SILENT")) {
            if (gUnattended.Mode < RUNMODE_SILENT) gUnattended.Mode = RUNMODE_SILENT;
        } else if (bare && Is(name, "VERYSILENT")) {
            gUnattended.Mode = RUNMODE_VERYSILENT;
        } else if (bare && Is(name, "SUPPRESSMSGBOXES")) {
            gUnattended.SuppressMsgBoxes = TRUE;
        } else if (bare && Is(name, "NOICONS")) {
            gUnattended.NoIcons = TRUE;
        } else if (bare && Is(name, "ALLUSERS")) {
            gUnattended.AllUsers = 1;
        } else if (bare && Is(name, "CURRENTUSER")) {
            gUnattended.AllUsers = 0;
        } else if (bare && Is(name, "NORESTART")) {
            gUnattended.NoRestart = TRUE;
        } else if (bare && Is(name, "REMOVEALL")) {
            gUnattended.RemoveAll = TRUE;
        } else if (bare && (Is(name, "?") || Is(name, "HELP"))) {
            gUnattended.Help = TRUE;
        } else if (Is(name, "DIR")) {
            if (value.IsEmpty()) refusal = "/DIR needs a directory";
            gUnattended.Dir = value;
        } else if (Is(name, "GROUP")) {
            if (value.IsEmpty()) refusal = "/GROUP needs a name";
            gUnattended.Group = value;
        } else if (Is(name, "TYPE")) {
            static const char* const types[] = {"new", "reinstall", "update"};
            for (int t = 0; t < 3; t++)
                if (Is(value, types[t])) gUnattended.Type = t;
            if (gUnattended.Type == TYPESWITCH_NONE) refusal = "/TYPE needs new, reinstall or update";
        } else if (Is(name, "LOG")) {
            // "/LOG:<level>" has a colon and is the logging level's switch.
            if (assign && value.IsEmpty()) refusal = "/LOG= needs a file name";
            gUnattended.Log = TRUE;
            gUnattended.LogFile = value;
        }
    }
    gArguments.Unlock();
    if (refusal) Logit("SETUP::ReadUnattendedSwitches %s\n", refusal);
    return refusal;
}

BOOL IsSilent() { return gUnattended.Mode != RUNMODE_WIZARD; }

// /SUPPRESSMSGBOXES counts only in a silent run: alone it leaves MSGBOX_SHOWALL, with /SILENT or
// /VERYSILENT it turns MSGBOX_ERRORSONLY into MSGBOX_NONE.
void ApplyRunMode()
{
    DIDUZIVAZO::MSGBOXMODE mode = DIDUZIVAZO::MSGBOX_SHOWALL;
    if (IsSilent()) mode = gUnattended.SuppressMsgBoxes ? DIDUZIVAZO::MSGBOX_NONE : DIDUZIVAZO::MSGBOX_ERRORSONLY;
    DIDUZIVAZO::SetMsgBoxMode(mode);
    // The assertion box is a question whose answer is "go on"; it is still logged.
    if (IsSilent()) gNoAssert = TRUE;
    Logit("SETUP::ApplyRunMode mode= %d suppress= %d\n", (int)gUnattended.Mode, gUnattended.SuppressMsgBoxes);
}

STRING DefaultUnattendedLogName(const STRING& temp, const STRING& key, const SYSTEMTIME& now)
{
    STRING name;
    // Fixed widths with leading zeros make the names of one key sort by time; 14:07:09 ends in
    // "-140709.log".
    name.Format(" setup %04d%02d%02d-%02d%02d%02d.log", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
    STRING base = key.IsEmpty() ? STRING("Quendal") : key;
    return FILENAME(temp, base || name);
}

void OpenUnattendedLog(const STRING& key)
{
    if (!gUnattended.Log || gLogitActive) return;
    STRING file = gUnattended.LogFile;
    if (file.IsEmpty()) {
        char temp[MAX_PATH];
        DWORD n = GetTempPathA(sizeof temp, temp);
        SYSTEMTIME now;
        GetLocalTime(&now);
        // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; both
        // cases fall back to the current directory.
        file = DefaultUnattendedLogName(n > 0 && n < sizeof temp ? STRING(temp) : STRING("."), key, now);
    } else {
        // A relative name means the folder the caller started the program from.
        file = FILENAME(gStartDir, file);
    }
    // The copy of a removal in the temporary folder carries on the log of the process that
    // started it.
    LogitOption(((TestArg("FINAL") ? "/LOGITKEEP:" : "/LOGIT:") || file).Printable());
}

const char* InstallDirRefusal(const STRING& dir)
{
    if (dir.IsEmpty()) return "no directory";
    const char* text = dir.Text();
    // "C:\Apps" passes; "C:Apps" does not, as it depends on the drive's current directory.
    BOOL drive = dir.Length() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
    // "\\?\" and "\\.\" begin device paths, not shares.
    BOOL share = dir.Length() >= 3 && text[0] == '\\' && text[1] == '\\' && text[2] != '?' && text[2] != '.';
    if (!drive && !share) return "no absolute path";
    // MAX_PATH is 260, so 239 characters is the longest path this check lets through.
    if (dir.Length() >= MAX_PATH - 20) return "too long";
    // Starting at index 2 skips the drive's colon, while any later one is refused. The cast keeps
    // bytes above 127 from counting as negative and so below 32.
    for (const char* p = text + 2; *p; p++)
        if (strchr("<>:\"|?*", *p) || (unsigned char)*p < 32) return "a character no file name may hold";
    return TreeRefusal(dir);
}

STRING UnattendedHelpText()
{
    return OSYS::GetStringFromResource(IDS_UNATTENDED_HELP) || "\n\n" ||
           OSYS::GetStringFromResource(IDS_UNATTENDED_HELP_CODES);
}

void ShowUnattendedHelp()
{
    // A program of the window subsystem has no console of its own; it writes to the one it
    // was started from, if any.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE out = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                 0, NULL);
        if (out != INVALID_HANDLE_VALUE) {
            STRING text = "\r\n" || UnattendedHelpText() || "\r\n";
            // Going to "\n" first keeps an existing "\r\n" from becoming "\r\r\n" in the next
            // step.
            text.Replace("\r\n", "\n", 1);
            text.Replace("\n", "\r\n", 1);
            WSTRING wide(text.Text(), STRING_DEFAULT_CODEPAGE);
            DWORD written = 0;
            BOOL ok = WriteConsoleW(out, wide.Text(), (DWORD)wcslen(wide.Text()), &written, NULL);
            if (!ok) WriteFile(out, text.Text(), (DWORD)text.Length(), &written, NULL);
            CloseHandle(out);
            FreeConsole();
            Logit("SETUP::ShowUnattendedHelp on the console\n");
            return;
        }
        // CONOUT$ could not be opened: the console is let go and the text goes into the box below.
        FreeConsole();
    }
    // The lines are a table: no joining of lines into flowing text.
    STRING box = "##NOWRAP##\n" || UnattendedHelpText();
    // Help was asked for: it is shown whatever the message boxes' mode.
    DIDUZIVAZO::MSGBOXMODE mode = DIDUZIVAZO::GetMsgBoxMode();
    DIDUZIVAZO::SetMsgBoxMode(DIDUZIVAZO::MSGBOX_SHOWALL);
    DIDUZIVAZO::InfoMsgBox(NULL, OSYS::GetStringFromResource(IDS_SETUP_TITLE), box);
    // A silent run goes back to its own mode after this one box.
    DIDUZIVAZO::SetMsgBoxMode(mode);
}

}  // namespace SETUP
