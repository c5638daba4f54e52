// Helpers of the dialog toolkit tests: a thread that answers the boxes of this process, and
// message pumping.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

// Finds the first visible dialog-class window ("#32770") of this process other than exclude
// that appears within the bound, reads it, then sends it WM_COMMAND with the button id. Found
// is false when no window appeared in time.
class BOXANSWERER {
public:
    explicit BOXANSWERER(int button, HWND exclude = NULL, DWORD timeoutms = 10000);
    ~BOXANSWERER();
    BOXANSWERER(const BOXANSWERER&) = delete;
    BOXANSWERER& operator=(const BOXANSWERER&) = delete;

    // Waits for the thread; returns Found.
    bool Join();

    bool Found = false;
    std::string Title;
    std::string Text;       // the message box's text control (0xFFFF)
    HWND Owner = NULL;
    int DefaultButton = 0;  // the button Enter presses
    HICON Icon = NULL;      // the icon the box shows

private:
    void Run(int button, HWND exclude, DWORD timeoutms);
    std::thread Thread;
};

// Dispatches every message already queued for this thread.
void DrainMessages();
