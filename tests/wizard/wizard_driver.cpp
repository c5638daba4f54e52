/*
 * Plays a script of user actions against a wizard that blocks the test's own thread. DRIVER::Run
 * starts a second thread for Play and then enters the wizard's loop; page procedures such as
 * ShowPage record what they see in gVisits and release a semaphore that Play's PAGE action waits
 * for. While does the same for any other blocking call, such as a modal dialog. Play notes its
 * failures in the driver, to be read after the thread has been joined, and calls Rescue when the
 * wizard does not end by itself. ResetPages must come before a new run, so that no visits or
 * signals of the previous one are left.
 */
#include "wizard_driver.h"

#include <gtest/gtest.h>

#include "base/osys_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "tests/support/langmodule.h"
#include "uidriver.h"

namespace wizardtest {

namespace {

// A semaphore rather than an event, because it counts: a page shown before the driver gets to its
// wait is not lost, and two pages need two waits.
HANDLE gPageShown = NULL;
int gBackOnceCalls = 0;

// The tests run on the English module; failed assertions show no box unless a test asks.
class WIZARDENVIRONMENT : public langmodule::ENVIRONMENT {
public:
    WIZARDENVIRONMENT() : ENVIRONMENT(QUENDAL_BIN_DIR) {}
    // Without a language module the semaphore is not created; ResetPages and TearDown therefore
    // check it for NULL.
    void SetUp() override
    {
        ENVIRONMENT::SetUp();
        if (!Module) return;
        gPageShown = CreateSemaphoreA(NULL, 0, 1000, NULL);
    }
    void TearDown() override
    {
        ENVIRONMENT::TearDown();
        if (gPageShown) CloseHandle(gPageShown);
        gPageShown = NULL;
    }
};

::testing::Environment* const gWizardEnvironment =
    ::testing::AddGlobalTestEnvironment(new WIZARDENVIRONMENT);

// The type is a number in the low bits, so testing a single bit would be wrong: BS_DEFPUSHBUTTON
// is 1, and BS_AUTOCHECKBOX, which is 3, contains that bit.
bool HasStyle(HWND button, DWORD type)
{
    return (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == type;
}

// Looks at the control's own style bit. IsWindowVisible would also require all its parents to be
// visible.
bool IsShown(HWND control)
{
    return (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::string WindowText(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// GetFocus reports only the calling thread's focus, and the driver runs on a thread of its own.
// NULL means that the thread has no focus window or could not be queried.
HWND FocusOf(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : NULL;
}

HWND FindMessageBox()
{
    for (HWND window : uidriver::ProcessWindows(GetCurrentProcessId()))
        if (uidriver::IsMessageBox(window)) return window;
    return NULL;
}

// GetDlgItem looks at direct children only, so a control that lies on a page inside the frame does
// not make the frame match.
HWND FindTopWindowWith(int id)
{
    for (HWND window : uidriver::ProcessWindows(GetCurrentProcessId()))
        if (GetDlgItem(window, id)) return window;
    return NULL;
}

}  // namespace

// Filled by the page procedures on the wizard's thread and read by the driver's thread. The
// semaphore orders the two: a visit is recorded before its page is signalled.
std::vector<VISIT> gVisits;

HMODULE LoadLanguageModule(const char* file)
{
    return langmodule::Load(QUENDAL_BIN_DIR, file);
}

std::string Text(int id)
{
    STRING text = OSYS::GetStringFromResource(id);
    return text.Printable();
}

std::string BuildPath(const char* unixpath)
{
    return uidriver::WindowsPath(unixpath);
}

// Drains the semaphore by waiting with no timeout until nothing is left. A leftover signal would
// let the next script's first PAGE action pass before its page is shown.
void ResetPages()
{
    gVisits.clear();
    gBackOnceCalls = 0;
    if (gPageShown)
        while (WaitForSingleObject(gPageShown, 0) == WAIT_OBJECT_0) {
        }
}

// The returned reference is valid only until the next visit is added, since the vector may then
// move its elements. It must be called on the wizard's thread, because GetFocus sees no other
// thread's focus.
VISIT& RecordVisit(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    HWND frame = wizard->Hwnd();
    VISIT visit;
    visit.Frame = frame;
    visit.Page = page ? page->Hwnd() : NULL;
    visit.Title = WindowText(GetDlgItem(frame, IDC_WIZARD_TITLE));
    visit.Subtitle = WindowText(GetDlgItem(frame, IDC_WIZARD_SUBTITLE));
    HWND back = GetDlgItem(frame, IDC_WIZARD_BACK);
    HWND next = GetDlgItem(frame, IDC_WIZARD_NEXT);
    HWND cancel = GetDlgItem(frame, IDC_WIZARD_CANCEL);
    // The frame itself is still hidden when the first page procedure runs.
    visit.BackVisible = IsShown(back);
    visit.NextVisible = IsShown(next);
    visit.CancelVisible = IsShown(cancel);
    visit.CancelText = WindowText(cancel);
    visit.CancelDefault = HasStyle(cancel, BS_DEFPUSHBUTTON);
    visit.NextDefault = HasStyle(next, BS_DEFPUSHBUTTON);
    visit.Focus = GetFocus();
    gVisits.push_back(visit);
    return gVisits.back();
}

void SignalPageShown()
{
    ReleaseSemaphore(gPageShown, 1, NULL);
}

// The step id is not handed to a page procedure; the header title tells the steps of a
// test table apart, and the tests look the id up from the title.
int ShowPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    // The index is taken before the visit is added and used after RunPage, which keeps it right
    // even if the vector has grown in the meantime.
    size_t index = gVisits.size();
    RecordVisit(wizard, page);
    SignalPageShown();
    int result = wizard->RunPage();
    gVisits[index].Result = result;
    return result;
}

// Returns at once and gives no signal, so a script needs no PAGE action for such a visit.
int RepeatPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    RecordVisit(wizard, page).Result = WIZARD_REPEAT;
    return WIZARD_REPEAT;
}

int BackOncePage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    // The first call since ResetPages goes back without showing or signalling the page; from the
    // second call on it behaves like ShowPage. The script therefore counts only the later visits.
    if (gBackOnceCalls++ == 0) {
        RecordVisit(wizard, page).Result = WIZARD_BACK;
        return WIZARD_BACK;
    }
    return ShowPage(wizard, page);
}

int NoNextPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    HWND next = GetDlgItem(wizard->Hwnd(), IDC_WIZARD_NEXT);
    // Next belongs to the frame and is shared by the pages, so it is disabled before the page is
    // recorded and enabled again for the pages that follow.
    EnableWindow(next, FALSE);
    int result = ShowPage(wizard, page);
    EnableWindow(next, TRUE);
    return result;
}

// Must be constructed on the thread that runs the wizard: its id is kept in MainThread, and the
// driver asks that thread for its focus.
DRIVER::DRIVER(SETUPDIALOGBOX& wizard, const std::vector<ACTION>& script)
    : Wizard(wizard), Frame(wizard.Hwnd()), MainThread(GetCurrentThreadId()), Script(script),
      Finished(false)
{
}

DRIVER::~DRIVER()
{
    Finished = true;
    // Destroying a thread that can still be joined ends the program. After a normal Run or While
    // it has been joined already, so this matters when the blocking call was left by an exception.
    if (Thread.joinable()) Thread.join();
}

int DRIVER::Run(SETUPSTEP* table, int finish)
{
    Finished = false;
    Thread = std::thread(&DRIVER::Play, this);
    int result = Wizard.Run(table, finish);
    // Set before the join, because Play waits for it at its end; the other way round the join
    // would wait until Play had given up and tried a rescue.
    Finished = true;
    Thread.join();
    return result;
}

// The body stays on the calling thread, since windows belong to the thread that creates them and
// it has to handle their messages. The order of the steps is the same as in Run.
void DRIVER::While(void (*body)(void* context), void* context)
{
    Finished = false;
    Thread = std::thread(&DRIVER::Play, this);
    body(context);
    Finished = true;
    Thread.join();
}

namespace {

// The limit is an average of 128 over the three colours: a grey of 127 sums to 381 and is dark,
// one of 128 sums to 384 and is not.
bool Dark(const unsigned char* bgra) { return bgra[0] + bgra[1] + bgra[2] < 3 * 128; }

// Why the picture does not show the frame's header title expect, or "" when it does: the
// title control must hold expect, and the dark pixels of the picture inside the control must
// be those of expect drawn there in the control's font.
std::string TitleProblem(HWND frame, const uidriver::PICTURE& picture, const std::wstring& expect)
{
    HWND title = GetDlgItem(frame, IDC_WIZARD_TITLE);
    wchar_t shown[512] = {};
    GetWindowTextW(title, shown, 512);
    if (expect != shown) return "the header title is not the page's";
    RECT rect;
    GetClientRect(title, &rect);
    MapWindowPoints(title, frame, (POINT*)&rect, 2);
    // The title's rectangle has been mapped to the frame's client area, and the picture is indexed
    // with the same coordinates. The size check keeps the loop below from reading past the
    // picture's right and lower edges.
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || rect.right > picture.Width || rect.bottom > picture.Height)
        return "the title lies outside the picture";

