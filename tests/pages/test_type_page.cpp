// The installation type page: what an earlier installation's record makes of it, the
// "InstallType" preset, the header and the welcome warning.
#include "pages_fixture.h"

namespace pagestest {
namespace {

using namespace uidriver;

constexpr int kNew = 401;
constexpr int kSame = 402;
constexpr int kUpdate = 403;
constexpr int kDirEdit = 201;
constexpr int kDirBrowse = 101;

class TYPEPAGE : public PAGESRUN {
protected:
    // The checked option and the enabled state of the three options.
    struct TYPESTATE {
        int checked;
        bool same;
        bool update;
    };
    TYPESTATE State(HWND page)
    {
        TYPESTATE state = {0, IsItemEnabled(page, kSame), IsItemEnabled(page, kUpdate)};
        for (int id : {kNew, kSame, kUpdate})
            if (CheckState(page, id) == BST_CHECKED) state.checked = id;
        return state;
    }
};

TEST_F(TYPEPAGE, NoEarlierInstallationOffersOnlyNewInstallation)
{
    Config["IdIcon"] = "1";
    ASSERT_TRUE(Begin());
    HWND page = Page(TypeTitle());
    ASSERT_NE(page, nullptr);
    TYPESTATE state = State(page);
    EXPECT_EQ(state.checked, kNew);
    EXPECT_TRUE(IsItemEnabled(page, kNew));
    EXPECT_FALSE(state.same);
    EXPECT_FALSE(state.update);
    // The descriptions of the options that cannot be chosen look as disabled as the options.
    EXPECT_TRUE(IsItemEnabled(page, 411));
    EXPECT_FALSE(IsItemEnabled(page, 412));
    EXPECT_FALSE(IsItemEnabled(page, 413));
    EXPECT_EQ(WizardTitle(Wizard), Text(2912) + "Gizmo 2.0");
    EXPECT_EQ(WizardSubtitle(Wizard), "Welcome to Gizmo");
    EXPECT_TRUE(IsItemEnabled(Wizard, kNext));
    EXPECT_FALSE(IsItemVisible(Wizard, kBack));
    // "IdIcon" 1 is the program's own icon.
    EXPECT_NE(SendMessageA(Item(Wizard, kHeaderIcon), STM_GETICON, 0, 0), 0);

    // The licence page comes next, and the directory page keeps its edit open.
    Click(Wizard, kNext);
    HWND license = Page(Text(2904));
    ASSERT_NE(license, nullptr);
    EXPECT_TRUE(SetCheck(license, 301, true));
    Click(Wizard, kNext);
    HWND dir = Page(Text(2902));
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(IsItemEnabled(dir, kDirEdit));
    EXPECT_TRUE(IsItemEnabled(dir, kDirBrowse));
    EXPECT_EQ(ItemText(dir, kDirEdit), Target);
    EXPECT_EQ(CancelAndQuit(), 1602);
}

TEST_F(TYPEPAGE, SameVersionPassesLicenseAndKeepsDirectory)
{
    // Versions are compared ignoring letter case. An icon the program does not have leaves
    // the header without one.
    Config["AppVersion"] = "2.0b";
    Config["IdIcon"] = "99";
    std::string earlier = Other() + "\\Earlier";
    RecordEarlierInstallation(earlier, "2.0B");
    ASSERT_TRUE(Begin());
    HWND page = Page(TypeTitle());
    ASSERT_NE(page, nullptr);
    TYPESTATE state = State(page);
    EXPECT_EQ(state.checked, kSame);
    EXPECT_TRUE(state.same);
    EXPECT_FALSE(state.update);
    EXPECT_EQ(SendMessageA(Item(Wizard, kHeaderIcon), STM_GETICON, 0, 0), 0);

    // The licence page is passed over in both directions.
    Click(Wizard, kNext);
    HWND dir = Page(Text(2902));
    ASSERT_NE(dir, nullptr);
    EXPECT_FALSE(IsItemEnabled(dir, kDirEdit));
    EXPECT_FALSE(IsItemEnabled(dir, kDirBrowse));
    EXPECT_EQ(ItemText(dir, kDirEdit), earlier);
    Click(Wizard, kBack);
    ASSERT_NE(Page(TypeTitle()), nullptr);
    EXPECT_EQ(CancelAndQuit(), 1602);
}

// The versions are texts: "5.10" sorts before "5.9", so 5.10 installed under 5.9 is an update.
TEST_F(TYPEPAGE, VersionsCompareAsText)
{
    struct CASE {
        const char* installed;
        const char* current;
        int checked;
        bool same;
        bool update;
    } cases[] = {
        {"5.10", "5.9", kUpdate, false, true},
        {"1.9", "2.0", kUpdate, false, true},
        {"5.9", "5.10", kNew, true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " installed, " + c.current + " offered");
        Config["AppVersion"] = c.current;
        RecordEarlierInstallation(Other() + "\\Earlier", c.installed);
        ASSERT_TRUE(Begin());
        HWND page = Page(TypeTitle());
        ASSERT_NE(page, nullptr);
        TYPESTATE state = State(page);
        EXPECT_EQ(state.checked, c.checked);
        EXPECT_EQ(state.same, c.same);
        EXPECT_EQ(state.update, c.update);
        // An update shows the licence page and keeps the installed directory.
        Click(Wizard, kNext);
        HWND license = Page(Text(2904));
        ASSERT_NE(license, nullptr);
        SetCheck(license, 301, true);
        Click(Wizard, kNext);
        HWND dir = Page(Text(2902));
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(IsItemEnabled(dir, kDirEdit), c.checked == kNew);
        EXPECT_EQ(CancelAndQuit(), 1602);
    }
}

TEST_F(TYPEPAGE, InstallTypePresetOverridesDetection)
{
    // Counted from 1: 3 is an update, although the same version is installed.
    Config["InstallType"] = "3";
    RecordEarlierInstallation(Other() + "\\Earlier", "2.0");
    ASSERT_TRUE(Begin());
    HWND page = Page(TypeTitle());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(State(page).checked, kUpdate);
    Click(Wizard, kNext);
    EXPECT_NE(Page(Text(2904)), nullptr) << "type 2 shows the licence page";
    EXPECT_EQ(CancelAndQuit(), 1602);
}

TEST_F(TYPEPAGE, WelcomeWarningKeepsToItsDate)
{
    struct CASE {
        std::string condition;
        bool shown;
    } cases[] = {
        {"", true},
        {"ShowOnly=<" + DateFromToday(-1), false},
        {"ShowOnly=<" + DateFromToday(1), true},
        {"showonly=>" + DateFromToday(-1), true},
        {"ShowOnly=>" + DateFromToday(1), false},
    };
    const std::string warning = "Please close every Gizmo window first.";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.condition);
        Config["WelcomeWarning"] = c.condition.empty() ? warning : c.condition + "\r\n" + warning;
        WriteConfig();
        Start(Process, LogSwitch());
        if (c.shown) {
            std::string title;
            EXPECT_EQ(Answer(Process, "Gizmo window", IDOK, &title), warning);
            EXPECT_EQ(title, "Gizmo");
        }
        Wizard = Process.WaitWizard(kWait);
        ASSERT_NE(Wizard, nullptr);
        ASSERT_NE(Page(TypeTitle()), nullptr);
        EXPECT_EQ(Process.FindMessageBox(), nullptr);
        EXPECT_EQ(CancelAndQuit(), 1602);
    }
}

}  // namespace
}  // namespace pagestest
