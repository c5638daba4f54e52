// A driver for end-to-end tests: starts a program, finds its windows and works them with
// window messages, as a person's clicks and typing would arrive.
//
// Every wait is bounded: it polls every 10 milliseconds until its condition holds or its
// time is up, and says which by its result. Messages sent to the program under test are
// sent with a bound as well, so a program that hangs fails the test instead of stopping it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "windowpicture.h"

namespace uidriver
{

// Bound of a single message sent to a window of the program under test.
constexpr DWORD kSendTimeout = 5000;
// A bound that suits the usual wait for a window or a page change.
constexpr DWORD kWait = 10000;

// Message box and wizard control ids.
constexpr int kMessageBoxText = 0xFFFF;
constexpr int kWizardTitle = 666;
constexpr int kWizardSubtitle = 667;

// The Windows form of a Linux path, as a program under Wine reaches it; empty on failure.
std::string WindowsPath(const std::string& unixPath);
// The folder of the build's stand-ins (service.exe, SETUPHOOK.dll, ...), in Windows form.
std::string StandinsFolder();

// Polls condition every 10 ms; true as soon as it holds, false when timeoutMs passed first.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs);

// A started program. The destructor ends a program that is still running, so a failed test
// leaves nothing behind.
class UIPROCESS {
public:
    UIPROCESS();
    ~UIPROCESS();
    UIPROCESS(const UIPROCESS &) = delete;
    UIPROCESS& operator=(const UIPROCESS &) = delete;

    // Starts program (a Windows path) with the command line "program" arguments, in
    // workDir (empty: the caller's), with the caller's environment plus environment
    // ("NAME=value" entries, which replace variables of the same name). False when the
    // program could not be started or one is already running under this object.
    bool Start(const std::string& program, const std::string& arguments, const std::string& workDir = "",
               const std::vector<std::string>& environment = {});

    DWORD Id() const;
    bool IsRunning() const;

    // Waits at most timeoutMs for the program to end. On success* exitCode (if given) holds
    // its exit code; on timeout it is left alone.
    bool WaitExit(DWORD timeoutMs, DWORD* exitCode = nullptr);

    // Ends the program with exitCode and waits for it (bounded); true when it has ended.
    bool Kill(UINT exitCode = 1);

    // Visible top-level windows of the program; waits until there is at least one.
    std::vector<HWND> TopWindows() const;
    std::vector<HWND> WaitTopWindows(DWORD timeoutMs) const;

    // A visible message box of the program whose text contains textPart (letter case
    // counts; empty matches any box), or null.
    HWND FindMessageBox(const std::string& textPart = "") const;
    HWND WaitMessageBox(const std::string& textPart, DWORD timeoutMs) const;

    // The program's visible wizard frame: a dialog holding controls 666 and 667, or null.
    HWND FindWizard() const;
    HWND WaitWizard(DWORD timeoutMs) const;

private:
    PROCESS_INFORMATION Process;
};

// Windows of a process, top-level only; visibleOnly leaves hidden ones out.
std::vector<HWND> ProcessWindows(DWORD processId, bool visibleOnly = true);

std::string ClassName(HWND window);
// The window's text by WM_GETTEXT, so it works for controls of other processes too; empty
// when the window does not answer in time.
std::string GetText(HWND window);
std::wstring GetTextW(HWND window);
std::string Utf8(const std::wstring& text);
bool SetText(HWND window, const std::string& text);

// Control id of a dialog; null when the dialog has no such control.
HWND Item(HWND dialog, int id);
std::string ItemText(HWND dialog, int id);
// Sets an edit's text; the edit tells its dialog (EN_CHANGE) as it does for typing.
bool SetItemText(HWND dialog, int id, const std::string& text);
bool IsItemEnabled(HWND dialog, int id);
bool IsItemVisible(HWND dialog, int id);

// Presses a button by a posted BM_CLICK, which returns at once: use it for any button whose
// click may open a modal box. False when the dialog has no such button.
bool Click(HWND dialog, int id);
// Presses a button by a sent BM_CLICK and returns when the dialog has handled the click.
bool ClickAndWait(HWND dialog, int id);

// BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE; -1 when there is no answer.
int CheckState(HWND dialog, int id);
// Clicks a check box until its state is checked (or unchecked); true when it got there.
bool SetCheck(HWND dialog, int id, bool checked);
// Clicks a radio button unless it is already chosen; true when it is chosen afterwards.
bool SelectRadio(HWND dialog, int id);

// Message boxes: the text is the static control 0xFFFF, the title the box's caption.
bool IsMessageBox(HWND window);
std::string MessageBoxText(HWND box);
std::string MessageBoxTitle(HWND box);
// Presses IDYES, IDNO, IDOK, IDCANCEL ... of a box.
bool AnswerMessageBox(HWND box, int buttonId);

// The wizard: header texts and the page currently shown (the visible child dialog).
bool IsWizard(HWND window);
std::string WizardTitle(HWND wizard);
std::string WizardSubtitle(HWND wizard);
HWND CurrentPage(HWND wizard);
// Waits until the header title equals title.
bool WaitWizardTitle(HWND wizard, const std::string& title, DWORD timeoutMs);

// Waits until neither the window nor any window inside it has something left to paint.
bool WaitPainted(HWND window, DWORD timeoutMs);

// Draws the client area of a window with all its children into a memory bitmap, each
// window painting itself (WM_PRINTCLIENT), so that the picture shows the window whatever lies
// over it on the screen. A window of another process is drawn by that process: the hook
// module picturehook.dll is set on the window's thread for the request, the window's thread
// draws and hands the pixels back. Nothing is ever copied from the screen. On failure *why
// (if given) says why and picture is left alone.
bool DrawWindowPicture(HWND window, PICTURE& picture, std::string* why = nullptr);
bool WritePicturePng(const PICTURE& picture, const std::string& pngPath);

// Saves a picture of the window's client area, drawn as above once the window has handled
// what it was sent and painted (bounded by kWait), as a PNG file (24-bit RGB).
bool SaveWindowPicture(HWND window, const std::string& pngPath, std::string* why = nullptr);

// Draws text in control's font and size as the static control of frame lays it out,
// black on white, in the control's own process; *place is the control's client area's corner
// in frame's client coordinates. A reference to compare a picture of frame with.
bool DrawControlText(HWND frame, HWND control, const std::wstring& text, PICTURE& picture, POINT* place,
                     std::string* why = nullptr);

// Why picture (of frame's client area) does not show control controlId of frame reading
// expect, or "" when it does: the control must hold expect, and the dark pixels of the
// picture where the control lies must be those of expect drawn there in the control's font.
std::string TextPictureProblem(HWND frame, int controlId, const PICTURE& picture, const std::wstring& expect);
// "" when the picture holds at least three colours, or why it does not.
std::string BlankPictureProblem(const PICTURE& picture);

} // namespace uidriver
