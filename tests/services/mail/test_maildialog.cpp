// The mail dialog, created from the English language module and driven from a second thread
// as a user would: edit the mail, press Send, answer the boxes, close it.

// Winsock must come before anything that includes windows.h.
#include "smtpserver.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "mailtest.h"
#include "runtime/frameglobals.h"
#include "services/email.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kTemplate = 2090;
// This bounds one wait, not a whole run: a driver that waits for several windows can take this
// long for each of them.
constexpr DWORD kWaitMs = 15000;

std::string WindowText(HWND window)
{
    // The buffer starts out empty, so a window without text or a failed read gives an empty
    // string. Longer text is cut at 2047 characters.
    char text[2048] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string ItemText(HWND dialog, int id)
{
    return WindowText(GetDlgItem(dialog, id));
}

struct FINDBOX {
    std::string Title;
    HWND Exclude;
    HWND Found;
};

// EnumWindows goes on while this returns TRUE and stops at the first match, whose handle is left
// in Found.
BOOL CALLBACK FindDialog(HWND window, LPARAM param)
{
    FINDBOX* find = reinterpret_cast<FINDBOX*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[32];
    GetClassNameA(window, name, sizeof(name));
    // "#32770" is the system's dialog class, which message boxes share, so one search finds both.
    // The title is read last, after the checks that rule out other processes and hidden windows.
    if (process != GetCurrentProcessId() || strcmp(name, "#32770") != 0 ||
        !IsWindowVisible(window) || window == find->Exclude || WindowText(window) != find->Title)
        return TRUE;
    find->Found = window;
    return FALSE;
}

// A visible dialog window of this process with that title, other than exclude; NULL when
// none appeared within the bound.
HWND WaitDialog(const std::string& title, HWND exclude = NULL)
{
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps to zero during the wait.
    while (GetTickCount() - start < kWaitMs) {
        FINDBOX find{title, exclude, NULL};
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&find));
        if (find.Found) return find.Found;
        Sleep(10);
    }
    return NULL;
}

// Polls until the control's enabled state is as wanted; false when it did not get there.
bool WaitEnabled(HWND control, bool enabled)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kWaitMs) {
        if ((IsWindowEnabled(control) != FALSE) == enabled) return true;
        Sleep(10);
    }
    return false;
}

// Reads a message box, then closes it with OK.
std::string AnswerBox(HWND box)
{
    if (!box) return "<no box>";
    // The text has to be read before OK is posted, because the box may be gone right after.
    std::string text = ItemText(box, 0xFFFF);
    // This is the message that a press of the OK button sends to its parent. Posting it lets the
    // driver go on without waiting for the box to close.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return text;
}

// What the user saw, collected on the driving thread and checked on the main thread.
struct SEEN {
    bool Dialog = false;
    std::string To, From, CancelBefore, CancelAfter, Status, Prompt, Result;
    bool ToReadOnly = false;
    // It starts as true so that a test expecting a disabled button fails when the driver gave up
    // before reading the state.
    bool SendEnabledAfter = true;
};

class MailDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t self[MAX_PATH];
        DWORD n = GetModuleFileNameW(NULL, self, MAX_PATH);
        std::wstring path(self, n);
        path.erase(path.find_last_of(L"\\/") + 1);
        // The directory macro is written with forward slashes and is relative to the folder of the
        // test program, whose path still ends in its separator here.
        for (const char* p = QUENDAL_LANGUAGE_MODULE_DIR; *p; ++p) path += *p == '/' ? L'\\' : wchar_t(*p);
        Module = LoadLibraryW((path + L"\\setupenglish.dll").c_str());
        ASSERT_TRUE(Module != NULL);
        // Both globals are remembered before the tests change them, and TearDown writes them back.
        SavedModule = gResourceModule;
        SavedLocale = gLocale;
        gResourceModule = Module;
        ASSERT_TRUE(Server.Listening());
    }
    void TearDown() override
    {
        // The global lets go of the module before FreeLibrary, so it does not keep a handle to an
        // unloaded library.
        gResourceModule = SavedModule;
        gLocale = SavedLocale;
        if (Module) FreeLibrary(Module);
    }

    // Runs the dialog with a driver that sets the body, presses Send and answers the
    // connection prompt and, with resultbox, the result box.
    int Run(EMAIL& mail, const char* body, bool resultbox, SEEN& seen)
    {
        // The dialog runs on the calling thread inside SendWithDialog, so everything the user does
        // has to come from this second thread. It writes to seen without a lock, which works
        // because the caller reads seen after the join.
        std::thread driver([&] {
            HWND dialog = WaitDialog("Feedback");
            if (!dialog) return;
            seen.Dialog = true;
            seen.To = ItemText(dialog, 1001);
            seen.From = ItemText(dialog, 1002);
            seen.ToReadOnly = (GetWindowLongA(GetDlgItem(dialog, 1001), GWL_STYLE) & ES_READONLY) != 0;
            seen.CancelBefore = ItemText(dialog, IDCANCEL);
            // Both texts are sent, not posted, so they are in place before the click is queued.
            SendMessageA(GetDlgItem(dialog, 1003), WM_SETTEXT, 0, (LPARAM) "Changed subject");
            SendMessageA(GetDlgItem(dialog, 1004), WM_SETTEXT, 0, (LPARAM)body);
            // A sent click would return only after its handler, which opens boxes that this same
            // thread has to answer. Posting avoids that deadlock.
            PostMessageA(GetDlgItem(dialog, 1009), BM_CLICK, 0, 0);
            if (resultbox) {
                seen.Prompt = AnswerBox(WaitDialog("Internet Connection"));
                // The result box has the same title as the mail dialog, so the dialog itself must
                // be excluded from the search.
                HWND box = WaitDialog("Feedback", dialog);
                // The status is read while the result box is still open, so it is the text shown
                // along with the box.
                seen.Status = ItemText(dialog, 1005);
                seen.Result = AnswerBox(box);
            }
            // The click is posted: the send is over once the button's caption has changed.
            const DWORD start = GetTickCount();
            while (ItemText(dialog, IDCANCEL) == seen.CancelBefore && GetTickCount() - start < kWaitMs) Sleep(10);
            WaitEnabled(GetDlgItem(dialog, IDCANCEL), true);
            // Without a result box there was no earlier moment to read the status, so it is read
            // once the send is over.
            if (!resultbox) seen.Status = ItemText(dialog, 1005);
            seen.CancelAfter = ItemText(dialog, IDCANCEL);
            seen.SendEnabledAfter = IsWindowEnabled(GetDlgItem(dialog, 1009)) != FALSE;
            // A disabled button ignores BM_CLICK. Enabling it here lets the dialog close even when
            // the wait above ran out; otherwise SendWithDialog would not return and the test would
            // hang.
            EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
            PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        });
        int sent = mail.SendWithDialog(kTemplate, STRING("Feedback"));
        // The driver holds references to locals and to seen, so it must end before this function
        // returns.
        driver.join();
        return sent;
    }

    SMTPSERVER Server;
    HMODULE Module = NULL;
    HMODULE SavedModule = NULL;
    int SavedLocale = 9;
};

