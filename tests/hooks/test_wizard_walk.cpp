// The version-6 pages inside the real wizard: the walk through the step table with the
// inserted pages and back, and what the data-folder page shows and allows.
#include <gtest/gtest.h>

#include <map>

#include "hooks_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/setupglobals.h"

using namespace hookstest;

namespace {

// The step table belongs to the fixture and is built anew before every test, with the hook's own
// pages inserted. IniKey is "VEX6", the name under which the tests later look for registry values.
class VexWalk : public HOOKTEST {
protected:
    void SetUp() override
    {
        HOOKTEST::SetUp();
        Key("IniKey", "VEX6");
        BuildHookTable(SETUP::NewSetupHookVEX6, Table);
        SETUP::NewSetupHookVEX6(NEWSETUPHOOK_CONFIG, 9, NULL, NULL, NULL, &gSetupConfig);
    }
    // Runs the wizard from the program-group step on.
    std::vector<std::string> Run(std::function<void(WIZARDSCRIPT&)> script, int expected = 1)
    {
        PAGEHOST host;
        host.Wizard.fpPageHook = SETUP::NewSetupHookVEX6;
        WIZARDSCRIPT run(host.Wizard, script);
        // The result 1 stands for a walk that reached the finish page, even though the scripts
        // leave that page with the Cancel button. Cancelling on an earlier page gives 0.
        EXPECT_EQ(run.Run(&Table[4], STEPFINISH), expected) << Describe(run.Failures);
        // Checked apart from the result, because a wizard can end with the expected number
        // although a step of the script went wrong.
        EXPECT_TRUE(run.Failures.empty()) << Describe(run.Failures);
        return run.Titles;
    }
    SETUPSTEP Table[STEPMAX];
};

// The first step back leaves the usage page before anything is written, so that page must appear
// again. After the data-folder page has been passed, Back from the next page leads straight to the
// group page, which makes nine titles in all.
TEST_F(VexWalk, ThroughTheProductPagesAndBack)
{
    std::vector<std::string> titles = Run([](WIZARDSCRIPT& s) {
        s.Page(IDS_GROUP_TITLE);
        s.Click(IDC_WIZARD_NEXT);
        s.Page(IDS_USAGE_TITLE);
        s.Click(IDC_WIZARD_BACK);
        s.Page(IDS_GROUP_TITLE);
        s.Click(IDC_WIZARD_NEXT);
        s.Page(IDS_USAGE_TITLE);
        s.Radio(IDC_USAGE_TYPE2);
        s.Select(IDC_USAGE_LIST, 1);
        s.Click(IDC_WIZARD_NEXT);
        s.Page(IDS_DATA_FOLDER_TITLE);
        s.Radio(IDC_DATA_APPDATA);
        s.Click(IDC_WIZARD_NEXT);
        s.Page(IDS_ADV_TITLE);
        // The pages have written "admin.ini": from now on they pass like an installation's
        // that has one, in both directions.
        s.Click(IDC_WIZARD_BACK);
        s.Page(IDS_GROUP_TITLE);
        s.Click(IDC_WIZARD_NEXT);
        s.Page(IDS_ADV_TITLE);
        s.Click(IDC_WIZARD_NEXT);
        s.Page(IDS_FINISH_TITLE);
        s.Click(IDC_WIZARD_CANCEL);
    });
    std::vector<std::string> expected;
    for (int id : {IDS_GROUP_TITLE, IDS_USAGE_TITLE, IDS_GROUP_TITLE, IDS_USAGE_TITLE, IDS_DATA_FOLDER_TITLE,
                   IDS_ADV_TITLE, IDS_GROUP_TITLE, IDS_ADV_TITLE, IDS_FINISH_TITLE})
        expected.push_back(Text(id));
    EXPECT_EQ(titles, expected);
    // The whole file is compared, so an additional setting would fail too. The folder is stored
    // with %APPDATA% unexpanded, and the last line has no line end.
    EXPECT_EQ(AdminIni(), "ConfigDataFolder=\"%APPDATA%\\VEX6\"\r\nSetupCreatedConfig=yes\r\nSetupDefaultConfig=\"2\"\r\n"
                          "SetupSubsystems=\"12100000.11100000\"");
    // The chosen folder is also recorded at the uninstall key, again unexpanded. The walk with a
    // custom folder expects no such key.
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "\\VEX6", "%VEXFILES%"), "%APPDATA%\\VEX6");
    EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX6", "SetupForceWorkdir"), 2);
}

