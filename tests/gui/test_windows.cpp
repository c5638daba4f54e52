/*
 * Exercises the toolkit's window and control classes on real Win32 windows, from the thread that
 * creates them. The overrides in RECORDER append one line of text per handler call, and tests
 * compare that log with the lines they expect. Creation is reported by a posted message, so a test
 * that checks later calls first runs DrainMessages and then clears Calls; otherwise "create 1 0"
 * would head its log. Other tests compare what the wrappers report with plain Windows calls or
 * with the numbers the windows were made from.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "base/stringarray.h"
#include "gui/wincontrols_win32.h"
#include "gui/windows_win32.h"
#include "guitest.h"

namespace {

// A toolkit window that writes down which handlers ran.
class RECORDER : public WINDOW {
public:
    RECORDER(DWORD style, HWND parent, int id, int width = 300, int height = 200)
        : WINDOW(style, "Recorder", 10, 10, width, height, parent, id, 0, NULL, NULL)
    {
    }

    std::vector<std::string> Calls;
    // Signalled by OnUserMessage after it has logged the call; NULL means no signal. The test that
    // sets it keeps ownership and closes the handle.
    HANDLE EventToSet = NULL;

    // Numbers left out are logged as 0, so Note("help") gives "help 0 0" and Note("menu", 40)
    // gives "menu 40 0". Expected lists must spell out both numbers.
    void Note(const char* what, int a = 0, int b = 0)
    {
        char line[96];
        SafeFormat(line, sizeof(line), "%s %d %d", what, a, b);
        Calls.push_back(line);
    }
    int OnCreate() override
    {
        // Logs whether the handle was already usable when the handler ran, which is the 1 in
        // "create 1 0".
        Note("create", IsValid());
        return 0;
    }
    int OnMenuCommand(int id) override
    {
        Note("menu", id);
        return 1;
    }
    int OnButton(int id) override
    {
        Note("button", id);
        return 1;
    }
    int OnHelp() override
    {
        Note("help");
        return 1;
    }
    int OnControlNotify(int code, CONTROL& control, LPARAM data) override
    {
        Note("notify", code, control.Id);
        return 1;
    }
    LRESULT OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message is logged as its distance from WM_USER: WM_USER + 7 with wParam 2 gives
        // "user 7 2".
        Note("user", (int)(message - WM_USER), (int)wParam);
        if (EventToSet) SetEvent(EventToSet);
        return 1;
    }
};

const DWORD kTopLevel = WS_OVERLAPPEDWINDOW;

TEST(Window, OnCreateRunsFromThePostedMessageAfterConstruction)
{
    RECORDER window(kTopLevel, NULL, 0);
    ASSERT_TRUE(window.IsValid());
    // Nothing may be logged yet. A virtual call made inside the WINDOW constructor could not reach
    // the override in RECORDER, so the call has to wait for the message queue.
    EXPECT_TRUE(window.Calls.empty());
    DrainMessages();
    ASSERT_EQ(1u, window.Calls.size());
    EXPECT_EQ("create 1 0", window.Calls[0]);
}

TEST(Window, AttachAsksAWindowWithoutIdForItsObjectsId)
{
    RECORDER window(kTopLevel, NULL, 77);
    // Windows keeps no id for this top-level window, so the 77 found by the second wrapper can
    // only come from the RECORDER object behind the handle.
    ASSERT_EQ(0, (int)GetWindowLongPtrA(window.Hwnd(), GWLP_ID));
    EXPECT_EQ(77, WINDOW(window.Hwnd()).Id);

    // A window made without the toolkit has no object to ask, and its id reads as 0. The NULL
    // handle below gives -1, which keeps "no window" apart from "no id".
    HWND plain = CreateWindowExA(0, "STATIC", "plain", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    EXPECT_EQ(0, WINDOW(plain).Id);
    DestroyWindow(plain);

    EXPECT_EQ(-1, WINDOW((HWND)NULL).Id);
    CONTROL child(window.Hwnd(), 5, "Button", BS_PUSHBUTTON, 0, 0, 20, 20, "b", 0);
    EXPECT_EQ(5, WINDOW(child.Hwnd()).Id);
}

TEST(Window, DefaultWidthWithEmptyClientAreaEndsAt32x32With600x400)
{
    RECORDER parent(kTopLevel, NULL, 0, 800, 600);
    WINDOW child(WS_CHILD, "child", CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                 parent.Hwnd(), 3, 0, NULL, NULL);
    // GetRect gives edges, not sizes: a child at 32, 32 of 600 by 400 ends at 632, 432. Hence the
    // subtraction in the last two checks.
    RECT rect = child.GetRect();
    EXPECT_EQ(32, rect.left);
    EXPECT_EQ(32, rect.top);
    EXPECT_EQ(600, rect.right - rect.left);
    EXPECT_EQ(400, rect.bottom - rect.top);
}

TEST(Window, AutoDestroyOnlyForCreatedWindows)
{
    HWND created;
    {
        WINDOW owner(kTopLevel, "owned", 0, 0, 100, 100, NULL, 0, 0, NULL, NULL);
        created = owner.Hwnd();
        {
            // Neither wrapping the handle nor copying the owner takes over ownership. Both
            // wrappers end with the inner block, and if either destroyed the window, the IsWindow
            // check after it would fail. Only the end of owner may do that.
            WINDOW attached(created);
            WINDOW copy(owner);
            EXPECT_FALSE(attached.AutoDestroy);
            EXPECT_FALSE(copy.AutoDestroy);
        }
        EXPECT_TRUE(IsWindow(created));
    }
    EXPECT_FALSE(IsWindow(created));
}

TEST(Window, CommandRoutingTellsAcceleratorsFromControlNotifications)
{
    RECORDER window(kTopLevel, NULL, 0);
    DrainMessages();
    window.Calls.clear();
    HWND hwnd = window.Hwnd();
    CONTROL list(hwnd, 21, "ListBox", LBS_NOTIFY, 0, 0, 50, 50, "", 0);
    CONTROL push(hwnd, 22, "Button", BS_PUSHBUTTON, 0, 0, 50, 20, "push", 0);
    CONTROL help(hwnd, IDHELP, "Button", BS_PUSHBUTTON, 0, 0, 50, 20, "help", 0);
    CONTROL check(hwnd, 23, "Button", BS_AUTOCHECKBOX, 0, 0, 50, 20, "check", 0);

    // With lParam 0 the high word does not matter: 1 (accelerator) and 0 (menu) both reach
    // OnMenuCommand. With a control handle the kind of control decides: the push button goes to
    // OnButton, the one with IDHELP to OnHelp, and the check box and the list to OnControlNotify.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(40, 1), 0);
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(21, LBN_SELCHANGE), (LPARAM)list.Hwnd());
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(41, 0), 0);
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(22, BN_CLICKED), (LPARAM)push.Hwnd());
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), (LPARAM)help.Hwnd());
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(23, BN_CLICKED), (LPARAM)check.Hwnd());
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(21, EN_CHANGE), (LPARAM)list.Hwnd());
    // This last notification must leave no trace: eight messages are sent and seven lines are
    // expected. EN_CHANGE from the same list does get through, as 768 (0x300).
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(21, 3), (LPARAM)list.Hwnd());

    const std::vector<std::string> expected = {
        "menu 40 0", "notify 1 21", "menu 41 0", "button 22 0", "help 0 0",
        "notify 0 23", "notify 768 21",
    };
    EXPECT_EQ(expected, window.Calls);
}

TEST(Window, UserMessagesGoToTheirHandlerButGetIdDoesNot)
{
    RECORDER window(kTopLevel, NULL, 12);
    DrainMessages();
    window.Calls.clear();
    SendMessageA(window.Hwnd(), WM_USER + 1, 5, 0);
    SendMessageA(window.Hwnd(), WM_USER + 256, 6, 0);
    // Offset 258 must not reach the handler, while offsets 1 and 256 do.
    SendMessageA(window.Hwnd(), WM_USER + 257 + 1, 7, 0);
    int id = 0;
    // The id is returned through the pointer in wParam, and the request itself must not show up in
    // the log.
    SendMessageA(window.Hwnd(), WMU_GETID, (WPARAM)&id, 0);
    EXPECT_EQ(12, id);
    const std::vector<std::string> expected = {"user 1 5", "user 256 6"};
    EXPECT_EQ(expected, window.Calls);
}

TEST(Window, CenteringOverALargeWindowOrTheDesktop)
{
    RECT desk = WINDOW::GetDesktopRect();
    int dw = desk.right - desk.left;
    int dh = desk.bottom - desk.top;

    // Larger than the desktop by 400 by 300, so plain centering on a desktop at 0, 0 would put the
    // corner at -200, -150. The expected corner is 0, 0 with the size unchanged, which keeps the
    // top left of the window reachable.
    RECORDER huge(WS_POPUP, NULL, 0, dw + 400, dh + 300);
    huge.CenterOver(NULL);
    RECT rect = huge.GetRect();
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(dw + 400, rect.right - rect.left);

    RECORDER reference(WS_POPUP | WS_VISIBLE, NULL, 0, 400, 300);
    reference.Move(100, 80, 400, 300);
    RECORDER small(WS_POPUP, NULL, 0, 200, 100);
    // The left edge is 100 + (400 - 200) / 2 = 200 and the top edge 80 + (300 - 100) / 2 = 180.
    small.CenterOver(reference.Hwnd());
    rect = small.GetRect();
    EXPECT_EQ(100 + 100, rect.left);
    EXPECT_EQ(80 + 100, rect.top);

    // An invisible reference counts as the desktop.
    reference.Show(SW_HIDE);
    small.CenterOver(reference.Hwnd());
    rect = small.GetRect();
    EXPECT_EQ(desk.left + (dw - 200) / 2, rect.left);
    EXPECT_EQ(desk.top + (dh - 100) / 2, rect.top);
}

TEST(Window, ChildRectangleIsInParentClientCoordinates)
{
    RECORDER parent(kTopLevel | WS_VISIBLE, NULL, 0, 400, 300);
    // Position 15, 25 and size 40 by 30 give the right edge 15 + 40 = 55 and the bottom edge 25 +
    // 30 = 55. Screen coordinates would also include the parent's position and frame.
    CONTROL child(parent.Hwnd(), 9, "Static", 0, 15, 25, 40, 30, "x", 0);
    RECT rect = child.GetRect();
    EXPECT_EQ(15, rect.left);
    EXPECT_EQ(25, rect.top);
    EXPECT_EQ(55, rect.right);
    EXPECT_EQ(55, rect.bottom);
    EXPECT_EQ(parent.Hwnd(), child.GetTopLevel().Hwnd());
    EXPECT_EQ(parent.Hwnd(), child.GetOwner().Hwnd());
}

TEST(Window, TextRoundTripsThroughTheSystemCodePage)
{
    RECORDER window(kTopLevel, NULL, 0);
    // Byte 0xE9 is U+00E9 and 0xFC is U+00FC in Windows-1252, so the wide text checked below holds
    // only where the system code page maps these two bytes that way.
    ASSERT_TRUE(window.SetText("Caf\xe9 \xfc"));
    EXPECT_STREQ(L"Caf\u00e9 \u00fc", window.GetTextW().Text());
    EXPECT_STREQ("Caf\xe9 \xfc", window.GetText().Printable());
}

TEST(FocusFirstControl, SkipsUncheckedAutomaticRadioButtons)
{
    struct CHILD {
        const char* Class;
        DWORD Style;
        BOOL Checked;
    };
    const DWORD tab = WS_TABSTOP | WS_VISIBLE;
    // Case 0 passes over the unchecked automatic radio button and takes the edit. Case 1 passes
    // over the static too and takes the checked button, although that one is created without
    // WS_TABSTOP. In case 2 the edit has no tab stop and the radio button is unchecked, so nothing
    // gets the focus. Case 3 passes over a disabled button. Case 4 shows that a plain
    // BS_RADIOBUTTON is accepted unchecked.
    const struct {
        std::vector<CHILD> Children;
        int Expected;  // 0: none; otherwise the 1-based position, which is also the id
    } cases[] = {
        {{{"Button", BS_AUTORADIOBUTTON | tab, FALSE}, {"Edit", tab, FALSE}}, 2},
        {{{"Static", tab, FALSE}, {"Button", BS_AUTORADIOBUTTON | tab, FALSE},
          {"Button", BS_AUTORADIOBUTTON | WS_VISIBLE, TRUE}},
         3},
        {{{"Edit", WS_VISIBLE, FALSE}, {"Button", BS_AUTORADIOBUTTON | tab, FALSE}}, 0},
        {{{"Button", BS_PUSHBUTTON | tab | WS_DISABLED, FALSE}, {"Button", BS_PUSHBUTTON | tab, FALSE}}, 2},
        {{{"Button", BS_RADIOBUTTON | tab, FALSE}}, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own window, so children and focus of the case before cannot influence
        // it. It is visible because the test reads the focus back with GetFocus.
        RECORDER window(kTopLevel | WS_VISIBLE, NULL, 0);
        std::vector<HWND> children;
        int id = 1;
        for (const CHILD& child : c.Children) {
            // Ids follow the order of creation from 1, which lets the result of FocusFirstControl
            // be compared directly with the position in the table.
            HWND hwnd = CreateWindowExA(0, child.Class, "c", child.Style | WS_CHILD, 0, 0, 50, 20,
                                        window.Hwnd(), (HMENU)(INT_PTR)id++, NULL, NULL);
            if (child.Checked) SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
            children.push_back(hwnd);
        }
        int focused = window.FocusFirstControl();
        EXPECT_EQ(c.Expected, focused) << "case " << n;
        // Without an expected control there is no child to compare, and the index Expected - 1
        // would be -1.
        if (c.Expected) {
            EXPECT_EQ(children[c.Expected - 1], GetFocus()) << "case " << n;
        }
        n++;
    }
}

TEST(ListControl, SelectionQueriesOfSingleAndMultipleSelectionLists)
{
    RECORDER window(kTopLevel, NULL, 0);
    CONTROL single(window.Hwnd(), 31, "ListBox", LBS_NOTIFY, 0, 0, 80, 80, "", 0);
    CONTROL multi(window.Hwnd(), 32, "ListBox", LBS_EXTENDEDSEL, 0, 0, 80, 80, "", 0);
    CONTROL combo(window.Hwnd(), 33, "ComboBox", CBS_DROPDOWNLIST, 0, 0, 80, 80, "", 0);

    // These wrappers attach by id to the controls created above; they create nothing themselves.
    LISTBOX list(window.Hwnd(), 31);
    LISTBOX many(window.Hwnd(), 32);
    DROPDOWNLIST drop(window.Hwnd(), 33);
    EXPECT_TRUE(list.IsListBox);
    EXPECT_FALSE(drop.IsListBox);
    for (const char* text : {"zero", "one", "two", "three"}) {
        list.AddString(text);
        many.AddString(text);
        drop.AddString(text);
    }
    DrainMessages();
    window.Calls.clear();

    // The first argument of SetSelection is an item index, while that of GetSelection counts
    // through the selected items, with -1 past the last one. After selecting item 2,
    // GetSelection(0) is 2 and GetSelection(1) is -1. Windows sends no notification for a
    // selection made by message, so the logged lines come from the toolkit.
    list.SetSelection(2, TRUE);
    EXPECT_EQ(2, list.GetSelection(0));
    EXPECT_EQ(-1, list.GetSelection(1));
    // Index -1 asks for the text of the selected item; any other index names the item itself,
    // selected or not. With nothing selected the text is empty.
    EXPECT_STREQ("two", list.GetItemText(-1).Printable());
    EXPECT_STREQ("three", list.GetItemText(3).Printable());
    // Deselecting is reported as well, which is why "notify 1 31" is expected twice.
    list.SetSelection(2, FALSE);
    EXPECT_EQ(-1, list.GetSelection(0));
    EXPECT_STREQ("", list.GetItemText(-1).Printable());

    // The second call must add to the selection instead of moving it, so both 1 and 3 are found,
    // in ascending order.
    many.SetSelection(1, TRUE);
    many.SetSelection(3, TRUE);
    EXPECT_EQ(1, many.GetSelection(0));
    EXPECT_EQ(3, many.GetSelection(1));
    EXPECT_EQ(-1, many.GetSelection(2));

    drop.SetSelection(1, TRUE);
    EXPECT_EQ(1, drop.GetSelection(0));
    EXPECT_EQ(-1, drop.GetSelection(1));
    EXPECT_STREQ("one", drop.GetItemText(-1).Printable());

    // Each SetSelection told the window as a selection change would.
    const std::vector<std::string> expected = {
        "notify 1 31", "notify 1 31", "notify 1 32", "notify 1 32", "notify 1 33",
    };
    EXPECT_EQ(expected, window.Calls);
}

TEST(Control, PlaceholderIsReplacedAtItsPlaceWithTheSameId)
{
    RECORDER window(kTopLevel | WS_VISIBLE, NULL, 0);
    HWND placeholder = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 20, 30,
                                       120, 90, window.Hwnd(), (HMENU)41, NULL, NULL);
    HWND above = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 5, 5, window.Hwnd(), (HMENU)42,
                                 NULL, NULL);
    // The placeholder is put at the bottom of the Z order with another child above it. A
    // replacement that merely landed at the top, as new children do, would fail the GW_HWNDNEXT
    // check.
    SetWindowPos(above, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(placeholder, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND created;
    {
        // The new list takes over id and rectangle: 20 + 120 = 140 and 30 + 90 = 120 are the far
        // edges. LBS_NOTIFY and the client edge are expected although the call does not ask for
        // them.
        LISTBOX list(window.Hwnd(), 41, LBS_SORT | LBS_NOINTEGRALHEIGHT, 41);
        created = list.Hwnd();
        EXPECT_FALSE(IsWindow(placeholder));
        EXPECT_EQ(created, GetDlgItem(window.Hwnd(), 41));
        EXPECT_TRUE(list.IsClass("ListBox"));
        EXPECT_TRUE(list.IsListBox);
        EXPECT_STREQ("LISTBOX", list.GetText().Printable());
        RECT rect = list.GetRect();
        EXPECT_EQ(20, rect.left);
        EXPECT_EQ(30, rect.top);
        EXPECT_EQ(140, rect.right);
        EXPECT_EQ(120, rect.bottom);
        LONG style = GetWindowLongA(created, GWL_STYLE);
        EXPECT_TRUE(style & LBS_SORT);
        EXPECT_TRUE(style & LBS_NOTIFY);
        EXPECT_TRUE(GetWindowLongA(created, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        EXPECT_EQ(NULL, GetWindow(created, GW_HWNDNEXT));
    }
    // The list was created by its wrapper, so it goes with it at the end of the block.
    EXPECT_FALSE(IsWindow(created));
}

TEST(Control, ProgressBarAndSeparatorLine)
{
    RECORDER window(kTopLevel | WS_VISIBLE, NULL, 0);
    PROGRESSBAR bar(window.Hwnd(), 51, 10, 10, 200, 16);
    ASSERT_TRUE(bar.IsValid());
    EXPECT_TRUE(GetWindowLongA(bar.Hwnd(), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(100, (int)SendMessageA(bar.Hwnd(), PBM_GETRANGE, FALSE, 0));
    // The range has to grow first: under the initial limit of 100 the bar would cut position 120
    // down to 100.
    bar.SetRange(250);
    bar.SetPos(120);
    EXPECT_EQ(250, (int)SendMessageA(bar.Hwnd(), PBM_GETRANGE, FALSE, 0));
    EXPECT_EQ(120, (int)SendMessageA(bar.Hwnd(), PBM_GETPOS, 0, 0));

    HLINE3D line(window.Hwnd(), 52);
    ASSERT_TRUE(line.IsValid());
    EXPECT_TRUE(line.IsClass("QuendalWinClassHline3D"));
    // The line starts hidden, 100 wide and 2 high, so it must be moved and shown before its pixels
    // can be read.
    EXPECT_FALSE(IsWindowVisible(line.Hwnd()));
    RECT rect = line.GetRect();
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(100, rect.right);
    EXPECT_EQ(2, rect.bottom);
    line.Move(10, 40, 150, 2);
    line.Show(SW_SHOW);
    // Forces the pending paint now; otherwise GetPixel could read the line before it has been
    // drawn. Row 0 must be the shadow color and row 1 the highlight.
    UpdateWindow(line.Hwnd());
    HDC hdc = GetDC(line.Hwnd());
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), GetPixel(hdc, 75, 0));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), GetPixel(hdc, 75, 1));
    ReleaseDC(line.Hwnd(), hdc);
}

TEST(MessagePumping, ProcessMessagesCountsWhatItDispatched)
{
    RECORDER window(kTopLevel, NULL, 0);
    DrainMessages();
    window.Calls.clear();
    for (int i = 0; i < 3; i++) PostMessageA(window.Hwnd(), WM_USER + 7, i, 0);
    // The result is the unused part of the limit, not the number handled. Of three messages the
    // first call handles two and returns 2 - 2 = 0, the second handles one and returns 10 - 1 = 9,
    // and the third finds none and returns 5.
    EXPECT_EQ(0, WINDOW::WinProcessMessages(2));
    EXPECT_EQ(2u, window.Calls.size());
    EXPECT_EQ(9, WINDOW::WinProcessMessages(10));
    EXPECT_EQ(3u, window.Calls.size());
    EXPECT_EQ(5, WINDOW::WinProcessMessages(5));
}

TEST(MessagePumping, WaitDispatchesMessagesUntilTheObjectIsSignalled)
{
    RECORDER window(kTopLevel, NULL, 0);
    DrainMessages();
    window.Calls.clear();
    // A manual-reset event stays signalled after a wait succeeds, hence the ResetEvent before the
    // second wait.
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
    window.EventToSet = event;
    // The handler that sets the event runs only when the wait dispatches the message.
    PostMessageA(window.Hwnd(), WM_USER + 8, 1, 0);
    EXPECT_TRUE(WINDOW::WinWaitForSingleObject(event, 10000));
    EXPECT_EQ(1u, window.Calls.size());

    ResetEvent(event);
    window.EventToSet = NULL;
    // No message sets the event now, so the wait must give up after 50 milliseconds and return
    // FALSE.
    EXPECT_FALSE(WINDOW::WinWaitForSingleObject(event, 50));
    CloseHandle(event);
}

}  // namespace
