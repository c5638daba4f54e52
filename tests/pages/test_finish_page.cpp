// The finish page's options to start the product and to show its readme: offered only when
// the configuration names them, and carried out after Finish.
#include "pages_fixture.h"

namespace pagestest {
namespace {

using namespace uidriver;

constexpr int kStart = 302;
constexpr int kReadme = 303;

class FINISHPAGE : public PAGESRUN {};

TEST_F(FINISHPAGE, StartsTheProductAfterFinishWhenTicked)
{
    struct CASE {
        const char* what;
        bool keys;
        bool start;
    } cases[] = {
        {"no keys", false, false},
        {"start ticked", true, true},
        {"start unticked", true, false},
    };
    std::string record = Other() + "\\vex-record.txt";
    ASSERT_TRUE(CopyFileA((StandinsFolder() + "\\vex.exe").c_str(), At("vex.exe").c_str(), FALSE));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(record.c_str());
        Config.erase("FinishRunProgram");
        Config.erase("FinishReadme");
        Config["CopyToDest"] = "vex.exe";
        Config["NoFinalPopup"] = "1";
        if (c.keys) {
            Config["FinishRunProgram"] = "vex.exe";
            Config["FinishReadme"] = "readme.txt";
        }
        WriteConfig();
        Start(Process, LogSwitch(), "", {"QUENDAL_STANDIN_DIR=" + Other()});
        Wizard = Process.WaitWizard(kWait);
        ASSERT_NE(Wizard, nullptr);
        HWND finish = WalkToFinish();
        ASSERT_NE(finish, nullptr);
        EXPECT_EQ(IsItemVisible(finish, kStart), c.keys);
        EXPECT_EQ(IsItemVisible(finish, kReadme), c.keys);
        if (c.keys) {
            std::string start = Text(3410);
            EXPECT_EQ(ItemText(finish, kStart), start.replace(start.find("$PROGRAM"), 8, "Gizmo"));
            EXPECT_EQ(ItemText(finish, kReadme), Text(3411));
            EXPECT_EQ(CheckState(finish, kStart), BST_CHECKED);
            EXPECT_EQ(CheckState(finish, kReadme), BST_CHECKED);
            // The readme would open the system's text viewer, which outlives the test.
            SetCheck(finish, kReadme, false);
            SetCheck(finish, kStart, c.start);
        }
        Click(Wizard, kCancel);
        EXPECT_EQ(Finish(Process), 0);
        if (c.start) {
            // The program makes its record file before it writes the line into it.
            EXPECT_TRUE(WaitFor([&] {
                std::string text = setuptest::ReadText(record);
                return !text.empty() && text.back() == '\n';
            }, kWait));
            EXPECT_EQ(setuptest::ReadText(record), "args=\tcwd=" + Target + "\n");
        } else {
            Sleep(200);
            EXPECT_FALSE(setuptest::FileExists(record));
        }
        ForgetInstallation();
    }
}

}  // namespace
}  // namespace pagestest