    uidriver::PICTURE drawn;
    BITMAPINFO info = {};
    // The negative height puts the top row first. With 32 bits a row needs no padding, so the
    // pixel at x, y starts at byte (y * width + x) * 4.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ oldbitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldfont = SelectObject(dc, (HFONT)SendMessageW(title, WM_GETFONT, 0, 0));
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, expect.c_str(), (int)expect.size(), &all, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_END_ELLIPSIS);
    // GDI may still hold drawing calls back; the bits may be read directly only after this.
    GdiFlush();
    const unsigned char* first = (const unsigned char*)bits;
    int ink = 0, wrong = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            bool want = Dark(first + (y * width + x) * 4);
            bool have = Dark(&picture.Bgra[((rect.top + y) * picture.Width + rect.left + x) * 4]);
            ink += want;
            wrong += want != have;
        }
    // A bitmap that is selected into a device context cannot be deleted, so the old objects go
    // back first. The font belongs to the title control and is left alone.
    SelectObject(dc, oldfont);
    SelectObject(dc, oldbitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (ink == 0) return "the title draws no ink";
    // Up to a tenth of the title's dark pixels may differ: with 400 of them, 40 differences pass
    // and 41 fail. Dark pixels missing and dark pixels too many both count. A title without dark
    // pixels was refused before, as it would prove nothing.
    if (wrong * 10 > ink) return "the picture does not show the title (" + std::to_string(wrong) + " of " +
                                 std::to_string(ink) + " pixels differ)";
    return "";
}

}  // namespace

