// Helpers of the wizard tests: the language modules, page procedures that record what the
// engine showed them, and a driver that works the wizard from a second thread with window
// messages, as a person's clicks and keys would arrive.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "setup/setupdialog.h"

namespace wizardtest {

// Every wait of the driver is bounded by this.
constexpr DWORD kWait = 10000;

// A language module of the build ("setupenglish.dll"), loaded as the program binds it;
// NULL when it cannot be loaded.
HMODULE LoadLanguageModule(const char* file);
// A text of gResourceModule, as the engine reads it.
std::string Text(int id);
// A Windows path inside the build tree, from its Linux form.
std::string BuildPath(const char* unixpath);

// What a page procedure found when the engine called it.
struct VISIT {
    int Step = 0;
    HWND Frame = NULL;
    HWND Page = NULL;
    std::string Title;
    std::string Subtitle;
    bool BackVisible = false;
    bool NextVisible = false;
    bool CancelVisible = false;
    std::string CancelText;
    bool CancelDefault = false;
    bool NextDefault = false;
    HWND Focus = NULL;
    int Result = 0;
};

// Every call of a page procedure of this file, in order.
extern std::vector<VISIT> gVisits;

// Shows the page and returns the button that ended it.
int ShowPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
// Skips itself: returns "repeat the previous result" without showing the page.
int RepeatPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
// Returns Back without showing the page on its first call, then behaves as ShowPage.
int BackOncePage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
// Shows the page with the Next button disabled.
int NoNextPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
void ResetPages();

// Records the visit and lets the driver know that the page is about to run.
VISIT& RecordVisit(SETUPDIALOGBOX* wizard, DATADIALOG* page);
void SignalPageShown();

struct ACTION {
    enum KIND { PAGE, CLICK, BOX, ENTER, OKCOMMAND, FOCUS, PICTURE, WINDOWWITH, BOXPICTURE, PROBE, KEY, ACCESSKEY } Kind;
    int Id;
    std::string File;
    std::wstring Expect;
    std::function<std::string(HWND window)> Probe;
};
// Waits until the next page runs; the wizard frame becomes the window worked on.
inline ACTION Page() { return {ACTION::PAGE, 0, ""}; }
// Clicks the button id of the window worked on.
inline ACTION Click(int id) { return {ACTION::CLICK, id, ""}; }
// Waits for a message box, records it and presses button.
inline ACTION Box(int button) { return {ACTION::BOX, button, ""}; }
// Presses Enter in the control of the page that has the focus.
inline ACTION Enter() { return {ACTION::ENTER, 0, ""}; }
// The command the dialog manager sends for Enter when a dialog has no default button.
inline ACTION OkCommand() { return {ACTION::OKCOMMAND, 0, ""}; }
// Posts the focus request for frame control id and waits until the focus is there.
inline ACTION Focus(int id) { return {ACTION::FOCUS, id, ""}; }
// Saves a picture of the window worked on, drawn from the window itself. With expect, the
// window is a wizard frame whose header title must read expect, and the picture must show
// that title where the title control lies: a picture of another window or page fails.
inline ACTION Picture(const std::string& file, const std::wstring& expect = L"")
{
    return {ACTION::PICTURE, 0, file, expect};
}
// Presses the key vk (VK_RETURN, VK_ESCAPE, VK_SPACE) in the control that holds the frame's
// focus, as the keyboard would deliver it; fails when no shown and enabled control holds it.
inline ACTION Key(int vk) { return {ACTION::KEY, vk, "", L"", nullptr}; }
// Presses Alt with the access key of control id of the page (or else of the frame), as its
// text marks it.
inline ACTION AccessKey(int id) { return {ACTION::ACCESSKEY, id, "", L"", nullptr}; }
// Calls probe with the window worked on; a text it returns is a failure.
inline ACTION Probe(const std::function<std::string(HWND)>& probe) { return {ACTION::PROBE, 0, "", L"", probe}; }
// Waits for a message box, saves its picture and presses button.
inline ACTION BoxPicture(const std::string& file, int button) { return {ACTION::BOXPICTURE, button, file, L""}; }
// Waits for a visible top-level window of this process holding control id and works on it.
inline ACTION WindowWith(int id) { return {ACTION::WINDOWWITH, id, ""}; }

struct BOXSEEN {
    std::string Title;
    std::string Text;
    HWND Owner = NULL;
};

// Plays a script against a wizard from a second thread. When the script fails or ends
// before the wizard does, the driver cancels the wizard (and answers its boxes) so that a
// broken engine fails the test instead of hanging it.
class DRIVER {
public:
    DRIVER(SETUPDIALOGBOX& wizard, const std::vector<ACTION>& script);
    ~DRIVER();
    DRIVER(const DRIVER&) = delete;
    DRIVER& operator=(const DRIVER&) = delete;

    // Runs the wizard on this thread while the script plays; returns the wizard's result.
    int Run(SETUPSTEP* table, int finish);
    // Plays the script while body runs on this thread.
    void While(void (*body)(void* context), void* context);

    std::vector<BOXSEEN> Boxes;
    std::vector<bool> FocusReached;
    std::vector<std::string> Failures;

private:
    void Play();
    void Rescue();
    void Fail(const std::string& why);

    SETUPDIALOGBOX& Wizard;
    HWND Frame;
    DWORD MainThread;
    std::vector<ACTION> Script;
    std::atomic<bool> Finished;
    std::thread Thread;
};

// A failure text listing what the driver reported; empty when all went well.
std::string Describe(const DRIVER& driver);

}  // namespace wizardtest
