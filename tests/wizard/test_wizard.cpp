// The wizard engine over test step tables with the English language module: navigation,
// the button rules, the cancel question, Enter, the focus request and the page hook.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>

#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "uidriver.h"
#include "wizard_driver.h"

using namespace wizardtest;

namespace {

// One row of a test's step table in short form. Build turns it into a SETUPSTEP and takes the
// titles from kStepTexts.
struct STEPDEF {
    int Id;
    int Dialog;
    PFNSETUPPAGE Page;
    int HookParam;
};

struct STEPTEXTS {
    int Title;
    int Subtitle;
};

// Used in both directions: Build puts these titles into the table, and VisitedSteps finds the step
// again from the title a page showed. The titles must therefore differ from step to step.
const std::map<int, STEPTEXTS> kStepTexts = {
    {STEPTYPE, {IDS_TYPE_TITLE, IDS_TYPE_SUBTITLE}},
    {STEPLICENSE, {IDS_LICENSE_TITLE, IDS_LICENSE_SUBTITLE}},
    {STEPDIR, {IDS_DIR_TITLE, IDS_DIR_SUBTITLE}},
    {STEPFINISH, {IDS_FINISH_TITLE, IDS_FINISH_SUBTITLE}},
};

// The raw arguments of one hook call. For the page events the three Text pointers carry the frame
// window, the page window and the page procedure, and Data carries a number rather than an
// address.
struct HOOKCALL {
    int Event;
    int Value;
    void* Text1;
    void* Text2;
    void* Text3;
    void* Data;
    // How many visits were recorded when the hook was called. The page procedure records its visit
    // itself, so this tells a call made before it from one made after it.
    size_t VisitsBefore;
};

// Global because the hook is a plain function without a context pointer. SetUp empties it so that
// a test sees its own calls only.
std::vector<HOOKCALL> gHookCalls;

int SETUPHOOK_CALL RecordingHook(int event, int value, void* text1, void* text2, void* text3,
                                 void* data)
{
    gHookCalls.push_back({event, value, text1, text2, text3, data, gVisits.size()});
    return 1;
}

// Each test gets a fresh wizard, describes its steps with Build, plays a script of actions with
// Run and then compares what gVisits, Boxes and FocusReached hold.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPages();
        gHookCalls.clear();
        SavedHook = fpNewSetupHook;
        Wizard = std::make_unique<SETUPDIALOGBOX>(STRING(Text(IDS_SETUP_TITLE).c_str()),
                                                  STRING(Text(IDS_CANCEL_INSTALL_QUESTION).c_str()),
                                                  0, -1);
        // A fatal failure here skips the test body, but TearDown still runs and puts the globals
        // back.
        ASSERT_TRUE(Wizard->IsValid());
        Frame = Wizard->Hwnd();
    }
    void TearDown() override
    {
        // Destroyed by hand because the member would otherwise live on until after TearDown, when
        // the hook and the assertion switch have already been put back.
        Wizard.reset();
        // Tests that want to see assertion boxes set this to FALSE, so it is switched back after
        // every test.
        gNoAssert = TRUE;
        fpNewSetupHook = SavedHook;
    }

    void Build(std::initializer_list<STEPDEF> defs)
    {
        // The rows left at zero matter: an idstep of 0 marks the end of the table. Nothing checks
        // the length, so a test must give fewer than STEPMAX rows.
        memset(Table, 0, sizeof(Table));
        int i = 0;
        for (const STEPDEF& def : defs) {
            auto texts = kStepTexts.find(def.Id);
            Table[i].idstep = def.Id;
            // A step without an entry in kStepTexts gets text id 0 for its title and subtitle.
            Table[i].idtitle = texts == kStepTexts.end() ? 0 : texts->second.Title;
            Table[i].idsubtitle = texts == kStepTexts.end() ? 0 : texts->second.Subtitle;
            Table[i].iddialog = def.Dialog;
            Table[i].pfnPage = def.Page;
            Table[i].hookparam = def.HookParam;
            i++;
        }
    }

    // Returns the wizard's own result: 1 when it was finished, 0 when it ended unfinished. Script
    // failures are reported without stopping the test, so the caller's comparisons still run and
    // show how far the wizard came.
    int Run(const std::vector<ACTION>& script)
    {
        DRIVER driver(*Wizard, script);
        int result = driver.Run(Table, STEPFINISH);
        EXPECT_TRUE(driver.Failures.empty()) << Describe(driver);
        // The driver is gone when Run returns, so what it saw is copied into the fixture.
        Boxes = driver.Boxes;
        FocusReached = driver.FocusReached;
        return result;
    }

    // The step of each visit, told by its header title.
    std::vector<int> VisitedSteps() const
    {
        std::vector<int> ids;
        for (const VISIT& visit : gVisits) {
            // Stays 0 when no title matches, which shows up in the comparison as a step that no
            // table has.
            int id = 0;
            for (const auto& [step, texts] : kStepTexts)
                if (visit.Title == Text(texts.Title)) id = step;
            ids.push_back(id);
        }
        return ids;
    }

    // What each page procedure returned: 149 for Next, 148 for Back, 0 for the Cancel button, also
    // when it is captioned Finish, and -1 for a page that repeats the result before it.
    std::vector<int> Results() const
    {
        std::vector<int> results;
        for (const VISIT& visit : gVisits) results.push_back(visit.Result);
        return results;
    }

    std::unique_ptr<SETUPDIALOGBOX> Wizard;
    PFNNEWSETUPHOOK SavedHook = NULL;
    HWND Frame = NULL;
    SETUPSTEP Table[STEPMAX];
    std::vector<BOXSEEN> Boxes;
    std::vector<bool> FocusReached;
};

