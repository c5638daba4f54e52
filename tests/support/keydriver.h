// Keys for end-to-end tests, typed as a person types them: the keyboard's own input, which
// the system gives to the window in front, so that the program's message loop and dialog
// manager handle every key as they would for a person.
//
// Several tests run at once under one display, and the window in front of the shared desktop
// changes with them. So a test that types keys runs on a desktop of its own: the system keeps
// the window in front, the keyboard's state and the input per desktop, and programs started
// from that desktop open their windows on it. The display's focus is shared as well, and the
// system sets its keyboard state back to the display's when one of its windows gets that focus;
// so such a test also runs with a display of its own (tests/keys/own-display-run.in).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace keydriver
{

// A desktop of the test's own, shown in a window of its own (width x height) on the display.
// The name is made unique with the process id; the destructor closes the desktop, which the
// system removes when no thread or program uses it any longer.
class OWNDESKTOP {
public:
    OWNDESKTOP(const std::string& name, int width = 640, int height = 480);
    ~OWNDESKTOP();
    OWNDESKTOP(const OWNDESKTOP&) = delete;
    OWNDESKTOP& operator=(const OWNDESKTOP&) = delete;

    bool IsValid() const { return Desktop != NULL; }
    const std::string& Name() const { return FullName; }

    // Runs work on a new thread that belongs to the desktop, and returns when it has ended:
    // the windows that work finds and the keys it types are those of this desktop. False
    // when the thread could not be moved to it (work did not run).
    bool Run(const std::function<void()>& work);

private:
    std::string FullName;
    HDESK Desktop;
};

// A program started on a desktop; the destructor ends it when it still runs.
class KEYPROCESS {
public:
    KEYPROCESS() = default;
    ~KEYPROCESS();
    KEYPROCESS(const KEYPROCESS&) = delete;
    KEYPROCESS& operator=(const KEYPROCESS&) = delete;

    // Starts program (a Windows path) with "program" arguments in workDir on desktop (the
    // name OWNDESKTOP gives; empty: the caller's). False when it could not be started.
    bool Start(const std::string& program, const std::string& arguments, const std::string& workDir,
               const std::string& desktop);
    DWORD Id() const { return Process.dwProcessId; }
    bool IsRunning() const;
    // Waits at most timeoutMs; on success *exitCode (if given) holds the exit code.
    bool WaitExit(DWORD timeoutMs, DWORD* exitCode = nullptr);

private:
    PROCESS_INFORMATION Process = {};
};

// The keyboard. Each call types the keys at once through the system's input; the window in
// front of the calling thread's desktop receives them. False when the system refused them.
bool Press(WORD vk, bool shift = false);
// Alt with the key of character c (an access key), for the thread's focus window. The system
// sets its own keyboard state back to the display's whenever a window of the desktop gets the
// display's focus, and a modifier typed just then is lost; so these keys are not typed but
// posted to the focus window, as the keyboard would queue them, with Alt in their context
// bit: the program's message loop makes the access key's character of them and hands it to
// its dialog manager as usual. False when the keyboard has no key for c or nothing has the focus.
bool PressAlt(DWORD thread, wchar_t c);
// Whether the keyboard has a key for c, so that PressAlt can type it.
bool CanType(wchar_t c);

// The access key of a control's text: the character after a single "&", or 0.
wchar_t AccessKeyOf(HWND control);

// The thread's focus window and active window, as the system keeps them for it; null when it
// has none or the thread has no input.
HWND FocusOf(DWORD thread);
HWND ActiveOf(DWORD thread);
DWORD ThreadOf(HWND window);

// A control for messages: class, id and text ("Button 149 \"&Next >\""), or "nothing".
std::string Describe(HWND window);

// What is wrong with thread's focus: empty when a visible, enabled window inside root (or
// root itself) has it, otherwise a sentence that names what has it.
std::string FocusProblem(DWORD thread, HWND root);

// Visible, enabled tab stops inside root (its own descendants, in the order of the windows),
// the places where a person's Tab may stop.
std::vector<HWND> TabStops(HWND root);

// Waits until the window in front of the calling thread's desktop belongs to processId.
bool WaitForeground(DWORD processId, DWORD timeoutMs);

} // namespace keydriver
