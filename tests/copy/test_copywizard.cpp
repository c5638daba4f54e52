// The copy step inside the real wizard: the copy page starts the worker, and a second
// thread works the wizard as a person would while this thread runs it.
#include <windows.h>

#include <commctrl.h>

#include <thread>

#include "copy_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/pages.h"
#include "setup/setupdialog.h"
#include "setup/setupglobals.h"
#include "uidriver.h"

using namespace copytest;

namespace {

int gFirstVisits = 0;
int gFinishVisits = 0;

// Passes itself going forwards; coming back it ends the wizard (it is made the last step).
int FirstPage(SETUPDIALOGBOX*, DATADIALOG*)
{
    return ++gFirstVisits == 1 ? WIZARD_NEXT : WIZARD_CANCEL;
}

int FinishPage(SETUPDIALOGBOX*, DATADIALOG*)
{
    ++gFinishVisits;
    return WIZARD_CANCEL;
}

// What the driver saw once the worker had handed the wizard back.
struct SEEN {
    bool Ready = false;
    bool Back = false, Next = false, Cancel = false;
    bool NextFocused = false;
    std::string Status;
    int Position = -1;
    std::vector<std::string> Boxes;
    std::string FileLine;
    bool ButtonHidden = false;
    std::vector<std::string> Details;
};

std::vector<std::string> ListLines(HWND list)
{
    std::vector<std::string> lines;
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_BLOCK, uidriver::kSendTimeout, &count))
        return lines;
    for (int i = 0; i < (int)count; i++) {
        wchar_t text[512] = L"";
        DWORD_PTR length = 0;
        if (SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_BLOCK, uidriver::kSendTimeout, &length) &&
            length < 512)
            SendMessageTimeoutW(list, LB_GETTEXT, i, (LPARAM)text, SMTO_BLOCK, uidriver::kSendTimeout, &length);
        char narrow[1024] = "";
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, NULL, NULL);
        lines.push_back(narrow);
    }
    return lines;
}

std::string Filled(int id, const std::string& file)
{
    std::string text = Text(id);
    size_t at = text.find("$FILE");
    return at == std::string::npos ? text : text.replace(at, 5, file);
}

HWND FindWizard()
{
    for (HWND window : uidriver::ProcessWindows(GetCurrentProcessId()))
        if (uidriver::IsWizard(window))
            return window;
    return NULL;
}

HWND FindBox()
{
    for (HWND window : uidriver::ProcessWindows(GetCurrentProcessId()))
        if (uidriver::IsMessageBox(window))
            return window;
    return NULL;
}

}  // namespace

class CopyWizard : public CopyTest {
protected:
    void SetUp() override
    {
        CopyTest::SetUp();
        gFirstVisits = gFinishVisits = 0;
        MainThread = GetCurrentThreadId();
    }

    // Runs the steps (first, copy, finish) with finish as the closing step; the driver waits
    // until the worker has enabled the button ready, notes what it sees and presses press.
    int Run(int finish, int ready, int press, int boxanswer, SEEN& seen)
    {
        SETUPSTEP steps[STEPMAX] = {};
        steps[0] = {STEPDIR, IDS_DIR_TITLE, IDS_DIR_SUBTITLE, IDD_PAGE_DIRECTORY, NULL, FirstPage, 0};
        steps[1] = {STEPCOPY, IDS_COPY_TITLE, IDS_COPY_SUBTITLE, IDD_PAGE_COPY, NULL, SETUP::CopyPage, 0};
        steps[2] = {STEPFINISH, IDS_FINISH_TITLE, IDS_FINISH_SUBTITLE, IDD_PAGE_FINISH, NULL, FinishPage, 0};
        SETUPDIALOGBOX wizard(STRING(Text(IDS_SETUP_TITLE).c_str()),
                              STRING(Text(IDS_CANCEL_INSTALL_QUESTION).c_str()), 0, -1);

        std::thread driver([&] {
            HWND frame = NULL;
            uidriver::WaitFor([&] { return (frame = FindWizard()) != NULL; }, uidriver::kWait);
            seen.Ready = frame && uidriver::WaitFor([&] {
                if (HWND box = FindBox()) {
                    seen.Boxes.push_back(uidriver::MessageBoxText(box));
                    uidriver::AnswerMessageBox(box, GetDlgItem(box, boxanswer) ? boxanswer : IDOK);
                    uidriver::WaitFor([&] { return !IsWindow(box); }, uidriver::kWait);
                }
                return uidriver::IsItemEnabled(frame, ready) && uidriver::IsItemEnabled(frame, IDC_WIZARD_CANCEL);
            }, 30000);
            if (!seen.Ready)
                return;
            HWND page = uidriver::CurrentPage(frame);
            seen.Status = uidriver::ItemText(page, IDC_COPY_STATUS);
            seen.Back = uidriver::IsItemEnabled(frame, IDC_WIZARD_BACK);
            seen.Next = uidriver::IsItemEnabled(frame, IDC_WIZARD_NEXT);
            seen.Cancel = uidriver::IsItemEnabled(frame, IDC_WIZARD_CANCEL);
            GUITHREADINFO info = {};
            info.cbSize = sizeof(info);
            // Behind other tests' windows the frame may be inactive: then it holds the focus
            // for its activation.
            HWND next = GetDlgItem(frame, IDC_WIZARD_NEXT);
            seen.NextFocused = (GetGUIThreadInfo(MainThread, &info) && info.hwndFocus == next) ||
                               wizard.FocusedControl() == next;
            DWORD_PTR position = 0;
            if (SendMessageTimeoutA(GetDlgItem(page, IDC_COPY_PROGRESS), PBM_GETPOS, 0, 0, SMTO_BLOCK,
                                    uidriver::kSendTimeout, &position))
                seen.Position = (int)position;
            // The page takes the name and the list on its own timer, so the last entry's name
            // and the last lines come at its next tick after the copy.
            uidriver::WaitFor([&] {
                seen.FileLine = uidriver::ItemText(page, IDC_COPY_FILE);
                return LastName.empty() ? !seen.FileLine.empty() : seen.FileLine == LastName;
            }, uidriver::kWait);
            HWND list = GetDlgItem(page, IDC_COPY_DETAILS);
            // The page's thread swaps the button for the list; both are waited for.
            if (uidriver::Click(page, IDC_COPY_SHOW_DETAILS) &&
                uidriver::WaitFor([&] { return IsWindowVisible(list) != FALSE; }, uidriver::kWait)) {
                seen.ButtonHidden = uidriver::WaitFor(
                    [&] { return !uidriver::IsItemVisible(page, IDC_COPY_SHOW_DETAILS); }, uidriver::kWait);
                uidriver::WaitFor([&] { return (seen.Details = ListLines(list)).size() >= DetailCount; },
                                  uidriver::kWait);
            }
            uidriver::Click(frame, press);
        });
        int result = wizard.Run(steps, finish);
        driver.join();
        return result;
    }

