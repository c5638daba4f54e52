// Runs setup.exe from a test distribution (setup.cfg, setup.fil, agreement files) and walks
// its wizard pages as a user would.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "setup_fixture.h"
#include "uidriver.h"

namespace pagestest {

// Control ids of the wizard frame and the pages.
constexpr int kBack = 148;
constexpr int kNext = 149;
constexpr int kCancel = 2;
constexpr int kHeaderIcon = 916;

// A date "YYYY-MM-DD", days away from today.
std::string DateFromToday(int days);

class PAGESRUN : public setuptest::SetupRun {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes setup.cfg from Config, escaping backslashes and line breaks in the values.
    void WriteConfig();
    // Writes the uninstall record of an earlier installation of this product.
    void RecordEarlierInstallation(const std::string& path, const std::string& version);
    // Removes the product's uninstall record and its installed files.
    void ForgetInstallation();
    // A value of the product's uninstall record; empty when missing.
    std::string RecordValue(const std::string& name);
    // Sets the user's nation for the programs of the prefix; TearDown restores it.
    void SetUserNation(int geoid);

    // Starts the program with the log switch and arguments and waits for the wizard frame.
    bool Begin(const std::string& arguments = "");
    // Waits until the wizard shows the page titled title and handles messages, which it only
    // does once the page is ready for the user; the page, or null on timeout.
    HWND Page(const std::string& title);
    // Presses Next on the page titled title.
    HWND Next(const std::string& title);
    // Cancels the wizard and answers No to the cancel question; the program's exit code.
    int CancelAndQuit();

    // Walks from the type page to the finish page, ticking the agreement and passing the
    // advertisement page when one is expected; pictures of the pages go to files named
    // pictures + step when pictures is set. Returns the finish page.
    HWND WalkToFinish(const std::string& pictures = "", bool advertisement = false);

    // A text of the module in use.
    std::string Text(int id) const { return setuptest::ModuleText(Language, id); }
    std::string TypeTitle() const { return Text(2912) + Config.at("AppName") + " " + Config.at("AppVersion"); }

    // Called on every page of WalkToFinish once the page is ready, with the step's name.
    std::function<void(const char* step)> OnPage;

    std::map<std::string, std::string> Config;
    std::string Language = "english";
    std::string IniKey;
    std::string Target;
    uidriver::UIPROCESS Process;
    HWND Wizard = nullptr;

private:
    bool NationChanged = false;
    std::string SavedNation;
};

}  // namespace pagestest
