// The removal's step table and the feedback mail's setting.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "remove_support.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "setup/uninstall.h"

using namespace removetest;

namespace {

// Fills the table with rubbish, lets BuildRemoveSteps write it and compares it row by row: three
// steps in order, then empty rows up to STEPMAX.
TEST(RemoveSteps, ThreeStepsEndingWithTheFinishStep)
{
    SETUPSTEP table[STEPMAX];
    // With this pattern in each byte, a field that the builder does not set shows up as a wrong
    // value instead of passing as zero.
    memset(table, 0x5A, sizeof table);
    SETUP::BuildRemoveSteps(table, STEPMAX);
    const struct {
        int Step, Title, Subtitle, Dialog;
        PFNSETUPPAGE Page;
    } expected[] = {
        {STEPFEEDBACK, IDS_FEEDBACK_TITLE, IDS_FEEDBACK_SUBTITLE, IDD_PAGE_FEEDBACK, SETUP::FeedbackPage},
        {STEPREMOVALOPTIONS, IDS_REMOVAL_OPTIONS_TITLE, IDS_REMOVAL_OPTIONS_SUBTITLE,
         IDD_PAGE_REMOVAL_OPTIONS, SETUP::RemovalOptionsPage},
        {STEPFINISH, IDS_REMOVAL_PROGRESS_TITLE, IDS_REMOVAL_PROGRESS_SUBTITLE, IDD_PAGE_REMOVAL_PROGRESS,
         SETUP::RemovalProgressPage},
    };
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(table[i].idstep, expected[i].Step) << i;
        EXPECT_EQ(table[i].idtitle, expected[i].Title) << i;
        EXPECT_EQ(table[i].idsubtitle, expected[i].Subtitle) << i;
        EXPECT_EQ(table[i].iddialog, expected[i].Dialog) << i;
        EXPECT_EQ(table[i].hmodule, nullptr) << i;
        EXPECT_EQ(table[i].pfnPage, expected[i].Page) << i;
        EXPECT_EQ(table[i].hookparam, 0) << i;
    }
    // A zero idstep marks a row without a step. The two checks after the loop sample other fields
    // of such rows, which shows that more than the step number is cleared.
    for (int i = 3; i < STEPMAX; i++) EXPECT_EQ(table[i].idstep, 0) << i;
    EXPECT_EQ(table[11].pfnPage, nullptr);
    EXPECT_EQ(table[STEPMAX - 1].iddialog, 0);
}

// The subject is in the words of the language module that runs the removal.
TEST(FeedbackMail, SubjectInTheModulesLanguage)
{
    const struct {
        const char* Module;
        const char* Subject;
    } cases[] = {
        {"setupenglish.dll", "Vex V1.23 uninstall"},
        {"setupgerman.dll", "Vex V1.23 Deinstallation"},
        {"setupfrench.dll", "Vex V1.23 d\xc3\xa9sinstallation"},
        {"setuphungarian.dll", "Vex V1.23 elt\xc3\xa1vol\xc3\xadt\xc3\xa1s"},
    };
    // gResourceModule is shared by the whole program, so it is put back right after the subject is
    // built: before FreeLibrary, because it must not name an unloaded module, and before the
    // comparison.
    const HMODULE saved = gResourceModule;
    for (const auto& c : cases) {
        // Loaded as a data file, the module gives its resources without any of its code being run.
        HMODULE module = LoadLibraryExA((std::string(QUENDAL_BIN_DIR) + "/" + c.Module).c_str(), NULL,
                                        LOAD_LIBRARY_AS_DATAFILE);
        // A failed load leaves the test here, while gResourceModule still has its old value.
        ASSERT_NE(module, (HMODULE)NULL) << c.Module;
        gResourceModule = module;
        STRING subject = SETUP::FeedbackMailSubject(STRING("Vex"), STRING("1.23"));
        gResourceModule = saved;
        FreeLibrary(module);
        // Compared as wide text because the accented letters are given in UTF-8, while the subject
        // is converted by WSTRING's default.
        EXPECT_EQ(std::wstring(WSTRING(subject).Text()), std::wstring(WSTRING(c.Subject, CP_UTF8).Text())) << c.Module;
    }
}

// Settings that name no usable recipient or server send nothing and show nothing; a usable
// one would open the mail dialog, which the end-to-end test drives.
TEST(FeedbackMail, UnusableSettingsSendNothing)
{
    gNoAssert = TRUE;
    std::string key = "QRMAIL" + std::to_string(GetCurrentProcessId());
    INSTALLEDPRODUCT product(key, TempFolder() + "\\qmail_" + key, "Vex");
    // SendFeedbackMail receives nothing but the comment, so the product is named through these
    // globals.
    gRemoveKey = key.c_str();
    gRemoveAppName = "Vex";
    // A setting is the recipient and the server with ";" between them. In turn: a recipient
    // without "@", "localhost" as the server, no server at all, no recipient, and neither.
    for (const char* setting :
         {"feedback.quendal.example;mail.quendal.example", "feedback@quendal.example;localhost",
          "feedback@quendal.example", ";mail.quendal.example", ";"}) {
        product.WriteRecord({{"UninstallEmail", setting}});
        EXPECT_FALSE(SETUP::SendFeedbackMail(STRING("comment"))) << setting;
    }
    RemoveTree(product.Dir);
}

}  // namespace
