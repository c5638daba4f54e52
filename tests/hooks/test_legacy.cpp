// The legacy hook: the question on leaving the directory step and the settings copied into
// the new program folder once the product files are in place.
#include <gtest/gtest.h>

#include "hooks_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/setupglobals.h"

using namespace hookstest;

namespace {

// Runs the legacy hook through its three events: configuration looks up the earlier folder,
// leaving the directory step may ask whether to take over the settings, and the event after
// copying carries out the answer. SetUp prepares an earlier installation, Install sends the events
// in that order, and Copied compares the files that should arrive. A test has to write the
// version-4 HomePath before the configuration event. The answer is held between the last two
// events, which the final test uses by leaving the directory step twice.
class VexLegacy : public HOOKTEST {
protected:
    void SetUp() override
    {
        HOOKTEST::SetUp();
        Earlier = Path("Vex4");
        WriteFile(Earlier + "\\OPTIONS\\standard.cfg", "settings");
        WriteFile(Earlier + "\\OPTIONS\\sub\\colours.cfg", "colours");
        WriteFile(Earlier + "\\SCRIPT\\login.vxs", "login");
        WriteFile(Earlier + "\\PHONEBK", "book");
        // A program file among the settings, there to show that it is left behind when the rest is
        // copied.
        WriteFile(Earlier + "\\vex.exe", "program");
        // Any value other than 0 will do; Install then proves that the hook really writes 0.
        SetNumber(HKEY_CURRENT_USER, kRexx, "GlobalSCBs", 7);
    }

    // Events 1 and 6 of the directory step leaving dir, then event 8; the boxes it showed.
    std::vector<BOXSEEN> Install(const std::string& dir, int answer)
    {
        SETUP::NewSetupHookVEX(NEWSETUPHOOK_CONFIG, 9, NULL, NULL, NULL, &gSetupConfig);
        BOXWATCH boxes({answer});
        {
            // The block destroys the directory page before the copy event is sent, so the hook
            // cannot rely on the page's controls at that point.
            PAGEHOST host(IDD_PAGE_DIRECTORY);
            // The edit field is the only way dir reaches the hook.
            SetWindowTextA(GetDlgItem(host.Page(), IDC_DIR_EDIT), dir.c_str());
            SETUP::NewSetupHookVEX(NEWSETUPHOOK_PAGEAFTER, STEPDIR, host.Frame(), host.Page(), NULL,
                                   (void*)(INT_PTR)WIZARD_NEXT);
            for (const BOXSEEN& box : boxes.Seen()) EXPECT_EQ(box.Owner, host.Frame());
        }
        SETUP::NewSetupHookVEX(NEWSETUPHOOK_COPYDONE, 0, NULL, NULL, NULL, NULL);
        // Checked for every answer and folder, so the option is set whether or not settings are
        // copied.
        EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, kRexx, "GlobalSCBs"), 0);
        return boxes.Seen();
    }

    bool Copied(const std::string& dir)
    {
        // Contents are compared, not just names, and a nested file is included to cover
        // subfolders.
        return ReadFile(dir + "\\OPTIONS\\standard.cfg") == "settings" &&
               ReadFile(dir + "\\OPTIONS\\sub\\colours.cfg") == "colours" &&
               ReadFile(dir + "\\SCRIPT\\login.vxs") == "login" && ReadFile(dir + "\\PHONEBK") == "book";
    }

    std::string Earlier;
};

TEST_F(VexLegacy, SettingsAreCopiedAfterYes)
{
    SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX4", "HomePath", Earlier);
    std::vector<BOXSEEN> boxes = Install(InstallDir, IDYES);
    // An assertion that ends the test, because the next lines index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    std::string question = Text(IDS_MIGRATE_QUESTION);
    question.replace(question.find("%s"), 2, Earlier);
    EXPECT_EQ(boxes[0].Text, BoxText(question));
    EXPECT_EQ(boxes[0].Title, Text(IDS_SETUP_TITLE));
    EXPECT_TRUE(Copied(InstallDir));
    EXPECT_FALSE(Exists(InstallDir + "\\vex.exe"));
}

TEST_F(VexLegacy, WhenNothingIsAskedOrCopied)
{
    // The row for the earlier folder spells it "VEX4" while SetUp made "Vex4", so the comparison
    // of folders has to ignore case. "no" is the one row that asks; there the answer alone
    // prevents the copy.
    const struct {
        const char* name;
        bool entry;           // a version-4 entry names the earlier folder
        const char* file;     // already in the new folder
        std::string dir;
        int answer;
        size_t questions;
    } cases[] = {
        {"no version-4 entry", false, nullptr, InstallDir, IDYES, 0},
        {"the new folder holds vex.exe", true, "vex.exe", InstallDir, IDYES, 0},
        {"the new folder holds phonebk", true, "phonebk", InstallDir, IDYES, 0},
        {"the new folder is the earlier one", true, nullptr, Path("VEX4"), IDYES, 0},
        {"no", true, nullptr, InstallDir, IDNO, 1},
        {"no directory", true, nullptr, "", IDYES, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.entry) SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX4", "HomePath", Earlier);
        if (c.file) WriteFile(InstallDir + "\\" + c.file, "new");
        EXPECT_EQ(Install(c.dir, c.answer).size(), c.questions);
        EXPECT_FALSE(Exists(InstallDir + "\\OPTIONS"));
        EXPECT_FALSE(Exists(InstallDir + "\\SCRIPT"));
    }
}

TEST_F(VexLegacy, AnUpdateInPlaceAfterYesCopiesNothing)
{
    SetText(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX4", "HomePath", Earlier);
    SETUP::NewSetupHookVEX(NEWSETUPHOOK_CONFIG, 9, NULL, NULL, NULL, &gSetupConfig);
    std::string updated = Path("Updated");
    WriteFile(updated + "\\vex.exe", "program");
    BOXWATCH boxes({IDYES});
    // The order matters. The first folder gets the question and a Yes; the second already holds
    // vex.exe, so it asks nothing and must also cancel the earlier Yes, otherwise the copy event
    // would still act on it.
    for (const std::string& dir : {InstallDir, updated}) {
        PAGEHOST host(IDD_PAGE_DIRECTORY);
        SetWindowTextA(GetDlgItem(host.Page(), IDC_DIR_EDIT), dir.c_str());
        SETUP::NewSetupHookVEX(NEWSETUPHOOK_PAGEAFTER, STEPDIR, host.Frame(), host.Page(), NULL, NULL);
    }
    SETUP::NewSetupHookVEX(NEWSETUPHOOK_COPYDONE, 0, NULL, NULL, NULL, NULL);
    EXPECT_EQ(boxes.Seen().size(), 1u);
    EXPECT_FALSE(Exists(updated + "\\OPTIONS"));
    EXPECT_FALSE(Exists(InstallDir + "\\OPTIONS"));
}

}  // namespace
