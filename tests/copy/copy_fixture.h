// Helpers of the copy-step tests: a distribution folder (the current directory) with its
// archives, a target folder, test windows that stand for the wizard frame, the copy page and
// its progress bar and record what the worker sends them, hook recorders, and registry
// readers.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace copytest {

struct ZIPITEM {
    std::string Name;
    std::string Data;
};
// Writes a ZIP archive of the items (names ending in "/" become directory entries).
bool MakeZip(const std::string& path, const std::vector<ZIPITEM>& items);

std::string ReadFileBytes(const std::string& path);
// Every file and folder below dir as a sorted list of relative names ("sub\\a.txt").
std::vector<std::string> Listing(const std::string& dir);
// Runs of blanks and line breaks as one blank: a message box reflows its text.
std::string Squash(const std::string& text);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);

// Values of a registry key as name -> text (REG_SZ only); empty when the key is missing.
std::map<std::string, std::string> RegValues(HKEY hive, const std::string& path);
bool RegKeyExists(HKEY hive, const std::string& path);
// The default value of a key; "<missing>" when the key or the value is missing.
std::string RegDefault(HKEY hive, const std::string& path);

// The stand-in windows of the wizard. The frame holds the Back, Next and Cancel buttons
// (disabled, as the copy page leaves them); the page holds the status text and the progress
// bar, which records every position it is given.
class COPYWINDOWS {
public:
    COPYWINDOWS();
    ~COPYWINDOWS();
    COPYWINDOWS(const COPYWINDOWS&) = delete;
    COPYWINDOWS& operator=(const COPYWINDOWS&) = delete;

    HWND Wizard;
    HWND Page;
    HWND Progress;

    std::vector<int> Positions;     // PBM_SETPOS values in order
    std::vector<int> FocusRequests; // control ids of WM_USER + 9
    int NextPressed;                // WM_COMMAND 149 with the Next button's window

    HWND Button(int id) const { return GetDlgItem(Wizard, id); }
    bool Enabled(int id) const { return IsWindowEnabled(Button(id)) != FALSE; }
    bool IsDefault(int id) const;
    std::string Status() const;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
};

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the worker on its own thread while this thread pumps the windows' messages;
    // every message box the worker shows is recorded and answered with answer(text) (No when
    // there is no function). False when the worker did not end within the bound.
    bool RunCopy(const std::function<int(const std::string& text)>& answer = nullptr);

    void Config(const char* key, const std::string& value);
    // Puts the service stand-in into the target directory; control is service-control.txt.
    void InstallService(const std::string& control);
    std::vector<std::string> ServiceCalls() const;
    std::string RecordKey() const;
    std::map<std::string, std::string> Record() const { return RegValues(HKEY_LOCAL_MACHINE, RecordKey()); }
    // A class or extension name of this test's own under HKEY_CLASSES_ROOT.
    std::string TypeName(const std::string& suffix);

    std::string Root;           // the test's folder
    std::string Dist;           // distribution folder, the current directory
    std::string Target;         // gInstallDir, a path with blanks
    std::string Records;        // the stand-ins' folder
    std::string IniKey;
    std::vector<std::string> Boxes;     // texts of the boxes the worker showed
    COPYWINDOWS* Windows = nullptr;

private:
    std::string SavedDirectory;
    std::vector<std::string> TypeKeys;
};

// Every hook call of the last run: "new 7 0 <wizard ok> <progress ok> <data>", "setup 8 <text>".
extern std::vector<std::string> gHookCalls;

std::string Text(int id);

}  // namespace copytest
