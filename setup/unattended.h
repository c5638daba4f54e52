// The switches of an unattended installation or removal, read once from the argument list
// (command line and argument files), and what the run mode means for the rest of the
// program.
#pragma once

#include <windows.h>

#include "base/strings.h"

namespace SETUP {

enum RUNMODE {
    RUNMODE_WIZARD = 0,      // pages and boxes as a person sees them
    RUNMODE_SILENT = 1,      // no pages, no questions; a progress window during the work
    RUNMODE_VERYSILENT = 2,  // no window at all
};

enum INSTALLTYPESWITCH { TYPESWITCH_NONE = -1, TYPESWITCH_NEW = 0, TYPESWITCH_REINSTALL = 1, TYPESWITCH_UPDATE = 2 };

struct UNATTENDED {
    RUNMODE Mode;
    BOOL SuppressMsgBoxes;
    STRING Dir;       // null when not given
    STRING Group;     // null when not given
    BOOL NoIcons;
    int AllUsers;     // -1 not given, 0 current user, 1 all users
    int Type;         // INSTALLTYPESWITCH
    BOOL Log;         // "/LOG" or "/LOG=file"
    STRING LogFile;   // null: the default name
    BOOL NoRestart;
    BOOL RemoveAll;
    BOOL Help;
};

extern UNATTENDED gUnattended;

// Reads the switches of the argument list into gUnattended (which is reset first). NULL when
// they are valid; otherwise the reason, and gUnattended holds what was read until then.
const char* ReadUnattendedSwitches();
// Everything but the wizard: pages take their defaults, questions their default answers.
BOOL IsSilent();
// Sets the message boxes' mode and the assertion box from gUnattended.Mode.
void ApplyRunMode();

// The log file a bare "/LOG" writes: "<temp>\<key> setup <yyyymmdd-hhmmss>.log".
STRING DefaultUnattendedLogName(const STRING& temp, const STRING& key, const SYSTEMTIME& now);
// Opens the log of "/LOG" when it was given and no log runs yet; key names the default file.
void OpenUnattendedLog(const STRING& key);

// NULL when dir may be the target directory of an installation: an absolute path below a
// drive or share that is none of the system's or the users' own folders; otherwise the reason.
const char* InstallDirRefusal(const STRING& dir);

// The text of "/?" and "/HELP": the switches and the exit codes.
STRING UnattendedHelpText();
// Shows it: on the console when the program was started from one, else in a box.
void ShowUnattendedHelp();

}  // namespace SETUP
