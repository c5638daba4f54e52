/*
 * Tests data dialogs, their items and dependency rules, and the dialog templates beneath them,
 * against real windows. The modal tests bind items to strings, then run a script inside the
 * dialog's own message loop and compare the strings after the loop ends. The dependency tests use
 * a modeless page: they add rules, call ToControls once to fill the controls and apply the rules,
 * then act on controls and look at the targets. The template tests compare the prepared memory
 * block and the resulting windows with the resource and the system's message font.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "base/stringarray.h"
#include "gui/datadialogitems.h"
#include "gui/datadialogs.h"
#include "guitest.h"
#include "testdialogs.h"

namespace {

constexpr UINT WMU_SCRIPT = WM_USER + 100;
constexpr UINT kSafetyTimer = 4711;

// A data dialog box that runs a script from inside its own modal loop. A timer ends a run
// whose script never ends it, so a broken test fails instead of hanging.
class SCRIPTEDBOX : public DATADIALOGBOX {
public:
    explicit SCRIPTEDBOX(int templateid = IDD_TEST_DATA) : DATADIALOGBOX(templateid, NULL, NULL) {}

    std::function<void(SCRIPTEDBOX&)> Script;

    // Returns the modal result, after the script has run inside RunModal. The script has to end
    // the dialog itself, normally by clicking a button.
    int Run(std::function<void(SCRIPTEDBOX&)> script)
    {
        Script = script;
        // Posted, not sent: the message waits in the queue until RunModal pumps it, so the script
        // finds the modal loop already running. A sent message would run the script before the
        // loop starts.
        PostMessageA(hWnd, WMU_SCRIPT, 0, 0);
        SetTimer(hWnd, kSafetyTimer, 20000, NULL);
        int result = RunModal();
        KillTimer(hWnd, kSafetyTimer);
        return result;
    }
    LRESULT OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WMU_SCRIPT && Script) {
            Script(*this);
            return 1;
        }
        return DATADIALOGBOX::OnUserMessage(message, wParam, lParam);
    }
    // Reached after 20000 ms without an end. The result -99 matches no button id, so the caller's
    // check of the result fails too.
    int OnTimer(int id) override
    {
        if (id != (int)kSafetyTimer) return 0;
        ADD_FAILURE() << "the dialog was not ended by its script";
        EndDialog(-99);
        return 1;
    }

    HWND Item(int id) { return GetDlgItem(hWnd, id); }
    // BM_CLICK is sent, so the parent has handled the click when this returns. If the click opens
    // a modal box, the call does not return until that box is closed.
    void Click(int id) { SendMessageA(Item(id), BM_CLICK, 0, 0); }
    void Type(int id, const char* text) { SetWindowTextA(Item(id), text); }
    std::string TextOf(int id)
    {
        char text[256] = {};
        GetWindowTextA(Item(id), text, sizeof(text));
        return text;
    }
    int Checked(int id) { return (int)SendMessageA(Item(id), BM_GETCHECK, 0, 0); }
};

// Starting values of the standard items, with numbers kept as decimal text. Radio holds the value
// of the checked button; the other three hold zero-based indexes into the entries, so "1" is beta,
// "2" is gamma and "0" is alpha.
struct VALUES {
    STRING Text{"hello"};
    STRING Radio{"3"};
    STRING List{"1"};
    STRING Drop{"2"};
    STRING Combo{"0"};
};

const char* const kEntries[] = {"alpha", "beta", "gamma", "delta"};

STRINGARRAY Entries()
{
    STRINGARRAY entries;
    for (const char* entry : kEntries) entries.AddItem(STRING(entry));
    return entries;
}

// The items receive addresses inside values and the address of entries, and OK stores through
// them, so both have to stay alive until the box has closed. The three radio items share one
// string and differ in the value each stands for.
void AddStandardItems(DATADIALOGBASE& box, VALUES& values, const STRINGARRAY* entries)
{
    box.AddItem(new ENTRYITEM(IDC_T_EDIT, &values.Text, 20));
    box.AddItem(new RADIOITEM(IDC_T_RADIO1, &values.Radio, 1));
    box.AddItem(new RADIOITEM(IDC_T_RADIO2, &values.Radio, 2));
    box.AddItem(new RADIOITEM(IDC_T_RADIO3, &values.Radio, 3));
    box.AddItem(new LISTITEM(IDC_T_LIST, &values.List, entries));
    box.AddItem(new LISTITEM(IDC_T_DDLIST, &values.Drop, entries));
    box.AddItem(new LISTITEM(IDC_T_DDCOMBO, &values.Combo, entries));
}

// The user changes every control of the standard items.
void ChangeEverything(SCRIPTEDBOX& box)
{
    // Each new state differs from the starting value: radio 3 becomes 1, list index 1 becomes 3,
    // drop-down 2 becomes 0 and combo 0 becomes 2. The SETCURSEL messages send the parent no
    // notification, so OK has to read the selection from the controls themselves.
    box.Type(IDC_T_EDIT, "changed");
    box.Click(IDC_T_RADIO1);
    SendMessageA(box.Item(IDC_T_LIST), LB_SETCURSEL, 3, 0);
    SendMessageA(box.Item(IDC_T_DDLIST), CB_SETCURSEL, 0, 0);
    SendMessageA(box.Item(IDC_T_DDCOMBO), CB_SETCURSEL, 2, 0);
}

TEST(DataDialogBox, ItemsFillTheControlsAndStoreTheirValuesOnOk)
{
    STRINGARRAY entries = Entries();
    VALUES values;
    SCRIPTEDBOX box;
    ASSERT_TRUE(box.IsValid());
    AddStandardItems(box, values, &entries);

    // The script first checks what the items put into the controls, then edits them and presses
    // OK; the checks after Run see what was stored back.
    int result = box.Run([](SCRIPTEDBOX& b) {
        EXPECT_EQ("hello", b.TextOf(IDC_T_EDIT));
        EXPECT_EQ(0, b.Checked(IDC_T_RADIO1));
        EXPECT_EQ(0, b.Checked(IDC_T_RADIO2));
        EXPECT_EQ(1, b.Checked(IDC_T_RADIO3));
        EXPECT_EQ(4, (int)SendMessageA(b.Item(IDC_T_LIST), LB_GETCOUNT, 0, 0));
        EXPECT_EQ(1, (int)SendMessageA(b.Item(IDC_T_LIST), LB_GETCURSEL, 0, 0));
        EXPECT_EQ(2, (int)SendMessageA(b.Item(IDC_T_DDLIST), CB_GETCURSEL, 0, 0));
        EXPECT_EQ("gamma", b.TextOf(IDC_T_DDLIST));
        EXPECT_EQ("alpha", b.TextOf(IDC_T_DDCOMBO));
        // The whole text is selected, ready to be typed over.
        DWORD start = 0, end = 0;
        SendMessageA(b.Item(IDC_T_EDIT), EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        EXPECT_EQ(0u, start);
        // "hello" has 5 characters, so a selection from 0 to 5 covers all of it. The limit of 20
        // checked next is the last argument given to the ENTRYITEM.
        EXPECT_EQ(5u, end);
        EXPECT_EQ(20, (int)SendMessageA(b.Item(IDC_T_EDIT), EM_GETLIMITTEXT, 0, 0));
        ChangeEverything(b);
        b.Click(IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_STREQ("changed", values.Text.Printable());
    EXPECT_STREQ("1", values.Radio.Printable());
    EXPECT_STREQ("3", values.List.Printable());
    EXPECT_STREQ("0", values.Drop.Printable());
    EXPECT_STREQ("2", values.Combo.Printable());
    EXPECT_FALSE(IsWindowVisible(box.Hwnd()));
}

TEST(DataDialogBox, CancelLeavesEveryValueUnchanged)
{
    STRINGARRAY entries = Entries();
    VALUES values;
    SCRIPTEDBOX box;
    AddStandardItems(box, values, &entries);
    int result = box.Run([](SCRIPTEDBOX& b) {
        ChangeEverything(b);
        b.Click(IDCANCEL);
    });
    // Cancelling yields 0, not IDCANCEL. Since ChangeEverything alters every control, a value
    // stored by mistake would show in the comparisons below.
    EXPECT_EQ(0, result);
    EXPECT_STREQ("hello", values.Text.Printable());
    EXPECT_STREQ("3", values.Radio.Printable());
    EXPECT_STREQ("1", values.List.Printable());
    EXPECT_STREQ("2", values.Drop.Printable());
    EXPECT_STREQ("0", values.Combo.Printable());
}

TEST(DataDialogBox, RadioGroupWithoutMatchStartsUncheckedAndStoresNothing)
{
    // No button stands for 7, so none is checked. OK must then keep "7" and not replace it with an
    // empty string or the value of some button.
    STRING radio("7");
    SCRIPTEDBOX box;
    box.AddItem(new RADIOITEM(IDC_T_RADIO1, &radio, 1));
    box.AddItem(new RADIOITEM(IDC_T_RADIO2, &radio, 2));
    box.AddItem(new RADIOITEM(IDC_T_RADIO3, &radio, 3));
    int result = box.Run([](SCRIPTEDBOX& b) {
        EXPECT_EQ(0, b.Checked(IDC_T_RADIO1) + b.Checked(IDC_T_RADIO2) + b.Checked(IDC_T_RADIO3));
        b.Click(IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_STREQ("7", radio.Printable());
}

// One call of RecordPress. Text is a copy taken before the callback overwrites the string, so the
// test can compare the value before and after the call.
struct PRESS {
    int CallbackData;
    int Value;
    HWND Window;
    std::string Text;
};
// RecordPress is a plain function without an object to write to, so its calls are collected here.
// A test that uses it clears the list first.
std::vector<PRESS> gPresses;

int RecordPress(int callbackdata, int value, HWND window, STRING* text)
{
    gPresses.push_back({callbackdata, value, window, text->Printable()});
    *text = "pressed";
    return 1;
}

TEST(DataDialogBox, PushItemsRunTheirCallbackAndOtherButtonsEndTheDialog)
{
    gPresses.clear();
    STRING pushvalue("before");
    SCRIPTEDBOX box;
    // 31 and 42 are arbitrary markers that must arrive as callbackdata and value, in that order.
    // The string goes in by address, which lets the callback change it.
    box.AddItem(new PUSHITEM(IDC_T_PUSH, &pushvalue, RecordPress, 31, 42));
    int result = box.Run([](SCRIPTEDBOX& b) {
        // A button with a push item runs its callback and leaves the box open. IDC_T_OTHER has no
        // item, so clicking it ends the dialog with its own id as the result.
        b.Click(IDC_T_PUSH);
        EXPECT_TRUE(IsWindowVisible(b.Hwnd()));
        b.Click(IDC_T_OTHER);
    });
    EXPECT_EQ(IDC_T_OTHER, result);
    ASSERT_EQ(1u, gPresses.size());
    EXPECT_EQ(31, gPresses[0].CallbackData);
    EXPECT_EQ(42, gPresses[0].Value);
    EXPECT_EQ(box.Hwnd(), gPresses[0].Window);
    EXPECT_EQ("before", gPresses[0].Text);
    EXPECT_STREQ("pressed", pushvalue.Printable());
}

TEST(DataDialogBox, BrowseCallbackPutsTheChosenFolderIntoTheEdit)
{
    SCRIPTEDBOX box;
    STRING folder("C:\\");
    STRING title("Choose|ignored");
    box.AddItem(new ENTRYITEM(IDC_T_EDIT, &folder, 260));
    // The callback data names the edit that receives the folder; the string of this item serves as
    // the title of the folder dialog.
    box.AddItem(new PUSHITEM(IDC_T_PUSH, &title, PUSHITEM::BrowseCallback, IDC_T_EDIT, 0));
    bool answered = false;
    int result = box.Run([&answered](SCRIPTEDBOX& b) {
        // The answerer must exist before the click, which blocks until the folder dialog closes.
        // The test's own box is a visible dialog of this process as well, so it is excluded;
        // otherwise the answerer could press OK in it instead.
        BOXANSWERER answer(IDOK, b.Hwnd());
        b.Click(IDC_T_PUSH);
        answered = answer.Join();
        b.Click(IDOK);
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(IDOK, result);
    // The string began as "C:\" and now lacks the backslash. This shows that the chosen folder
    // went into the edit and that OK stored it from there, since an untouched edit would have kept
    // the old text.
    EXPECT_STREQ("C:", folder.Printable());
}

TEST(DataDialog, ListItemReplacesAPlaceholderWithAListBox)
{
    STRINGARRAY entries = Entries();
    STRING index("2");
    // The page has no modal loop here, so the test moves the data itself: ToControls fills the
    // controls and FromControls stores them.
    DATADIALOG page(IDD_TEST_DATA, NULL, NULL);
    HWND placeholder = GetDlgItem(page.Hwnd(), IDC_T_PLACEHOLDER);
    // The rectangle is taken now because the placeholder window is gone once the list box has
    // replaced it under the same id.
    RECT before = CONTROL(placeholder, -1).GetRect();
    page.AddItem(new LISTITEM(IDC_T_PLACEHOLDER, &index, &entries));
    page.ToControls();

    LISTBOX list(page.Hwnd(), IDC_T_PLACEHOLDER);
    EXPECT_FALSE(IsWindow(placeholder));
    EXPECT_TRUE(list.IsClass("ListBox"));
    RECT after = list.GetRect();
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right, after.right);
    // A list box without LBS_NOINTEGRALHEIGHT shows whole items only.
    EXPECT_GE(before.bottom, after.bottom);
    // The bottom edge may move up to fit whole items, so this also demands a height of more than
    // 20 pixels, which a collapsed list would fail.
    EXPECT_LT(after.top + 20, after.bottom);
    // Index -1 asks for the selected entry; index 2 of the entries is gamma.
    EXPECT_STREQ("gamma", list.GetItemText(-1).Printable());
    list.SetSelection(0, TRUE);
    page.FromControls();
    EXPECT_STREQ("0", index.Printable());
}

// ---------------------------------------------------------------------------------------
// Dependency rules

class DEPENDENCIES : public ::testing::Test {
public:
    DEPENDENCIES() : Page(IDD_TEST_DATA, NULL, NULL) {}

    // Every dependency test starts with a visible page whose edit is bound to the empty Text. The
    // page is shown and brought to the foreground because BM_CLICK may fail in a dialog that is
    // not active.
    void SetUp() override
    {
        ASSERT_TRUE(Page.IsValid());
        Page.Show(SW_SHOW);
        Page.SetForeground(FALSE);
        Page.AddItem(new ENTRYITEM(IDC_T_EDIT, &Text, 260));
    }
    HWND Item(int id) { return GetDlgItem(Page.Hwnd(), id); }
    void Click(int id) { SendMessageA(Item(id), BM_CLICK, 0, 0); }
    void Type(int id, const char* text) { SetWindowTextA(Item(id), text); }
    BOOL Enabled(int id) { return IsWindowEnabled(Item(id)); }
    // Reads the control's own style bit. IsWindowVisible would also demand visible parents and so
    // mix the state of the page into the answer.
    BOOL Visible(int id) { return (GetWindowLongA(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }

    DATADIALOG Page;
    STRING Text{""};
};

TEST_F(DEPENDENCIES, OneTrueRuleOfTwoDisablesUnlessAllMustHold)
{
    // A rule that holds disables its target. TARGET1 is disabled as soon as one of its two rules
    // holds; TARGET2 needs both, although DEPEND_ALL is given with its first rule only.
    Page.AddDependency(0, IDC_T_TARGET1, 0, IDC_T_CHECK, DEPEND_SET);
    Page.AddDependency(0, IDC_T_TARGET1, 0, IDC_T_EDIT, DEPEND_EQUAL, "XYZ");
    Page.AddDependency(0, IDC_T_TARGET2, 0, IDC_T_CHECK, DEPEND_SET | DEPEND_ALL);
    Page.AddDependency(0, IDC_T_TARGET2, 0, IDC_T_EDIT, DEPEND_EQUAL, "XYZ");
    Page.ToControls();
    EXPECT_TRUE(Enabled(IDC_T_TARGET1));
    EXPECT_TRUE(Enabled(IDC_T_TARGET2));

    Click(IDC_T_CHECK);
    EXPECT_FALSE(Enabled(IDC_T_TARGET1));
    EXPECT_TRUE(Enabled(IDC_T_TARGET2));

    Type(IDC_T_EDIT, "xyz");  // text comparison ignores letter case
    EXPECT_FALSE(Enabled(IDC_T_TARGET1));
    EXPECT_FALSE(Enabled(IDC_T_TARGET2));

    // With the box cleared, the text rule still holds. That is enough to keep TARGET1 disabled,
    // but TARGET2 now lacks one of its two conditions.
    Click(IDC_T_CHECK);
    EXPECT_FALSE(Enabled(IDC_T_TARGET1));
    EXPECT_TRUE(Enabled(IDC_T_TARGET2));
}

TEST_F(DEPENDENCIES, AlwaysHideHidesAtTheFirstNotificationForGood)
{
    // These two rules have no deciding control, hence the source id 0. Their outcome is fixed, so
    // they are applied once, by ToControls.
    Page.AddDependency(0, IDC_T_TARGET2, 0, 0, DEPEND_ALWAYS | DEPEND_HIDE);
    Page.AddDependency(0, IDC_T_TARGET3, 0, 0, DEPEND_NEVER);
    // Disabled by hand first, so that finding it enabled after ToControls proves the DEPEND_NEVER
    // rule was really applied.
    EnableWindow(Item(IDC_T_TARGET3), FALSE);
    EXPECT_TRUE(Visible(IDC_T_TARGET2));
    Page.ToControls();
    EXPECT_FALSE(Visible(IDC_T_TARGET2));
    EXPECT_TRUE(Enabled(IDC_T_TARGET3));

    // Both effects are undone by hand. If the click or the typing below applied the rules again,
    // TARGET2 would vanish and TARGET3 would be enabled.
    ShowWindow(Item(IDC_T_TARGET2), SW_SHOW);
    EnableWindow(Item(IDC_T_TARGET3), FALSE);
    Click(IDC_T_CHECK);
    Type(IDC_T_EDIT, "more");
    EXPECT_TRUE(Visible(IDC_T_TARGET2));  // not applied again after the first update
    EXPECT_FALSE(Enabled(IDC_T_TARGET3));
}

TEST_F(DEPENDENCIES, HidingAnEditTakesItsCompanionAlong)
{
    // The rule names only TARGET1, yet its companion must disappear and return with it.
    // DEPEND_HIDE replaces disabling, so the hidden target stays enabled.
    Page.AddDependency(0, IDC_T_TARGET1, 0, IDC_T_CHECK, DEPEND_SET | DEPEND_HIDE);
    Page.ToControls();
    EXPECT_TRUE(Visible(IDC_T_TARGET1));
    EXPECT_TRUE(Visible(IDC_T_COMPANION1));
    Click(IDC_T_CHECK);
    EXPECT_FALSE(Visible(IDC_T_TARGET1));
    EXPECT_FALSE(Visible(IDC_T_COMPANION1));
    EXPECT_TRUE(Enabled(IDC_T_TARGET1));
    Click(IDC_T_CHECK);
    EXPECT_TRUE(Visible(IDC_T_TARGET1));
    EXPECT_TRUE(Visible(IDC_T_COMPANION1));
}

TEST_F(DEPENDENCIES, AClickInARadioGroupReappliesTheRulesOfTheWholeGroup)
{
    STRING radio("1");
    Page.AddItem(new RADIOITEM(IDC_T_RADIO1, &radio, 1));
    Page.AddItem(new RADIOITEM(IDC_T_RADIO2, &radio, 2));
    // The rule watches RADIO1 only. A click on RADIO2 clears RADIO1 but notifies with the id of
    // RADIO2, so the rule is updated only if the page treats the buttons as one group.
    Page.AddDependency(0, IDC_T_TARGET3, 0, IDC_T_RADIO1, DEPEND_SET);
    Page.ToControls();
    EXPECT_FALSE(Enabled(IDC_T_TARGET3));
    Click(IDC_T_RADIO2);
    EXPECT_TRUE(Enabled(IDC_T_TARGET3));
    Click(IDC_T_RADIO1);
    EXPECT_FALSE(Enabled(IDC_T_TARGET3));
}

TEST_F(DEPENDENCIES, ConditionsByTheClassOfTheDecidingControl)
{
    STRINGARRAY entries = Entries();
    STRING list("0");
    STRING combo("0");
    Page.AddItem(new LISTITEM(IDC_T_LIST, &list, &entries));
    Page.AddItem(new LISTITEM(IDC_T_DDCOMBO, &combo, &entries));
    Page.ToControls();

    // The path conditions need real paths: the Windows directory stands for a directory and
    // win.ini in it for an existing file, so that file must be present on the test machine.
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof(windows));
    char file[MAX_PATH] = {};
    SafeFormat(file, sizeof(file), "%s\\win.ini", windows);

    // Act brings the deciding control into a state and Disabled is the expected outcome for the
    // target. The page is shared, so a control keeps its state from case to case and the order
    // matters: the first case needs the check box still clear, the second one sets it. The EQUAL
    // case with an empty value deselects the entry chosen by the case before it, because a list
    // without selection compares as empty text.
    const struct {
        int SourceId;
        int Condition;
        const char* Value;
        std::function<void(DEPENDENCIES&)> Act;
        BOOL Disabled;
    } cases[] = {
        {IDC_T_CHECK, DEPEND_CLEAR, "", [](DEPENDENCIES&) {}, TRUE},
        {IDC_T_CHECK, DEPEND_CLEAR, "", [](DEPENDENCIES& t) { t.Click(IDC_T_CHECK); }, FALSE},
        {IDC_T_EDIT, DEPEND_SET, "", [](DEPENDENCIES& t) { t.Type(IDC_T_EDIT, "x"); }, TRUE},
        {IDC_T_EDIT, DEPEND_CLEAR, "", [](DEPENDENCIES& t) { t.Type(IDC_T_EDIT, ""); }, TRUE},
        {IDC_T_EDIT, DEPEND_NOTEQUAL, "abc", [](DEPENDENCIES& t) { t.Type(IDC_T_EDIT, "ABC"); }, FALSE},
        {IDC_T_EDIT, DEPEND_ISDIR, "", [windows](DEPENDENCIES& t) { t.Type(IDC_T_EDIT, windows); }, TRUE},
        {IDC_T_EDIT, DEPEND_NOTDIR, "", [file](DEPENDENCIES& t) { t.Type(IDC_T_EDIT, file); }, TRUE},
        {IDC_T_EDIT, DEPEND_EXISTS, "", [file](DEPENDENCIES& t) { t.Type(IDC_T_EDIT, file); }, TRUE},
        {IDC_T_EDIT, DEPEND_NOTEXISTS, "", [file](DEPENDENCIES& t) { t.Type(IDC_T_EDIT, file); }, FALSE},
        {IDC_T_LIST, DEPEND_INDEX, "2",
         [](DEPENDENCIES& t) { LISTBOX(t.Page.Hwnd(), IDC_T_LIST).SetSelection(2, TRUE); }, TRUE},
        {IDC_T_LIST, DEPEND_NOTINDEX, "2",
         [](DEPENDENCIES& t) { LISTBOX(t.Page.Hwnd(), IDC_T_LIST).SetSelection(2, TRUE); }, FALSE},
        {IDC_T_LIST, DEPEND_EQUAL, "BETA",
         [](DEPENDENCIES& t) { LISTBOX(t.Page.Hwnd(), IDC_T_LIST).SetSelection(1, TRUE); }, TRUE},
        {IDC_T_LIST, DEPEND_EQUAL, "",
         [](DEPENDENCIES& t) { LISTBOX(t.Page.Hwnd(), IDC_T_LIST).SetSelection(1, FALSE); }, TRUE},
        {IDC_T_DDCOMBO, DEPEND_NOTEQUAL, "delta",
         [](DEPENDENCIES& t) { DROPDOWNCOMBO(t.Page.Hwnd(), IDC_T_DDCOMBO).SetSelection(3, TRUE); },
         FALSE},
        {IDC_T_PUSH, DEPEND_SET, "", [](DEPENDENCIES& t) { t.Click(IDC_T_CHECK); }, FALSE},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case decides a target of its own, so earlier rules do not interfere.
        int target = 2000 + n;
        // The button is created before its rule is added, and its id is unique: case 0 uses 2000,
        // case 1 uses 2001 and so on.
        CONTROL button(Page.Hwnd(), target, "Button", BS_PUSHBUTTON, 0, 0, 10, 10, "t", 0);
        Page.AddDependency(0, target, 0, c.SourceId, c.Condition, c.Value);
        c.Act(*this);
        // The rule is applied when its deciding control notifies.
        SendMessageA(Page.Hwnd(), WM_COMMAND, MAKEWPARAM(c.SourceId, c.SourceId == IDC_T_EDIT ? EN_CHANGE : 1),
                     (LPARAM)Item(c.SourceId));
        EXPECT_EQ(c.Disabled, !IsWindowEnabled(button.Hwnd())) << "case " << n;
        button.Destroy();
        n++;
    }
}

TEST_F(DEPENDENCIES, ACodeThatDoesNotFitTheControlIsAnAssertionAndCountsFalse)
{
    // An old log could satisfy the search below, so it is removed first. The relative name works
    // because the test environment has made the temp directory current, and gNoAssert keeps the
    // assertion from opening a box.
    DeleteFileA("assert.log");

    // DEPEND_SET asks for a checked or filled control and has no meaning for a list box. The
    // condition then counts as false, so the target stays enabled.
    Page.AddDependency(0, IDC_T_TARGET3, 0, IDC_T_LIST, DEPEND_SET);
    Page.ToControls();
    SendMessageA(Page.Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_T_LIST, 1), (LPARAM)Item(IDC_T_LIST));
    EXPECT_TRUE(Enabled(IDC_T_TARGET3));

    STRING log;
    log.Load("assert.log");
    DeleteFileA("assert.log");
    EXPECT_NE(-1, log.Pos("Condition: FALSE\r\n")) << log.Printable();
    EXPECT_NE(-1, log.Pos("datadialogs.cpp")) << log.Printable();
}

// ---------------------------------------------------------------------------------------
// Templates

std::wstring FaceOf(HWND dialog, int* points)
{
    // Reads the font the dialog really uses and turns its height into points. A negative lfHeight
    // is a character height in pixels: -13 at 96 dpi gives 13 * 72 / 96 = 9.75, rounded to 10.
    LOGFONTW lf = {};
    GetObjectW((HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0), sizeof(lf), &lf);
    HDC screen = GetDC(NULL);
    *points = -MulDiv(lf.lfHeight, 72, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(NULL, screen);
    return lf.lfFaceName;
}

TEST(DialogTemplate, ExtendedShellDlgTemplatesGetTheMessageFont)
{
    NONCLIENTMETRICSA ncm = {};
    ncm.cbSize = sizeof(ncm);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0));
    wchar_t messageface[32] = {};
    MultiByteToWideChar(CP_ACP, 0, ncm.lfMessageFont.lfFaceName, -1, messageface, 32);
    HDC screen = GetDC(NULL);
    int messagepoints = abs(MulDiv(ncm.lfMessageFont.lfHeight, 72, GetDeviceCaps(screen, LOGPIXELSY)));
    ReleaseDC(NULL, screen);
    // If the message font had the face named in the template, a replaced font could not be told
    // from an untouched one.
    ASSERT_NE(0, wcscmp(L"MS Shell Dlg", messageface)) << "the test needs another message font";

    // The prepared template itself: font size and face, with the items behind them intact.
    HGLOBAL block = DIALOG::LoadDialogTemplate(GetModuleHandleA(NULL), IDD_TEST_DATA);
    ASSERT_NE((HGLOBAL)NULL, block);
    // The handle is used directly as a pointer, which holds only for fixed global memory.
    const WORD* words = (const WORD*)block;
    // The fixed part of an extended template takes 26 bytes, or 13 words. The fields behind it
    // vary in length, so the position of the font has to be found by walking over them.
    const WORD* p = words + 13;  // behind the fixed header: menu, class, title
    for (int strings = 0; strings < 3; strings++) {
        // 0xFFFF announces an ordinal in the next word, two words in all. Anything else is a
        // zero-terminated wide string; an empty one is a single zero word, which the inner loop
        // steps over.
        if (*p == 0xFFFF) {
            p += 2;
        } else {
            while (*p++) {
            }
        }
    }
    // The font data starts with the point size. Weight takes the second word, italic and charset
    // share the third, and the face name follows at p + 3.
    EXPECT_EQ(messagepoints, p[0]);
    EXPECT_STREQ(messageface, (const wchar_t*)(p + 3));
    GlobalFree(block);

    int points = 0;
    DIALOG shell(IDD_TEST_DATA, NULL, NULL);
    EXPECT_EQ(messageface, FaceOf(shell.Hwnd(), &points));
    EXPECT_EQ(messagepoints, points);
    // A new face name of another length moves the items behind it, so the first checks on the
    // window are that controls still have their text and ids.
    EXPECT_STREQ("OK", CONTROL(shell.Hwnd(), IDOK).GetText().Printable());
    EXPECT_TRUE(CONTROL(shell.Hwnd(), IDC_T_COMPANION1).IsValid());

    DIALOG arial(IDD_TEST_ARIAL, NULL, NULL);
    EXPECT_EQ(L"Arial", FaceOf(arial.Hwnd(), &points));
    EXPECT_EQ(10, points);
}

TEST(DialogTemplate, OtherTemplatesAreUsedUnchanged)
{
    for (int id : {IDD_TEST_ARIAL, IDD_TEST_PLAIN}) {
        HMODULE module = GetModuleHandleA(NULL);
        HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), (LPCSTR)RT_DIALOG);
        ASSERT_NE((HRSRC)NULL, resource);
        const void* original = LockResource(LoadResource(module, resource));
        DWORD size = SizeofResource(module, resource);
        HGLOBAL block = DIALOG::LoadDialogTemplate(module, id);
        ASSERT_NE((HGLOBAL)NULL, block);
        // Compares every byte of the resource, so even a changed font or padding byte would show.
        // The block is a separate allocation that the caller frees, while the original belongs to
        // the module.
        EXPECT_EQ(0, memcmp(original, block, size)) << id;
        GlobalFree(block);
    }
    EXPECT_EQ((HGLOBAL)NULL, DIALOG::LoadDialogTemplate(GetModuleHandleA(NULL), 9999));
}

TEST(Dialog, MissingTemplateLeavesTheObjectWithoutWindow)
{
    // The constructor does not report the missing template by itself; callers have to ask IsValid
    // before they use the window.
    DIALOG missing(9999, NULL, NULL);
    EXPECT_FALSE(missing.IsValid());
}

TEST(Dialog, ControlEightHundredOptsOutOfTheDefaultFocus)
{
    WINDOW frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Frame", 0, 0, 300, 200, NULL, 0, 0, NULL, NULL);
    CONTROL other(frame.Hwnd(), 9, "Edit", WS_VISIBLE | WS_TABSTOP, 0, 0, 100, 20, "", 0);
    // The edit must own the focus beforehand, or the test could not tell whether creating a dialog
    // took it away.
    frame.SetForeground(FALSE);
    other.SetFocus();
    ASSERT_EQ(other.Hwnd(), GetFocus());

    DIALOG nofocus(IDD_TEST_NOFOCUS, NULL, NULL);
    ASSERT_TRUE(nofocus.IsValid());
    EXPECT_EQ(other.Hwnd(), GetFocus());
    // The procedure is called directly to see its answer. FALSE for WM_INITDIALOG tells the system
    // not to set the default focus, TRUE lets it do so.
    EXPECT_FALSE(nofocus.DialogProc(WM_INITDIALOG, 0, 1));

    DIALOG focus(IDD_TEST_FOCUS, NULL, NULL);
    ASSERT_TRUE(focus.IsValid());
    EXPECT_EQ(GetDlgItem(focus.Hwnd(), IDC_T_EDIT), GetFocus());
    EXPECT_TRUE(focus.DialogProc(WM_INITDIALOG, 0, 1));
}

// A dialog that writes down when its OnCreate ran.
class CREATEDIALOG : public DIALOG {
public:
    // The counter gets its 0 after the base constructor has finished, and a virtual call from that
    // constructor would not reach this override. OnCreate therefore has to run later to be
    // counted.
    CREATEDIALOG(int id, HWND parent) : DIALOG(id, parent, NULL) {}
    int Creates = 0;
    int OnCreate() override
    {
        Creates++;
        return 0;
    }
};

TEST(Dialog, OnCreateRunsAfterConstructionAndChildPagesKeepTheirPlace)
{
    CREATEDIALOG frame(IDD_TEST_ARIAL, NULL);
    EXPECT_EQ(0, frame.Creates);
    // The call of OnCreate waits in the message queue, so the count goes from 0 to 1 only when the
    // queue is pumped.
    DrainMessages();
    EXPECT_EQ(1, frame.Creates);
    EXPECT_EQ(IDD_TEST_ARIAL, (int)GetWindowLongPtrA(frame.Hwnd(), GWLP_ID));

    CREATEDIALOG page(IDD_TEST_CHILD, frame.Hwnd());
    ASSERT_TRUE(page.IsValid());
    EXPECT_EQ(frame.Hwnd(), GetParent(page.Hwnd()));
    RECT rect = page.GetRect();
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    // A WINDOW wrapped around the existing handle has to find the template id in the window
    // itself, as it is told nothing but the handle.
    EXPECT_EQ(IDD_TEST_CHILD, WINDOW(page.Hwnd()).Id);
}

}  // namespace
