// Helpers of the program-group tests: the page run in-process over a wizard frame with the
// English language module, a hook that records events 9 and 10, readers of shell links,
// Internet shortcuts and uninstall record values, and the stand-in firewall registered in
// the prefix.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/setupdialog.h"

namespace grouptest {

constexpr int kBack = 148;
constexpr int kNext = 149;
constexpr int kCancel = 2;

std::string Text(int id);
bool Exists(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// File names directly in folder, sorted; empty when the folder is missing.
std::vector<std::string> FolderFiles(const std::string& folder);
// The Windows search for a program or module, as the shell link target should show it.
std::string SearchedPath(const std::string& name);

// A shell link read back through IShellLinkA; Loaded is false when the file did not load.
struct LINK {
    bool Loaded = false;
    std::string Path;
    std::string Arguments;
    std::string WorkingDirectory;
    std::string IconPath;
    int IconIndex = -1;
};
LINK ReadLink(const std::string& file);
// The address of an Internet shortcut read back through IUniformResourceLocatorA;
// "<unreadable>" when it did not load.
std::string ReadUrl(const std::string& file);

struct HOOKCALL {
    int Event;
    std::string Data;   // event 9: the group folder text; event 10: the text or "<null>"
};

// The page's state as the user would see it when it is shown.
struct PAGESTATE {
    int Checked = 0;            // the selected group button, 0 when none
    bool AllUsersEnabled = false;
    bool DesktopVisible = false;
    bool DesktopChecked = false;
    int Focus = 0;              // control id of the focused control
};
PAGESTATE ReadPageState(HWND page);

// Registers the stand-in firewall under the firewall classes for the life of the object
// and puts back what was registered before; one test process at a time.
class FIREWALLSTANDIN {
public:
    FIREWALLSTANDIN();
    ~FIREWALLSTANDIN();
    FIREWALLSTANDIN(const FIREWALLSTANDIN&) = delete;
    FIREWALLSTANDIN& operator=(const FIREWALLSTANDIN&) = delete;

    bool Ready = false;
    // The stand-in's entry for the program ("1;name" when enabled), or "<none>".
    static std::string Entry(const std::string& program);

private:
    struct SAVED {
        bool Existed = false;
        std::string Server, Threading;
    };
    SAVED Before[2];
    HANDLE Lock = NULL;
    bool Owned = false;
};

class GroupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Config(const char* key, const std::string& value);
    // Runs the page procedure over a new page; when the page is shown, atShow runs inside
    // its message loop and returns the frame button to press. Without atShow the page is
    // expected to decide without being shown.
    int RunPage(const std::function<int(HWND page)>& atShow = nullptr);
    // A value of this test's uninstall record (or of the record key given); "<missing>"
    // when it is not there.
    std::string RecordValue(const std::string& name) const;
    std::string RecordValueOf(const std::string& key, const std::string& name) const;
    // Remembers a desktop shortcut file for removal at the end.
    std::string DesktopFile(const std::string& file);
    // Remembers a program group folder (below the user's programs) for removal at the end.
    std::string UserGroup(const std::string& name);

    std::string Suffix;         // this process's number, for names of its own
    std::string Root;           // the test's folder
    std::string Target;         // gInstallDir
    std::string IniKey;
    std::string GroupName;      // "StartmenuName"
    std::string Programs;       // the user's programs folder
    std::string CommonPrograms;
    std::string Desktop;
    std::vector<std::string> ExtraKeys;     // more record keys to remove at the end

private:
    std::unique_ptr<SETUPDIALOGBOX> Wizard;
    PFNNEWSETUPHOOK SavedHook = NULL;
    std::vector<std::string> DesktopFiles;
    std::vector<std::string> Groups;
};

// Events 9 and 10 of the running test, in order; when gHookMoveTo is set, event 9 changes
// the group folder to it.
extern std::vector<HOOKCALL> gHooks;
extern std::string gHookMoveTo;
// How often the page of the running test was shown.
extern int gShown;

}  // namespace grouptest