TEST_F(MailDialogTest, SendsTheEditedMail)
{
    gLocale = 9;
    EMAIL mail("anonymous@example.net", "feedback@example.net", "Vex V6.0 uninstall", "",
               Server.Destination().c_str());
    Server.Start();
    SEEN seen;
    EXPECT_EQ(Run(mail, "My comment\r\nsecond line", true, seen), 1);
    // The received lines are examined after the server has finished.
    ASSERT_TRUE(Server.Join());
    ASSERT_TRUE(seen.Dialog);
    EXPECT_EQ(seen.To, "feedback@example.net");
    EXPECT_TRUE(seen.ToReadOnly);
    EXPECT_EQ(seen.From, "anonymous@example.net");
    EXPECT_EQ(seen.CancelBefore, "Cancel");
    EXPECT_EQ(seen.Prompt, "Please press OK when an Internet connection is available");
    EXPECT_EQ(seen.Status, "Your mail has been sent. Thank you!");
    EXPECT_EQ(seen.Result, "Your mail has been sent. Thank you!");
    EXPECT_EQ(seen.CancelAfter, "Done");
    EXPECT_FALSE(seen.SendEnabledAfter);
    EXPECT_EQ(mail.Sent, 1);

    Lines data = Server.Data();
    // This compares whole lines, so a line with extra text around it does not count.
    auto has = [&](const std::string& line) {
        return std::find(data.begin(), data.end(), line) != data.end();
    };
    // The subject is the one typed by the driver, not the one given to the constructor, and the
    // two body lines arrive as separate lines.
    EXPECT_TRUE(has("Subject: Changed subject"));
    EXPECT_TRUE(has("My comment"));
    EXPECT_TRUE(has("second line"));
}

TEST_F(MailDialogTest, ReportsTheServersRefusal)
{
    gLocale = 9;
    // The refusal is set up before the server starts.
    Server.Replies["MAIL FROM"] = "550 go away";
    EMAIL mail("anonymous@example.net", "feedback@example.net", "s", "", Server.Destination().c_str());
    Server.Start();
    SEEN seen;
    EXPECT_EQ(Run(mail, "A comment that is long enough", true, seen), 0);
    ASSERT_TRUE(Server.Join());
    EXPECT_EQ(seen.Status, "Error: 550 go away");
    EXPECT_NE(seen.Result.find("An error occurred (550 go away)!"), std::string::npos) << seen.Result;
    EXPECT_NE(seen.Result.find("Please try the send button again"), std::string::npos) << seen.Result;
    // After a refusal Send stays usable for another try, unlike after a success, while the other
    // button still changes to "Done".
    EXPECT_TRUE(seen.SendEnabledAfter);
    EXPECT_EQ(seen.CancelAfter, "Done");
}

TEST_F(MailDialogTest, ShortBodySendsNothing)
{
    // The loaded module is the same in both rounds. The locale alone changes, and the captions
    // must follow it.
    struct {
        int locale;
        const char* before;
        const char* after;
    } cases[] = {{9, "Cancel", "Done"}, {7, "Abbruch", "Fertig"}};
    for (const auto& c : cases) {
        gLocale = c.locale;
        EMAIL mail("a@example.net", "feedback@example.net", "s", "", Server.Destination().c_str());
        SEEN seen;
        // Three characters are too short a body: no box appears, the result is 0 and the status
        // stays empty, yet the buttons end up as after a finished send.
        EXPECT_EQ(Run(mail, "abc", false, seen), 0);
        EXPECT_EQ(seen.CancelBefore, c.before);
        EXPECT_EQ(seen.CancelAfter, c.after);
        EXPECT_EQ(seen.Status, "");
        EXPECT_FALSE(seen.SendEnabledAfter);
    }
    // The server was listening all along but not started, and neither round may have connected to
    // it.
    EXPECT_FALSE(Server.Connected());
}

}  // namespace