void DRIVER::Fail(const std::string& why)
{
    Failures.push_back(why);
}

// Runs on the driver's thread. An action that cannot be carried out clears ok and ends the script,
// since the later actions depend on it; a wrong title or a failed probe is only noted and the
// script goes on. The target of clicks and pictures is current, which starts as the frame, moves
// with WINDOWWITH and returns to the frame with PAGE.
void DRIVER::Play()
{
    HWND current = Frame;
    for (size_t i = 0; i < Script.size(); i++) {
        const ACTION& action = Script[i];
        std::string where = "action " + std::to_string(i) + ": ";
        bool ok = true;
        switch (action.Kind) {
        case ACTION::PAGE:
            // Uses up one signal, so a script needs one PAGE for each page that is signalled, even
            // when the same page comes again.
            ok = WaitForSingleObject(gPageShown, kWait) == WAIT_OBJECT_0;
            if (!ok) Fail(where + "no page was shown");
            current = Frame;
            break;
        case ACTION::CLICK:
            ok = uidriver::Click(current, action.Id);
            if (!ok) Fail(where + "no button " + std::to_string(action.Id));
            break;
        case ACTION::BOX: {
            HWND box = NULL;
            ok = uidriver::WaitFor([&] { return (box = FindMessageBox()) != NULL; }, kWait);
            if (!ok) {
                Fail(where + "no message box appeared");
                break;
            }
            // Title, text and owner are read before the answer, because the box is gone
            // afterwards.
            BOXSEEN seen;
            seen.Title = uidriver::MessageBoxTitle(box);
            seen.Text = uidriver::MessageBoxText(box);
            seen.Owner = GetWindow(box, GW_OWNER);
            Boxes.push_back(seen);
            uidriver::AnswerMessageBox(box, action.Id);
            // Waiting for the box to go keeps a following BOX action from finding the same one
            // again.
            ok = uidriver::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait);
            if (!ok) Fail(where + "the message box stayed");
            break;
        }
        case ACTION::ENTER: {
            // The first page becomes visible only once its loop shows the frame.
            HWND focus = NULL;
            ok = uidriver::WaitFor([&] {
                HWND page = uidriver::CurrentPage(Frame);
                focus = FocusOf(MainThread);
                return page && focus && IsChild(page, focus);
            }, kWait);
            if (!ok) {
                Fail(where + "the focus never reached the page");
                break;
            }
            // Posted to the control with the focus, as the keyboard would do it, so the wizard's
            // own message loop decides what Enter means. In the key-up message the two highest
            // bits say that the key was down and is being released.
            PostMessageA(focus, WM_KEYDOWN, VK_RETURN, 0x001C0001);
            PostMessageA(focus, WM_KEYUP, VK_RETURN, 0xC01C0001);
            break;
        }
        case ACTION::OKCOMMAND:
            PostMessageA(Frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            break;
        case ACTION::FOCUS: {
            HWND control = GetDlgItem(Frame, action.Id);
            PostMessageA(Frame, WMU_WIZARDFOCUS, (WPARAM)action.Id, 0);
            // The result is stored for the test to judge and does not end the script. An id that
            // the frame does not have is entered as false without waiting.
            FocusReached.push_back(control &&
                                   uidriver::WaitFor([&] {
                                       // An inactive frame holds the focus for its activation.
                                       return FocusOf(MainThread) == control || Wizard.FocusedControl() == control;
                                   }, kWait));
            break;
        }
        case ACTION::PICTURE: {
            // Answered only once the wizard's thread waits for input again: the page is set up.
            SendMessageW(current, WM_NULL, 0, 0);
            uidriver::WaitPainted(current, kWait);
            uidriver::PICTURE picture;
            ok = uidriver::DrawWindowPicture(current, picture) && uidriver::WritePicturePng(picture, action.File);
            if (!ok) Fail(where + "no picture " + action.File);
            // The title is compared only when the picture was written and the script gave one;
            // dialogs without the wizard's header leave it empty.
            std::string problem = ok && !action.Expect.empty() ? TitleProblem(current, picture, action.Expect) : "";
            if (!problem.empty()) Fail(where + action.File + ": " + problem);
            break;
        }
        case ACTION::KEY:
        case ACTION::ACCESSKEY: {
            // Where the keyboard's keys go: the frame's focus, which it also holds while
            // another program's window is in front.
            HWND target = NULL;
            ok = uidriver::WaitFor([&] {
                DWORD_PTR answer = 0;
                // Gives the wizard's thread up to a second to handle a message before its focus is
                // read. If it is busy for longer, the surrounding WaitFor tries again.
                SendMessageTimeoutW(Frame, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer);
                target = FocusOf(MainThread);
                // While the frame is inactive the thread's focus is missing or outside it; the
                // wizard's own record of the focused control is used then.
                if (!target || !IsChild(Frame, target)) target = Wizard.FocusedControl();
                return target && IsWindowVisible(target) && IsWindowEnabled(target);
            }, kWait);
            if (!ok) {
                Fail(where + "no shown control has the focus");
                break;
            }
            if (action.Kind == ACTION::KEY) {
                UINT scan = MapVirtualKeyA(action.Id, 0);
                PostMessageA(target, WM_KEYDOWN, action.Id, 1 | (scan << 16));
                if (action.Id == VK_SPACE) PostMessageA(target, WM_CHAR, ' ', 1 | (scan << 16));
                PostMessageA(target, WM_KEYUP, action.Id, 0xC0000001 | (scan << 16));
                break;
            }
            WCHAR text[512] = {};
            // The control is looked for on the page visited last and then on the frame, so one
            // action serves page controls and buttons such as Next alike.
            HWND page = gVisits.empty() ? NULL : gVisits.back().Page;
            HWND control = GetDlgItem(page, action.Id);
            GetWindowTextW(control ? control : GetDlgItem(Frame, action.Id), text, 512);
            const WCHAR* amp = wcschr(text, L'&');
            if (!amp || !amp[1]) {
                Fail(where + "control " + std::to_string(action.Id) + " has no access key");
                ok = false;
                break;
            }
            // The key is the letter behind the first ampersand, whatever the language: "&Next"
            // gives "N". Bit 29 in the messages below says that Alt is held down, and the dialog's
            // message handling then looks for the control with that letter.
            WCHAR key = amp[1];
            PostMessageW(target, WM_SYSKEYDOWN, VK_MENU, 0x20000001);
            PostMessageW(target, WM_SYSCHAR, key, 0x20000001);
            PostMessageW(target, WM_SYSKEYUP, VK_MENU, 0xC0000001);
            break;
        }
        case ACTION::PROBE: {
            // Returns once the wizard's thread has handled a message, so the probe does not look
            // at a page that is still being set up.
            SendMessageW(current, WM_NULL, 0, 0);
            std::string problem = action.Probe(current);
            if (!problem.empty()) Fail(where + problem);
            break;
        }
        case ACTION::BOXPICTURE: {
            HWND box = NULL;
            ok = uidriver::WaitFor([&] { return (box = FindMessageBox()) != NULL && IsWindowVisible(box); }, kWait);
            uidriver::PICTURE picture;
            if (ok) {
                SendMessageW(box, WM_NULL, 0, 0);
                uidriver::WaitPainted(box, kWait);
                ok = uidriver::DrawWindowPicture(box, picture) && uidriver::WritePicturePng(picture, action.File);
            }
            if (!ok) Fail(where + "no message box picture " + action.File);
            // The box is answered even when its picture failed, because the call that opened it
            // blocks the test's thread until then. The failure has already been noted.
            if (box) uidriver::AnswerMessageBox(box, action.Id);
            if (box) ok = uidriver::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait);
            break;
        }
        case ACTION::WINDOWWITH: {
            HWND found = NULL;
            ok = uidriver::WaitFor([&] { return (found = FindTopWindowWith(action.Id)) != NULL; }, kWait);
            if (ok)
                current = found;
            else
                Fail(where + "no window with control " + std::to_string(action.Id));
            break;
        }
        }
        if (!ok) break;
    }
    // Reached after a complete script as well as after one that broke off. In both cases the
    // blocking call gets some time to return by itself before it is forced to.
    if (!uidriver::WaitFor([&] { return Finished.load(); }, kWait)) {
        Fail("the wizard was still running after the script");
        Rescue();
    }
}