// The walk runs once for each value of gCommonGroup. Only the choice for all users may differ: it
// is open with "1" and closed with "0".
TEST_F(VexWalk, DataFolderPageCaptionsAndRules)
{
    for (const char* common : {"0", "1"}) {
        SCOPED_TRACE(common);
        // The first pass writes "admin.ini", and with that file present the wizard would skip the
        // pages this test wants to look at.
        TearDown();
        SetUp();
        gCommonGroup = common;
        std::map<int, std::string> captions;
        std::map<int, bool> enabled;
        // Both start with the value that fails the checks below, so a script that never reaches
        // the page cannot pass unnoticed.
        bool custombefore = true, customafter = false;
        Run([&](WIZARDSCRIPT& s) {
            s.Page(IDS_GROUP_TITLE);
            s.Click(IDC_WIZARD_NEXT);
            s.Page(IDS_USAGE_TITLE);
            s.Click(IDC_WIZARD_NEXT);
            s.Page(IDS_DATA_FOLDER_TITLE);
            // The loop relies on the control numbers of these choices following one another
            // without a gap.
            for (int id = IDC_DATA_USER_PROFILE; id <= IDC_DATA_APPDATA; id++) {
                captions[id] = s.ItemText(id);
                enabled[id] = s.Enabled(id);
            }
            // Before the choice neither control may be enabled, so one is enough to fail;
            // afterwards both must be, hence the different operators.
            custombefore = s.Enabled(IDC_DATA_CUSTOM_EDIT) || s.Enabled(IDC_DATA_BROWSE);
            s.Radio(IDC_DATA_CUSTOM);
            customafter = s.Enabled(IDC_DATA_CUSTOM_EDIT) && s.Enabled(IDC_DATA_BROWSE);
            // Read after the choice and before Edit replaces it, as this is the folder the page
            // suggests.
            captions[IDC_DATA_CUSTOM_EDIT] = s.ItemText(IDC_DATA_CUSTOM_EDIT);
            s.Edit(IDC_DATA_CUSTOM_EDIT, Path("Custom"));
            s.Click(IDC_WIZARD_NEXT);
            s.Page(IDS_ADV_TITLE);
            s.Click(IDC_WIZARD_NEXT);
            s.Page(IDS_FINISH_TITLE);
            s.Click(IDC_WIZARD_CANCEL);
        });
        EXPECT_NE(captions[IDC_DATA_USER_PROFILE].find("VEX6 Files"), std::string::npos);
        EXPECT_EQ(captions[IDC_DATA_USER_PROFILE].find("$(PATH)"), std::string::npos);
        const std::string program = " (" + InstallDir + "\\Userfiles)";
        // Without this check a caption that is too short would make the subtraction below wrap
        // around to a huge position.
        ASSERT_GT(captions[IDC_DATA_PROGRAM_FOLDER].size(), program.size());
        EXPECT_EQ(captions[IDC_DATA_PROGRAM_FOLDER].substr(captions[IDC_DATA_PROGRAM_FOLDER].size() - program.size()),
                  program);
        EXPECT_FALSE(enabled[IDC_DATA_PROGRAM_FOLDER]) << "the program folder is closed from Vista on";
        EXPECT_EQ(enabled[IDC_DATA_ALL_USERS], std::string(common) == "1");
        EXPECT_TRUE(enabled[IDC_DATA_USER_PROFILE]);
        EXPECT_TRUE(enabled[IDC_DATA_APPDATA]);
        EXPECT_FALSE(custombefore);
        EXPECT_TRUE(customafter);
        EXPECT_EQ(captions[IDC_DATA_CUSTOM_EDIT], ShellFolder(6));
        EXPECT_EQ(AdminIni(), "ConfigDataFolder=\"" + Path("Custom") +
                                  "\"\r\nSetupCreatedConfig=yes\r\nSetupDefaultConfig=\"5\"\r\n"
                                  "SetupSubsystems=\"11200000.11200000\"");
        EXPECT_TRUE(IsDir(Path("Custom")));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "\\VEX6"));
    }
}

// The cancel question is worded so that No ends the wizard, which then returns 0. The data-folder
// page was already showing, but its settings must not have been saved.
TEST_F(VexWalk, CancelOnTheDataFolderPageWritesNothing)
{
    BOXWATCH boxes({IDNO});
    Run(
        [](WIZARDSCRIPT& s) {
            s.Page(IDS_GROUP_TITLE);
            s.Click(IDC_WIZARD_NEXT);
            s.Page(IDS_USAGE_TITLE);
            s.Click(IDC_WIZARD_NEXT);
            s.Page(IDS_DATA_FOLDER_TITLE);
            s.Click(IDC_WIZARD_CANCEL);
        },
        0);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].Text, BoxText(Text(IDS_CANCEL_INSTALL_QUESTION)));
    // The text "<missing>" and the number -1 are what the helpers return when there is no file or
    // no value.
    EXPECT_EQ(AdminIni(), "<missing>");
    EXPECT_EQ(GetNumber(HKEY_CURRENT_USER, std::string(kSettings) + "\\VEX6", "SetupForceWorkdir"), -1);
}

}  // namespace
