// Helpers of the product hook tests: a fresh folder, setup.cfg and registry per test, files
// and registry values to prepare and read back, a watcher that answers message boxes, and a
// script that works the real wizard from a second thread as a person would.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "setup/hooks/vexhook.h"
#include "setup/setupdialog.h"

namespace hookstest {

// Every wait of the helpers is bounded by this.
constexpr DWORD kWait = 10000;

// The registry places the hooks read and write.
extern const char kSettings[];     // HKEY_CURRENT_USER
extern const char kUninstall[];    // HKEY_LOCAL_MACHINE
extern const char kRexx[];         // HKEY_CURRENT_USER, with its sub-key

// A text of the language module in use (English).
std::string Text(int id);
std::string Str(const STRING& text);
// The text as a message box shows it.
std::string BoxText(const std::string& text);

// Files: a missing file reads as "<missing>".
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
bool IsDir(const std::string& path);
// Creates the folder and every missing parent.
void MakeDir(const std::string& path);
void DeleteTree(const std::string& path);

// Registry: a missing value reads as "<missing>", a missing number as -1.
void SetText(HKEY hive, const std::string& key, const char* value, const std::string& text);
std::string GetText(HKEY hive, const std::string& key, const char* value);
long long GetNumber(HKEY hive, const std::string& key, const char* value);
void SetNumber(HKEY hive, const std::string& key, const char* value, DWORD number);
bool KeyExists(HKEY hive, const std::string& key);
void DeleteKey(HKEY hive, const std::string& key);

// A shell folder of the prefix without its trailing "\" (codes of OSYS::GetSystemPath).
std::string ShellFolder(int code);

struct BOXSEEN {
    std::string Title;
    std::string Text;
    HWND Owner = NULL;
};

// Answers every message box of this process from a second thread: with the given answers
// in order, then with IDNO, and records what each box said.
class BOXWATCH {
public:
    explicit BOXWATCH(std::vector<int> answers = {});
    ~BOXWATCH();
    BOXWATCH(const BOXWATCH&) = delete;
    BOXWATCH& operator=(const BOXWATCH&) = delete;

    std::vector<BOXSEEN> Seen();

private:
    void Watch();

    std::vector<int> Answers;
    std::vector<BOXSEEN> Boxes;
    std::mutex Lock;
    std::atomic<bool> Stop;
    std::thread Thread;
};

// Works a wizard from a second thread while the wizard runs on the calling thread. The
// script calls the methods below; when it fails or ends before the wizard does, the wizard
// is cancelled so that a fault fails the test instead of hanging it.
class WIZARDSCRIPT {
public:
    WIZARDSCRIPT(SETUPDIALOGBOX& wizard, std::function<void(WIZARDSCRIPT&)> script);
    WIZARDSCRIPT(const WIZARDSCRIPT&) = delete;
    WIZARDSCRIPT& operator=(const WIZARDSCRIPT&) = delete;

    // Runs the wizard over table; the wizard's result.
    int Run(SETUPSTEP* table, int finish);

    // On the script's thread: waits until the page titled by text titleid handles messages
    // and returns it (NULL on timeout, recorded as a failure).
    HWND Page(int titleid);
    void Radio(int id);
    // Selects entry index of a list or combo box of the page.
    void Select(int id, int index);
    void Edit(int id, const std::string& text);
    // Presses a button of the frame (Back 148, Next 149, Cancel 2).
    void Click(int id);
    std::string ItemText(int id);
    bool Enabled(int id);
    bool Checked(int id);

    std::vector<std::string> Titles;     // the titles of the pages Page() found
    std::vector<std::string> Failures;

private:
    void Play();
    void Fail(const std::string& why);

    SETUPDIALOGBOX& Wizard;
    HWND Frame;
    HWND Current = NULL;
    std::function<void(WIZARDSCRIPT&)> Script;
    std::atomic<bool> Finished;
};

std::string Describe(const std::vector<std::string>& failures);

typedef int(SETUPHOOK_CALL* HOOKFUNCTION)(int, int, void*, void*, void*, void*);

// A page procedure that only shows its page.
int ShowPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
// The installation's step table after the hook's event 0, every page but the hook's own
// replaced by ShowPage.
void BuildHookTable(HOOKFUNCTION hook, SETUPSTEP* table);

// A hidden wizard frame holding one page of the language module, for calling page
// procedures and page events directly.
class PAGEHOST {
public:
    // dialog 0: the frame alone.
    explicit PAGEHOST(int dialog = 0);
    ~PAGEHOST();
    PAGEHOST(const PAGEHOST&) = delete;
    PAGEHOST& operator=(const PAGEHOST&) = delete;

    HWND Frame() { return Wizard.Hwnd(); }
    HWND Page() { return Wizard.pSubDlg ? Wizard.pSubDlg->Hwnd() : NULL; }
    DATADIALOG* Dialog() { return Wizard.pSubDlg; }

    SETUPDIALOGBOX Wizard;
};

// A fresh folder as current directory, empty setup.cfg table, fresh hook state and registry
// for every test; gInstallDir is Root + "\\Vex6", created, for a new installation.
class HOOKTEST : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces gSetupConfig by the key=value text.
    void Config(const std::string& text);
    // Sets one key of gSetupConfig to value as it stands.
    void Key(const char* name, const std::string& value);
    std::string Path(const std::string& relative) const { return Root + "\\" + relative; }
    std::string AdminIni() const;

    std::string Root;
    std::string InstallDir;

private:
    char SavedDir[MAX_PATH] = "";
};

}  // namespace hookstest
