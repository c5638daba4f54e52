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

BOOL IsListed(const STRING& list, const STRING& name)
{
    for (int i = 0;; i++) {
        STRING item = list.Token(i, "|");
        if (item.IsNull()) return FALSE;
        if (item.NotEmpty() && lstrcmpiA(item.Text(), name.Text()) == 0) return TRUE;
    }
}

BOOL KeyExists(const STRING& path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.Text(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
    RegCloseKey(key);
    return TRUE;
}

// The entry of path in a restore list ("path*hex", "path*" or "path"); null when none.
STRING RestoreEntry(const STRING& list, const STRING& path)
{
    for (int i = 0;; i++) {
        STRING item = list.Token(i, "|");
        if (item.IsNull()) return item;
        if (lstrcmpiA(item.Token(0, "*").Text(), path.Text()) == 0) return item;
    }
}

// Writes the default values of the file types. A root key (extension or class) this
// installation or an earlier one of the product made is the product's own; in any other the
// state before the first installation is kept in the restore list, so that the removal can
// put back what the machine had.
class TYPEWRITER {
public:
    TYPEWRITER(JOURNAL* journal, const STRING& created, const STRING& earlier, STRING& restore)
        : Journal(journal), Created(created), Earlier(earlier), Restore(restore)
    {
    }

    BOOL IsOwnRoot(const STRING& root) { return IsListed(Created, root) || !KeyExists(root); }

    void Write(BOOL ownroot, const STRING& root, const char* sub, const STRING& text)
    {
        STRING path = sub ? root || "\\" || sub : root;
        if (!ownroot) Remember(root, path);
        if (Journal && !Journal->BeforeKey(HKEY_CLASSES_ROOT, path)) {
            Logit("SETUP::RegisterFileTypes leaves %s: the change cannot be journalled\n", path.Printable());
            return;
        }
        REGISTRY key(HKEY_CLASSES_ROOT, "", path.Text(), REGISTRY_CREATE);
        key.Write(NULL, text.Text());
    }

private:
    void Remember(const STRING& root, const STRING& path)
    {
        STRING entry = RestoreEntry(Earlier, path);
        if (entry.IsNull()) {
            // Below an existing root the topmost missing key is the one to delete again.
            STRING missing;
            for (int at = 1; at <= path.Length() && missing.IsNull(); at++) {
                if (at < path.Length() && path[at] != '\\') continue;
                STRING prefix = path.Left(at);
                if (!KeyExists(prefix)) missing = prefix;
            }
            if (missing.NotEmpty()) {
                entry = missing;
            } else {
                BINARY value;
                REGISTRY key(HKEY_CLASSES_ROOT, "", path.Text(), REGISTRY_OPENREAD);
                entry = path || "*";
                if (key.hKey && key.Read(NULL, value))
                    entry.Append(STRING((const char*)value.Buffer, (STRING_SIZE_T)value.StrLen, 1252).ToHex());
            }
        }
        if (RestoreEntry(Restore, entry.Token(0, "*")).NotEmpty() || KeyInRestore(entry.Token(0, "*"))) return;
        if (Restore.NotEmpty()) Restore.Append("|");
        Restore.Append(entry);
    }
    // A key below one the restore list deletes needs no entry of its own.
    BOOL KeyInRestore(const STRING& path)
    {
        for (int i = 0;; i++) {
            STRING item = Restore.Token(i, "|");
            if (item.IsNull()) return FALSE;
            if (item.Pos("*") < 0 && path.Length() > item.Length() && _strnicmp(path.Text(), item.Text(), item.Length()) == 0 &&
                path[item.Length()] == '\\')
                return TRUE;
        }
    }

    JOURNAL* Journal;
    STRING Created;
    STRING Earlier;
    STRING& Restore;
};

}  // namespace

namespace SETUP {

void RegisterFileTypes(const STRING& list, const STRING& installdir, STRING& rootclasses, JOURNAL* journal,
                       STRING* restore)
{
    STRING dir(installdir.IsNull() ? STRING("") : installdir);
    while (dir.NotEmpty() && (dir[dir.Length() - 1] == '\\' || dir[dir.Length() - 1] == '/'))
        dir.Truncate(dir.Length() - 1);
    dir.Append("\\");

    // What an earlier installation of the product recorded: its own keys and what it replaced.
    STRING created(""), earlier("");
    STRING inikey = CopyConfigValue("IniKey");
    if (inikey.NotEmpty()) {
        REGISTRY record(HKEY_LOCAL_MACHINE, ACTUALCOPY_UNINSTALLPATH, inikey.Text(), REGISTRY_OPENREAD);
        BINARY value;
        if (record.hKey && record.Read("UninstallRootClasses", value))
            created = STRING((const char*)value.Buffer, (STRING_SIZE_T)value.StrLen, 1252);
        if (record.hKey && record.Read(FILETYPES_RESTOREVALUE, value))
            earlier = STRING((const char*)value.Buffer, (STRING_SIZE_T)value.StrLen, 1252);
    }
    STRING ignored("");
    TYPEWRITER writer(journal, created, earlier, restore ? *restore : ignored);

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
        const BOOL ownextension = writer.IsOwnRoot(type.Extension), ownclass = writer.IsOwnRoot(type.Class);
        writer.Write(ownextension, type.Extension, NULL, type.Class);
        writer.Write(ownclass, type.Class, NULL, type.Description);
        writer.Write(ownclass, type.Class, "DefaultIcon", dir || type.Icon);
        if (type.Open.NotEmpty())
            writer.Write(ownclass, type.Class, "Shell\\open\\command", QuotedCommand(dir, type.Open));
        if (type.TextEdit)
            writer.Write(ownclass, type.Class, "Shell\\edit\\command", STRING("notepad %1"));
        for (int root = 0; root < 2; root++) {
            if (!(root == 0 ? ownextension : ownclass) || IsListed(rootclasses, root == 0 ? type.Extension : type.Class))
                continue;
            rootclasses.Append(root == 0 ? type.Extension : type.Class);
            rootclasses.Append("|");
        }
    }
}

}  // namespace SETUP
