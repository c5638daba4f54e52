// The shortcuts of the program-group step: the entries of "StartmenuOpts" and the entries
// built from them, the shell links and Internet shortcuts made from those entries, the
// uninstall record values that list them, and the firewall exceptions.
//
// An entry is "name;target;arguments;icon" (see ShortcutField); lists of entries are
// separated by "|", and every entry is trimmed of blanks and tabs before it is read.
#pragma once

#include <windows.h>

#include "base/strings.h"

namespace SETUP {

// Fields of a shortcut entry.
enum SHORTCUTFIELD { SHORTCUT_NAME = 0, SHORTCUT_TARGET = 1, SHORTCUT_ARGUMENTS = 2, SHORTCUT_ICON = 3 };

// Where the shortcuts go and what they point at. Folders carry no trailing "\".
struct SHORTCUTPLACES {
    STRING GroupDir;        // the program group
    STRING DesktopDir;      // the user's desktop
    STRING InstallDir;      // the target directory that relative targets and icons lie in
    BOOL GroupWanted;       // FALSE: nothing goes into the group
};

// The entry index of list, trimmed of blanks and tabs; null past the list's end.
STRING ShortcutEntry(const STRING& list, int index);
// Field of an entry; null when the entry has no such field.
STRING ShortcutField(const STRING& entry, SHORTCUTFIELD field);
// TRUE when target begins with "http://" or "https://" (letter case ignored).
BOOL IsWebAddress(const STRING& target);
// TRUE when name can stand as one file name inside a folder (IsSafeRelativeName without
// subfolders: no separators, no device name, not only blanks and dots).
BOOL IsPlainName(const STRING& name);
// TRUE when dir lies below base ("base\name" or deeper) and every component after base is
// a plain name.
BOOL IsFolderBelow(const STRING& dir, const STRING& base);

// The desktop entry of the last main-program entry (target beginning with "*") of opts:
// "name;#target;arguments" with the "*" removed. Null when opts has no main program.
STRING MakeDesktopEntry(const STRING& opts);
// The removal shortcut entry: name (the removal text with "$PROGRAM" replaced by appname),
// "setup.exe" with the arguments "-remove " + inikey, and icon 1 of "setup.exe".
STRING MakeRemovalEntry(const STRING& name, const STRING& appname, const STRING& inikey);
// Appends entry to list, with "|" in between unless list is empty. A null or empty entry
// changes nothing.
void AppendShortcutEntry(STRING& list, const STRING& entry);

// Makes the shortcuts of list inside one COM initialisation: Internet shortcuts (".URL")
// and program shortcuts (".LNK") into places.GroupDir, and program shortcuts whose target
// begins with "#" into places.DesktopDir. Appends the name and "|" of every shortcut it
// saved (or tried to save) to grouplist or desktoplist. Entries whose name is not a plain
// name are skipped.
void CreateShortcuts(const SHORTCUTPLACES& places, const STRING& list, STRING& grouplist,
                     STRING& desktoplist);

// The full path of a program found on the search path as the module loader would search
// for it (".dll" appended to a name without extension); null when there is none or the
// path is longer than 256 characters. The file is not loaded.
STRING FindOnSearchPath(const STRING& name);

// Moves the program group that the record of inikey names, within its parent folder, to the
// last component of groupdir, unless it is groupdir already or one of the roots (the start
// menu folders themselves). Failures are ignored.
void MoveEarlierGroup(const STRING& inikey, const STRING& groupdir, const STRING& root1,
                      const STRING& root2);
// Writes "UninstallStartmenu" and "UninstallStartmenuFiles" when grouplist holds a name,
// and "UninstallDesktopFiles" when desktoplist does, into the record of inikey; "|" at
// either end of a list is removed. Nothing without inikey.
void WriteShortcutRecord(const STRING& inikey, const STRING& groupdir, const STRING& grouplist,
                         const STRING& desktoplist);
// Puts every program of "AddToFirewall" (relative to installdir) on the firewall's list,
// named by its shortcut entry in opts or else by appname. Nothing when the configuration
// has no "AddToFirewall" or the firewall is not usable.
void AddFirewallExceptions(const STRING& installdir, const STRING& opts, const STRING& appname);

}  // namespace SETUP