constexpr int kBack = IDC_WIZARD_BACK;
constexpr int kNext = IDC_WIZARD_NEXT;
// On the finish page this same button carries the Finish caption, so Click(kCancel) there
// completes the wizard.
constexpr int kCancel = IDC_WIZARD_CANCEL;

TEST_F(WizardTest, NextAndBackWalkTheTableWithTheButtonRules)
{
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, ShowPage, 0},
           {STEPLICENSE, IDD_PAGE_LICENSE, ShowPage, 0},
           {STEPDIR, IDD_PAGE_DIRECTORY, ShowPage, 0},
           {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    // One Page and one Click for each of the eight visits: forward from 1 to 3, back to 1, then
    // forward again through 7.
    int result = Run({Page(), Click(kNext), Page(), Click(kNext), Page(), Click(kBack), Page(), Click(kBack),
                      Page(), Click(kNext), Page(), Click(kNext), Page(), Click(kNext), Page(), Click(kCancel)});

    EXPECT_EQ(result, 1);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 2, 3, 2, 1, 2, 3, 7}));
    // The last page returns 0 as a cancelled one would, yet Run gives 1: on the finish step the
    // wizard takes the button as finishing.
    EXPECT_EQ(Results(), (std::vector<int>{149, 149, 148, 148, 149, 149, 149, 0}));
    for (size_t i = 0; i < gVisits.size(); i++) {
        const VISIT& visit = gVisits[i];
        int step = VisitedSteps()[i];
        SCOPED_TRACE("visit " + std::to_string(i) + " of step " + std::to_string(step));
        EXPECT_EQ(visit.Title, Text(kStepTexts.at(step).Title));
        EXPECT_EQ(visit.Subtitle, Text(kStepTexts.at(step).Subtitle));
        EXPECT_NE(visit.Page, (HWND)NULL);
        // The check runs after the wizard has ended, when the window of an earlier page may be
        // destroyed. Only a handle that is still a window has to be a child of the frame.
        EXPECT_TRUE(IsChild(Frame, visit.Page) || !IsWindow(visit.Page));
        // The finish step has button rules of its own, checked in the next test.
        if (step == STEPFINISH) continue;
        EXPECT_EQ(visit.BackVisible, step != STEPTYPE);
        EXPECT_TRUE(visit.NextVisible);
        EXPECT_TRUE(visit.NextDefault);
        EXPECT_TRUE(visit.CancelVisible);
        EXPECT_EQ(visit.Focus, GetDlgItem(Frame, kNext));
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(WizardTest, FinishStepShowsOnlyCancelCaptionedFinishAndEndsWithOne)
{
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, ShowPage, 0}, {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    int result = Run({Page(), Click(kNext), Page(), Click(kCancel)});

    EXPECT_EQ(result, 1);
    ASSERT_EQ(VisitedSteps(), (std::vector<int>{1, 7}));
    // The caption belongs to the finish step alone; the page before it must still show another
    // text.
    EXPECT_NE(gVisits[0].CancelText, Text(IDS_FINISH_BUTTON));
    const VISIT& finish = gVisits[1];
    EXPECT_FALSE(finish.BackVisible);
    EXPECT_FALSE(finish.NextVisible);
    EXPECT_TRUE(finish.CancelVisible);
    EXPECT_EQ(finish.CancelText, Text(IDS_FINISH_BUTTON));
    EXPECT_TRUE(finish.CancelDefault);
    EXPECT_FALSE(finish.NextDefault);
    EXPECT_EQ(finish.Focus, GetDlgItem(Frame, kCancel));
    EXPECT_TRUE(Boxes.empty()) << "closing the finish page asks nothing";
}

// A page returning -1 has the wizard use the last real result again. Going forward, 149 at step 1
// carries over step 2 to step 3; going back, 148 at step 3 carries over step 2 to step 1.
TEST_F(WizardTest, PageRepeatingThePreviousResultKeepsTheUsersDirection)
{
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, ShowPage, 0},
           {STEPLICENSE, IDD_PAGE_LICENSE, RepeatPage, 0},
           {STEPDIR, IDD_PAGE_DIRECTORY, ShowPage, 0},
           {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    // Five Page actions serve eight visits, because the three visits to the repeating step wait
    // for no click.
    int result = Run({Page(), Click(kNext), Page(), Click(kBack), Page(), Click(kNext), Page(), Click(kNext),
                      Page(), Click(kCancel)});

    EXPECT_EQ(result, 1);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 2, 3, 2, 1, 2, 3, 7}));
    EXPECT_EQ(Results(), (std::vector<int>{149, -1, 148, -1, 149, -1, 149, 0}));
}

