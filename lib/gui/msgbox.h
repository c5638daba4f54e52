// Standard message boxes, the line-break handling of their texts, and the shell's
// folder-selection dialog. These run on whichever thread calls them; a box is modal to the
// top-level ancestor of the window it is given.
#pragma once

#include <windows.h>

#include "base/strings.h"

namespace DIDUZIVAZO {

// Which boxes a person sees. Every box is logged; a box that is not shown takes the answer
// its function names as the default.
enum MSGBOXMODE {
    MSGBOX_SHOWALL,     // every box is shown
    MSGBOX_ERRORSONLY,  // only error boxes are shown
    MSGBOX_NONE,        // nothing is shown
};
void SetMsgBoxMode(MSGBOXMODE mode);
MSGBOXMODE GetMsgBoxMode();

// window: any window or NULL; the box is owned by its top-level ancestor. A null title
// means text 10001 of the language module. text is code page 1252.
// TRUE when the user chose Yes; the default answer is Yes.
BOOL YesNoMsgBox(HWND window, const STRING& title, const STRING& text);
// A question whose Yes destroys something (replaces a file, deletes data): a warning icon and
// No as the default button, so that Enter keeps what is there. Default answer: No.
// TRUE when the user chose Yes.
BOOL DestructiveYesNoMsgBox(HWND window, const STRING& title, const STRING& text);
// The same box, for questions whose Yes repeats work or sends something away: the default
// answer is No.
BOOL YesNoMsgBoxDefaultNo(HWND window, const STRING& title, const STRING& text);
void InfoMsgBox(HWND window, const STRING& title, const STRING& text);
void ErrorMsgBox(HWND window, const STRING& title, const STRING& text);
// The system's Abort, Retry and Ignore buttons, Abort standing for Cancel. Returns IDRETRY,
// IDIGNORE or IDCANCEL. The default answer, also where no box may be shown, is IDIGNORE.
int RetryIgnoreCancelMsgBox(HWND window, const STRING& title, const STRING& text);

}  // namespace DIDUZIVAZO

// The text as a box shows it: single line breaks inside paragraphs are joined into flowing
// text; paragraph ends and indented lines keep their breaks. With force, or on systems
// before Vista when width is not -1, lines are also broken at the first blank past width.
// A text starting with the line "##NOWRAP##" loses that line and is otherwise unchanged
// apart from its line breaks becoming "\r".
STRING ReflowMessageText(const STRING& text, int width, BOOL force);

// Lets the user pick a folder, starting at startfolder when that is set. Returns the path
// without a trailing backslash (a drive root comes back as "C:"), or a null STRING after
// Cancel.
STRING BrowseForFolder(HWND window, const STRING& title, const STRING& startfolder);