    DWORD MainThread = 0;
    // The archive's last entry, which the name line shows once the copy is done.
    std::string LastName;
    // How many lines the details list holds then.
    size_t DetailCount = 0;
};

TEST_F(CopyWizard, CopyEndsWithNextReadyForTheUser)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "aaaa"}, {"b/c.txt", "cccc"}}));
    InstallService("*=0\n");
    Config("IniKey", IniKey);

    LastName = "b/c.txt";
    DetailCount = 3;
    SEEN seen;
    int result = Run(STEPFINISH, IDC_WIZARD_NEXT, IDC_WIZARD_NEXT, IDNO, seen);

    ASSERT_TRUE(seen.Ready);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gFinishVisits, 1);
    EXPECT_EQ(seen.Status, Text(IDS_COPY_DONE));
    EXPECT_TRUE(seen.Next);
    EXPECT_TRUE(seen.NextFocused);
    EXPECT_FALSE(seen.Back);
    EXPECT_EQ(seen.Position, 100);
    EXPECT_TRUE(seen.Boxes.empty());
    EXPECT_EQ(seen.FileLine, "b/c.txt");
    EXPECT_TRUE(seen.ButtonHidden);
    ASSERT_EQ(seen.Details.size(), 3u);
    EXPECT_EQ(seen.Details[0], Filled(IDS_COPY_DETAIL_FILE, "a.txt"));
    EXPECT_EQ(seen.Details[1], Filled(IDS_COPY_DETAIL_FILE, "b/c.txt"));
    EXPECT_EQ(seen.Details[2], Filled(IDS_COPY_DETAIL_KEY, "HKEY_LOCAL_MACHINE\\" + RecordKey()));
    EXPECT_EQ(ReadFileBytes(Target + "\\b\\c.txt"), "cccc");
    EXPECT_EQ(Record()["UninstallFiles"], "a.txt|b/c.txt");
    EXPECT_EQ(ServiceCalls().size(), 2u);
}

TEST_F(CopyWizard, NoCopyCompleteMovesOnByItself)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "aaaa"}}));
    Config("NoCopyComplete", "1");

    SETUPSTEP steps[STEPMAX] = {};
    steps[0] = {STEPCOPY, IDS_COPY_TITLE, IDS_COPY_SUBTITLE, IDD_PAGE_COPY, NULL, SETUP::CopyPage, 0};
    steps[1] = {STEPFINISH, IDS_FINISH_TITLE, IDS_FINISH_SUBTITLE, IDD_PAGE_FINISH, NULL, FinishPage, 0};
    SETUPDIALOGBOX wizard(STRING(Text(IDS_SETUP_TITLE).c_str()),
                          STRING(Text(IDS_CANCEL_INSTALL_QUESTION).c_str()), 0, -1);

    EXPECT_EQ(wizard.Run(steps, STEPFINISH), 1);
    EXPECT_EQ(gFinishVisits, 1);
    EXPECT_EQ(ReadFileBytes(Target + "\\a.txt"), "aaaa");
}

TEST_F(CopyWizard, NoAfterAFailureLeavesBackAndCancel)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "aaaa"}, {"blocked.dll", "new"}}));
    // A folder in the file's place fails the write.
    ASSERT_TRUE(CreateDirectoryA((Target + "\\blocked.dll").c_str(), NULL));
    InstallService("*=0\n");
    Config("IniKey", IniKey);
    Config("AppName", "CopyProd");

    // Back leads to the first step, which is made the closing one so that it ends the wizard.
    SEEN seen;
    int result = Run(STEPDIR, IDC_WIZARD_BACK, IDC_WIZARD_BACK, IDNO, seen);

    ASSERT_TRUE(seen.Ready);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(seen.Boxes.size(), 2u);
    EXPECT_NE(seen.Boxes[0].find("blocked.dll"), std::string::npos) << seen.Boxes[0];
    EXPECT_TRUE(seen.Back);
    EXPECT_TRUE(seen.Cancel);
    EXPECT_FALSE(seen.Next);
    EXPECT_NE(seen.Status.find("CopyProd"), std::string::npos) << seen.Status;
    EXPECT_FALSE(Exists(Target + "\\a.txt"));
    EXPECT_EQ(gFirstVisits, 2);
    EXPECT_EQ(gFinishVisits, 0);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, RecordKey()));
    ASSERT_EQ(ServiceCalls().size(), 2u);
    EXPECT_EQ(ServiceCalls()[0].substr(0, 10), "args=/STOP");
    EXPECT_EQ(ServiceCalls()[1].substr(0, 11), "args=/START");
}