// With no earlier result to repeat, -1 is taken as Next, so step 1 passes straight to step 2 and
// the script first meets a page there.
TEST_F(WizardTest, FirstPageRepeatingCountsAsNext)
{
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, RepeatPage, 0},
           {STEPLICENSE, IDD_PAGE_LICENSE, ShowPage, 0},
           {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    int result = Run({Page(), Click(kNext), Page(), Click(kCancel)});

    EXPECT_EQ(result, 1);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 2, 7}));
}

TEST_F(WizardTest, BackOnTheFirstPageRaisesTheAssertionAndShowsItAgain)
{
    // Assertions are switched on so that the failed condition appears as a box, which the script
    // answers before the page is shown the second time.
    gNoAssert = FALSE;
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, BackOncePage, 0}, {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    int result = Run({Box(IDYES), Page(), Click(kNext), Page(), Click(kCancel)});

    EXPECT_EQ(result, 1);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 1, 7}));
    EXPECT_EQ(Results(), (std::vector<int>{148, 149, 0}));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].Text.find("Condition: FALSE"), std::string::npos) << Boxes[0].Text;
    EXPECT_NE(Boxes[0].Text.find("setupdialog"), std::string::npos) << Boxes[0].Text;
}

// The question asks whether to go on, so Yes keeps the wizard and No ends it. The page returns 0
// both times; the answer alone decides between showing step 2 again, as a new visit, and ending
// with 0.
TEST_F(WizardTest, CancelAnsweredYesStaysAndAnsweredNoEndsWithZero)
{
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, ShowPage, 0},
           {STEPLICENSE, IDD_PAGE_LICENSE, ShowPage, 0},
           {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    int result = Run({Page(), Click(kNext), Page(), Click(kCancel), Box(IDYES), Page(), Click(kCancel), Box(IDNO)});

    EXPECT_EQ(result, 0);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(Results(), (std::vector<int>{149, 0, 0}));
    std::string question = Text(IDS_CANCEL_INSTALL_QUESTION);
    // Only the part before the first line break is searched for. Without a break, find gives npos
    // and substr keeps the whole text.
    question = question.substr(0, question.find('\n'));
    ASSERT_EQ(Boxes.size(), 2u);
    for (const BOXSEEN& box : Boxes) {
        EXPECT_EQ(box.Title, Text(IDS_SETUP_TITLE));
        EXPECT_NE(box.Text.find(question), std::string::npos) << box.Text;
        EXPECT_EQ(box.Owner, Frame);
    }
}