void DRIVER::Rescue()
{
    std::string question = Text(IDS_CANCEL_INSTALL_QUESTION);
    // Only the first line of the question is compared; a question without a line break is used
    // whole.
    question = question.substr(0, question.find('\n'));
    // Each round clears one obstacle and waits up to a second for the end, so it gives up after at
    // most about 50 seconds of waiting. Several rounds may be needed, as a box can hide a page
    // loop behind it.
    for (int attempt = 0; attempt < 50 && !Finished; attempt++) {
        HWND box = FindMessageBox();
        if (box) {
            // No to the cancel question ends the wizard; Yes to an assertion goes on.
            bool cancel = uidriver::MessageBoxText(box).find(question) != std::string::npos;
            uidriver::AnswerMessageBox(box, cancel ? IDNO : IDYES);
        } else {
            // Ends the page loop or a modal dialog over it, as Cancel would.
            for (HWND window : uidriver::ProcessWindows(GetCurrentProcessId()))
                PostMessageA(window, WMU_ENDMODAL, 0, 0);
        }
        // Without a box in this round, a newly opened one ends the wait early so that the next
        // round can answer it. After an answer a box is not looked for, since the old one may
        // still be closing.
        uidriver::WaitFor([&] { return Finished.load() || (!box && FindMessageBox()); }, 1000);
    }
}

// One failure to a line, for use as the message of an assertion. To be called after Run or While
// has returned, when the driver's thread no longer adds to the list.
std::string Describe(const DRIVER& driver)
{
    std::string text;
    for (const std::string& failure : driver.Failures) text += failure + "\n";
    return text;
}

}  // namespace wizardtest
