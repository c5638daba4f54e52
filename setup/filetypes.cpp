// File-type registration of the copy step: each "FileTypes" entry gives an extension, its
// class with a description, an open command, an icon and options.
#include "base/osys_win32.h"
#include "runtime/quendal.h"
#include "setup/actualcopy.h"
#include "setup/journal.h"
#include "setup/systemclasses.h"

namespace {

struct FILETYPE {
    STRING Extension;
    STRING Class;
    STRING Description;
    STRING Open;        // null when the type has no open command
    STRING Icon;
    BOOL TextEdit;
};

// The program of an open command lives in the target directory, whose path usually holds
// blanks: unquoted, Windows would try "C:\Program.exe" first. So the program part is quoted;
// the arguments stay as configured.
STRING QuotedCommand(const STRING& dir, const STRING& open)
{
    STRING program, rest;
    if (open.Length() > 0 && open[0] == '"') {
        int close = open.Pos("\"", 1);
        program = close < 0 ? open.Mid(1) : open.Mid(1, close - 1);
        rest = close < 0 ? STRING("") : open.Mid(close + 1);
    } else {
        int blank = open.Pos(" ");
        program = blank < 0 ? open : open.Left(blank);
        rest = blank < 0 ? STRING("") : open.Mid(blank);
    }
    STRING command("\"");
    command.Append(dir);
    command.Append(program);
    command.Append("\"");
    command.Append(rest);
    return command;
}

// FALSE for an entry that lacks a part the registration needs.
BOOL ParseFileType(STRING entry, FILETYPE& type)
{
    entry.Trim('B', " \t");
    type.Extension = entry.Token(0, ";");
    STRING classfield = entry.Token(1, ";");
    STRING open = entry.Token(2, ";");
    type.Icon = entry.Token(3, ";");
    STRING options = entry.Token(4, ";");

    // The class name and the description are the text before and after the first "=".
    type.Class = classfield.Token(0, "=");
    type.Description = classfield.Token(1, "=", TOKEN_REST);
    if (type.Extension.IsEmpty() || type.Class.IsEmpty() || type.Description.IsEmpty() ||
        open.IsEmpty() || type.Icon.IsEmpty())
        return FALSE;
    type.Open = open == "{null}" ? STRING() : open;
    type.TextEdit = options.NotEmpty() && options.Pos("{textedit}") >= 0;
    return TRUE;
}

void WriteDefault(JOURNAL* journal, const STRING& basekey, const char* name, const STRING& text)
{
    STRING path = basekey.IsEmpty() ? STRING(name) : basekey || "\\" || name;
    if (journal && !journal->BeforeKey(HKEY_CLASSES_ROOT, path)) {
        Logit("SETUP::RegisterFileTypes leaves %s: the change cannot be journalled\n", path.Printable());
        return;
    }
    REGISTRY key(HKEY_CLASSES_ROOT, basekey.Text(), name, REGISTRY_CREATE);
    key.Write(NULL, text.Text());
}

}  // namespace

namespace SETUP {

void RegisterFileTypes(const STRING& list, const STRING& installdir, STRING& rootclasses, JOURNAL* journal)
{
    STRING dir(installdir.IsNull() ? STRING("") : installdir);
    while (dir.NotEmpty() && (dir[dir.Length() - 1] == '\\' || dir[dir.Length() - 1] == '/'))
        dir.Truncate(dir.Length() - 1);
    dir.Append("\\");

    for (int i = 0;; i++) {
        STRING entry = list.Token(i, "|");
        if (entry.IsNull())
            break;
        FILETYPE type;
        if (!ParseFileType(entry, type)) {
            Logit("SETUP::RegisterFileTypes skips '%s'\n", entry.Printable());
            continue;
        }
        if (SETUP::IsSystemOwnedClass(type.Extension.Text()) || SETUP::IsSystemOwnedClass(type.Class.Text())) {
            Logit("SETUP::RegisterFileTypes leaves '%s': the system owns it\n", entry.Printable());
            continue;
        }
        WriteDefault(journal, STRING(""), type.Extension.Text(), type.Class);
        WriteDefault(journal, STRING(""), type.Class.Text(), type.Description);
        WriteDefault(journal, type.Class, "DefaultIcon", dir || type.Icon);
        if (type.Open.NotEmpty())
            WriteDefault(journal, type.Class || "\\Shell\\open", "command", QuotedCommand(dir, type.Open));
        if (type.TextEdit)
            WriteDefault(journal, type.Class || "\\Shell\\edit", "command", STRING("notepad %1"));
        rootclasses.Append(type.Extension);
        rootclasses.Append("|");
        rootclasses.Append(type.Class);
        rootclasses.Append("|");
    }
}

}  // namespace SETUP