TEST_F(WizardTest, EnterActsAsNextOnlyWhileNextCanBePressed)
{
    // Step 3 disables Next: neither Enter nor the dialog manager's IDOK may end it, so the
    // Back click queued behind them decides its result.
    Build({{STEPTYPE, IDD_PAGE_DIRECTORY, ShowPage, 0},
           {STEPLICENSE, IDD_PAGE_DIRECTORY, ShowPage, 0},
           {STEPDIR, IDD_PAGE_DIRECTORY, NoNextPage, 0},
           {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    // Enter ends step 1 and the IDOK command step 2, both with 149. On step 3 both have no effect
    // and Back gives 148; Cancel answered with No is then just the way out.
    int result = Run({Page(), Enter(), Page(), OkCommand(), Page(), Enter(), OkCommand(), Click(kBack), Page(),
                      Click(kCancel), Box(IDNO)});

    EXPECT_EQ(result, 0);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(Results(), (std::vector<int>{149, 149, 148, 0}));
}

TEST_F(WizardTest, FocusRequestMovesTheFocusToTheFrameControl)
{
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, ShowPage, 0},
           {STEPDIR, IDD_PAGE_DIRECTORY, ShowPage, 0},
           {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    // The requests are made on the second page because the first one hides Back, and a hidden
    // button would be no fair target for the focus.
    int result = Run({Page(), Click(kNext), Page(), Focus(kBack), Focus(kCancel), Focus(kNext), Click(kNext), Page(),
                      Click(kCancel)});

    EXPECT_EQ(result, 1);
    EXPECT_EQ(FocusReached, (std::vector<bool>{true, true, true}));
}

TEST_F(WizardTest, PageHookGetsEventsFiveAndSixWithTheStepId)
{
    fpNewSetupHook = RecordingHook;
    // SetUp built the wizard before this test changed the global pointer, so the wizard's own
    // pointer is set as well.
    Wizard->fpPageHook = fpNewSetupHook;
    // Each hook parameter is different, so a value passed with the wrong step is noticed.
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, ShowPage, 11},
           {STEPLICENSE, IDD_PAGE_LICENSE, RepeatPage, 22},
           {STEPDIR, IDD_PAGE_DIRECTORY, ShowPage, 33},
           {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    int result = Run({Page(), Click(kNext), Page(), Click(kNext), Page(), Click(kCancel)});
    EXPECT_EQ(result, 1);

    struct EXPECTED {
        int Event;
        int Step;
        PFNSETUPPAGE Page;
        // For event 5 the table's hookparam, for event 6 the result of the page procedure.
        INT_PTR Data;
    };
    // Event 6 of step 2 gets the page's raw -1, not the 149 that the wizard then acts on.
    const EXPECTED expected[] = {
        {5, 1, ShowPage, 11},   {6, 1, ShowPage, 149},  {5, 2, RepeatPage, 22}, {6, 2, RepeatPage, -1},
        {5, 3, ShowPage, 33},   {6, 3, ShowPage, 149},  {5, 7, ShowPage, 0},    {6, 7, ShowPage, 0},
    };
    // Both sizes are checked fatally because the loop below indexes expected and gVisits without
    // looking at their length.
    ASSERT_EQ(gHookCalls.size(), std::size(expected));
    ASSERT_EQ(gVisits.size(), 4u);
    for (size_t i = 0; i < gHookCalls.size(); i++) {
        const HOOKCALL& call = gHookCalls[i];
        // Two calls belong to each visit: calls 0 and 1 to visit 0, calls 6 and 7 to visit 3.
        size_t visit = i / 2;
        SCOPED_TRACE("hook call " + std::to_string(i));
        EXPECT_EQ(call.Event, expected[i].Event);
        EXPECT_EQ(call.Value, expected[i].Step);
        EXPECT_EQ(call.Text1, (void*)Frame);
        EXPECT_EQ(call.Text2, (void*)gVisits[visit].Page);
        EXPECT_EQ(call.Text3, (void*)expected[i].Page);
        EXPECT_EQ((INT_PTR)call.Data, expected[i].Data);
        // Event 5 comes before the page procedure runs, event 6 after it.
        EXPECT_EQ(call.VisitsBefore, call.Event == 5 ? visit : visit + 1);
    }
}

// Next on step 2 leads to the zeroed row behind it. The wizard asserts there and, once the box is
// answered, ends with 0 as if it had not been finished.
TEST_F(WizardTest, TableWithoutTheFinishStepEndsUnfinishedAtItsEnd)
{
    gNoAssert = FALSE;
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, ShowPage, 0}, {STEPLICENSE, IDD_PAGE_LICENSE, ShowPage, 0}});
    int result = Run({Page(), Click(kNext), Page(), Click(kNext), Box(IDYES)});

    EXPECT_EQ(result, 0);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 2}));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].Text.find("steps[step].idstep!=0"), std::string::npos) << Boxes[0].Text;
}

