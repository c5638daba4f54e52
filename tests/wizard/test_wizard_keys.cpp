// The installation's and the removal's pages walked with the keyboard alone in every
// language: each page has a shown control with the focus (the default button when nothing
// else can take it), Alt with an access key works its control, Enter goes on, Escape asks
// whether to cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "uidriver.h"
#include "wizard_driver.h"

using namespace wizardtest;

namespace {

const char* const kModules[] = {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll", "setuphungarian.dll"};

struct KEYPAGE {
    int Dialog;
    int Title;
    int Subtitle;
};

const KEYPAGE kInstallation[] = {
    {IDD_PAGE_INSTALL_TYPE, IDS_TYPE_TITLE, IDS_TYPE_SUBTITLE},
    {IDD_PAGE_LICENSE, IDS_LICENSE_TITLE, IDS_LICENSE_SUBTITLE},
    {IDD_PAGE_DIRECTORY, IDS_DIR_TITLE, IDS_DIR_SUBTITLE},
    {IDD_PAGE_PROGRAM_GROUP, IDS_GROUP_TITLE, IDS_GROUP_SUBTITLE},
    {IDD_PAGE_FINISH, IDS_FINISH_TITLE, IDS_FINISH_SUBTITLE},
};
const KEYPAGE kRemoval[] = {
    {IDD_PAGE_FEEDBACK, IDS_FEEDBACK_TITLE, IDS_FEEDBACK_SUBTITLE},
    {IDD_PAGE_REMOVAL_OPTIONS, IDS_REMOVAL_OPTIONS_TITLE, IDS_REMOVAL_OPTIONS_SUBTITLE},
    {IDD_PAGE_REMOVAL_PROGRESS, IDS_REMOVAL_DONE_TITLE, IDS_REMOVAL_DONE_SUBTITLE},
};

class WizardKeys : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        Saved = gResourceModule;
        Module = LoadLanguageModule(GetParam());
        ASSERT_NE(Module, (HMODULE)NULL) << GetParam();
        gResourceModule = Module;
        ResetPages();
    }
    void TearDown() override
    {
        gResourceModule = Saved;
        if (Module) FreeLibrary(Module);
    }

    // Walks pages by keys: Escape on the first page (and Yes, go on, in the question), Alt with
    // the access key on the licence's agreement and on the feedback page's Next, Enter
    // everywhere else to go on and to finish.
    void Walk(const KEYPAGE* pages, size_t count, bool escape)
    {
        SETUPDIALOGBOX wizard(STRING(Text(IDS_SETUP_TITLE).c_str()), STRING(Text(IDS_CANCEL_INSTALL_QUESTION).c_str()),
                              0, -1);
        ASSERT_TRUE(wizard.IsValid());
        SETUPSTEP table[STEPMAX];
        memset(table, 0, sizeof(table));
        std::vector<ACTION> script;
        for (size_t i = 0; i < count; i++) {
            bool last = i + 1 == count;
            table[i] = {last ? STEPFINISH : 100 + (int)i, pages[i].Title, pages[i].Subtitle, pages[i].Dialog, NULL,
                        ShowPage, 0};
            script.push_back(Page());
            if (i == 0 && escape) {
                script.push_back(Key(VK_ESCAPE));
                script.push_back(Box(IDYES));
                script.push_back(Page());
            }
            if (pages[i].Dialog == IDD_PAGE_LICENSE) {
                script.push_back(AccessKey(IDC_LICENSE_AGREE));
                script.push_back(Probe([](HWND frame) -> std::string {
                    (void)frame;
                    HWND agree = GetDlgItem(gVisits.back().Page, IDC_LICENSE_AGREE);
                    bool ticked = uidriver::WaitFor([&] { return SendMessageA(agree, BM_GETCHECK, 0, 0) == BST_CHECKED; },
                                                    kWait);
                    return ticked ? "" : "Alt with the agreement's key did not tick it";
                }));
            }
            // In the comment box Enter starts a new line; Alt with Next's key goes on.
            script.push_back(pages[i].Dialog == IDD_PAGE_FEEDBACK ? AccessKey(IDC_WIZARD_NEXT) : Key(VK_RETURN));
        }
        DRIVER driver(wizard, script);
        EXPECT_EQ(driver.Run(table, STEPFINISH), 1);
        EXPECT_TRUE(driver.Failures.empty()) << Describe(driver);
        EXPECT_EQ(gVisits.size(), count + (escape ? 1 : 0));
        EXPECT_EQ(driver.Boxes.size(), escape ? 1u : 0u);
    }

    HMODULE Saved = NULL;
    HMODULE Module = NULL;
};

TEST_P(WizardKeys, InstallationAndRemovalByKeysAlone)
{
    Walk(kInstallation, sizeof(kInstallation) / sizeof(kInstallation[0]), true);
    ResetPages();
    Walk(kRemoval, sizeof(kRemoval) / sizeof(kRemoval[0]), false);
}

INSTANTIATE_TEST_SUITE_P(Languages, WizardKeys, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(5, name.size() - 9);
                         });

}  // namespace