// A Next that reaches the finish page (a click queued while the page before pressed Next
// itself) finishes the wizard instead of running past its last step.
TEST_F(WizardTest, NextOnTheFinishPageFinishes)
{
    // With assertions on, a step past the last row would show a box, so the empty Boxes below
    // proves that none was taken.
    gNoAssert = FALSE;
    Build({{STEPTYPE, IDD_PAGE_INSTALL_TYPE, ShowPage, 0}, {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    int result = Run({Page(), Click(kNext), Page(), Click(kNext)});

    EXPECT_EQ(result, 1);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 7}));
    EXPECT_TRUE(Boxes.empty());
}

// The page procedure still runs, with a NULL page window, and the frame's Next button works, so
// the wizard can be walked on to its finish.
TEST_F(WizardTest, PageWhoseTemplateIsMissingRunsWithoutAWindow)
{
    gNoAssert = FALSE;
    Build({{STEPTYPE, 9999, ShowPage, 0}, {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    // The toolkit reports the missing template first, the wizard the missing page.
    int result = Run({Box(IDYES), Box(IDYES), Page(), Click(kNext), Page(), Click(kCancel)});

    EXPECT_EQ(result, 1);
    EXPECT_EQ(VisitedSteps(), (std::vector<int>{1, 7}));
    EXPECT_EQ(gVisits[0].Page, (HWND)NULL);
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_NE(Boxes[1].Text.find("this->pSubDlg"), std::string::npos) << Boxes[1].Text;
}

}  // namespace

namespace {

// The feedback page's "Send comment" button, enabled as a comment enables it.
int FeedbackLikePage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    RecordVisit(wizard, page);
    // Done before the page is signalled as shown, because a disabled button could not take the
    // focus that the script gives it.
    EnableWindow(GetDlgItem(page->Hwnd(), IDC_FEEDBACK_SEND), TRUE);
    SignalPageShown();
    int result = wizard->RunPage();
    gVisits.back().Result = result;
    return result;
}

bool DrawnAsDefault(HWND button)
{
    // Button types are numbers, not single bits: BS_AUTOCHECKBOX is 3 and shares a bit with
    // BS_DEFPUSHBUTTON, which is 1. The whole type field has to be compared.
    return (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

}  // namespace

// A page's own push button takes the default frame while it has the focus and gives it back
// to Next when the focus moves on, whichever way it moves: by the dialog manager or by a click.
TEST_F(WizardTest, PageButtonDrawsTheDefaultFrameOnlyWhileItHasTheFocus)
{
    Build({{STEPTYPE, IDD_PAGE_FEEDBACK, FeedbackLikePage, 0}, {STEPFINISH, IDD_PAGE_FINISH, ShowPage, 0}});
    // Waits until Send and Next are drawn as want says; the keys and clicks are posted.
    auto drawn = [](const char* want) {
        // The probe runs later, inside Run, so it captures by value. An empty string means
        // success; any other text is the failure to report.
        return Probe([want](HWND frame) {
            std::string now;
            bool reached = uidriver::WaitFor([&] {
                HWND send = GetDlgItem(uidriver::CurrentPage(frame), IDC_FEEDBACK_SEND);
                // With both buttons drawn as default this reads "sendnext", which no step of the
                // script wants, so two frames at once fail. With the focus on Back it stays empty.
                now = std::string(DrawnAsDefault(send) ? "send" : "") +
                      (DrawnAsDefault(GetDlgItem(frame, kNext)) ? "next" : "");
                return now == want;
            }, uidriver::kWait);
            return reached ? std::string() : "drawn as default: '" + now + "', want '" + want + "'";
        });
    };
    auto moveTo = [](int id, bool onPage) {
        return Probe([id, onPage](HWND frame) {
            HWND target = GetDlgItem(onPage ? uidriver::CurrentPage(frame) : frame, id);
            // TRUE says that wParam is the control's handle. Unlike a bare SetFocus, this message
            // also has the dialog manager move the default frame.
            SendMessageW(frame, WM_NEXTDLGCTL, (WPARAM)target, TRUE);
            return std::string();
        });
    };
    auto click = [](int id) {
        return Probe([id](HWND frame) {
            HWND target = GetDlgItem(uidriver::CurrentPage(frame), id);
            // Posted, so the click goes through the message loop like a real one and the probe
            // returns before it is handled. The drawn probe that follows does the waiting.
            PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
            return std::string();
        });
    };
    // The focus starts in the comment. (Tab is walked by the keyboard tests, on a desktop of
    // their own: here another test's window may take the activation between two keys.)
    Run({Page(), drawn("next"), moveTo(IDC_FEEDBACK_SEND, true), drawn("send"), click(IDC_FEEDBACK_COMMENT), drawn("next"),
         moveTo(IDC_FEEDBACK_SEND, true), drawn("send"), moveTo(IDC_FEEDBACK_COMMENT, true), drawn("next"),
         moveTo(IDC_FEEDBACK_SEND, true), moveTo(kBack, false), drawn(""), Click(kNext), Page(), Click(kCancel)});
}

namespace {

int PictureWidth(HWND frame)
{
    HWND control = GetDlgItem(uidriver::CurrentPage(frame), IDC_FINISH_PICTURE);
    BITMAP bitmap = {};
    // The handle stays the control's property and must not be deleted here.
    HBITMAP shown = (HBITMAP)SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0);
    // 0 stands for no picture, which matches no wanted width, so a waiting probe simply tries
    // again.
    return shown && GetObjectW(shown, sizeof bitmap, &bitmap) ? bitmap.bmWidth : 0;
}

int HeaderIconWidth(HWND frame)
{
    ICONINFO info = {};
    HICON icon = (HICON)SendDlgItemMessageW(frame, IDC_WIZARD_HEADER_ICON, STM_GETICON, 0, 0);
    if (!icon || !GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap = {};
    // A black and white icon has no colour bitmap, and its mask has the same width.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    // GetIconInfo makes new bitmaps for the caller, and the probe calls this repeatedly while
    // waiting, so they are deleted each time. The icon itself stays the control's.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

int ScaledFinishPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    RecordVisit(wizard, page);
    wizard->SetHeaderIcon(2);
    // Signalled before the real finish page takes over, since that returns only when the page is
    // left. The probes wait for the picture, so an early signal does no harm.
    SignalPageShown();
    return SETUP::FinishPage(wizard, page);
}

}  // namespace

// Moved to a screen of another scaling while it is shown, the finish page takes the picture
// and the header icon drawn for that scaling; the message's DPI counts, as the window may
// not report the new one yet.
TEST_F(WizardTest, FinishPictureAndHeaderIconFollowTheScreensDpi)
{
    HINSTANCE saved = gInstance;
    HMODULE program = LoadLibraryExA(QUENDAL_BIN_DIR "/setup.exe", NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, (HMODULE)NULL);
    // The finish picture and the header icon are to come from setup.exe, not from the test
    // program. The load is checked first, so a failure leaves gInstance untouched.
    gInstance = program;
    Build({{STEPFINISH, IDD_PAGE_FINISH, ScaledFinishPage, 0}});
    auto moveTo = [](int dpi, int picture) {
        return Probe([dpi, picture](HWND frame) {
            RECT r;
            GetWindowRect(frame, &r);
            // A dpi of 0 sends nothing and checks the page as first shown. The frame's present
            // rectangle is passed as the suggested one, so only the scaling changes.
            if (dpi) SendMessageW(frame, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)&r);
            int width = 0, icon = 0;
            bool reached = uidriver::WaitFor([&] {
                width = PictureWidth(frame);
                icon = HeaderIconWidth(frame);
                // The icon is 32 wide where the picture is 150, and both grow alike: 225 goes with
                // 48 and 300 with 64.
                return width == picture && icon == picture * 32 / 150;
            }, uidriver::kWait);
            return reached ? std::string()
                           : "at " + std::to_string(dpi) + " dpi: picture " + std::to_string(width) +
                                 " wide, header icon " + std::to_string(icon);
        });
    };
    // 144 dpi is one and a half times 96, so 150 becomes 225, and 192 dpi doubles it to 300. The
    // return to 96 shows that the smaller picture comes back too.
    int result = Run({Page(), moveTo(0, 150), moveTo(144, 225), moveTo(192, 300), moveTo(96, 150), Click(kCancel)});
    // Put back before the library is freed, so gInstance never names an unloaded module.
    gInstance = saved;
    FreeLibrary(program);
    EXPECT_EQ(result, 1);
}
