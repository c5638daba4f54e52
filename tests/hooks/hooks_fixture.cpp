/*
 * Gives each hook test a known starting state and plays the user from a second thread. HOOKTEST
 * empties the work folder, registry keys and profile folders before and after a test and resets
 * the globals before it. BOXWATCH polls for message boxes and answers them, while WIZARDSCRIPT
 * runs a script against the wizard, whose page loop stays on the calling thread. Script steps
 * collect their failures as text, which the test reads once Run has joined the thread. The file
 * and registry helpers report missing things as values, so tests can compare them directly.
 */
#include "hooks_fixture.h"

#include <shlwapi.h>

#include "base/hash.h"
#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/msgbox.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "setup/install.h"
#include "setup/setupglobals.h"
#include "tests/support/langmodule.h"
#include "uidriver.h"

namespace hookstest {

const char kSettings[] = "Software\\Quendal";
const char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kRexx[] = "Software\\Vidorezovu Vudaravedavu\\REXX\\ExecOptions";

namespace {

// The tests run on the English module; failed assertions are logged, never shown.
::testing::Environment* const gHookEnvironment =
    ::testing::AddGlobalTestEnvironment(new langmodule::ENVIRONMENT(QUENDAL_BIN_DIR));

// Everything the hooks may leave in the registry of the test prefix.
void CleanRegistry()
{
    for (const char* key : {"VEX4", "VEX5", "VEX6"}) DeleteKey(HKEY_CURRENT_USER, std::string(kSettings) + "\\" + key);
    DeleteKey(HKEY_CURRENT_USER, "Software\\Vexterm");
    DeleteKey(HKEY_CURRENT_USER, "Software\\Vidorezovu Vudaravedavu");
    // Only the product's own subkeys are deleted, since the Uninstall key also lists other
    // programs.
    for (const char* key : {"VEX", "VEX4", "VEX5", "VEX6"}) DeleteKey(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "\\" + key);
}

// The data folders in the profile that the data-folder types make.
void CleanProfileFolders()
{
    for (const char* folder : {"%USERPROFILE%\\VEX6 Files", "%USERPROFILE%\\VEX6 Dateien", "%USERPROFILE%\\VEX Files",
                               "%APPDATA%\\VEX6", "%APPDATA%\\VEX", "%ALLUSERPROFILE%\\VEX6"}) {
        FILENAME dir(folder);
        if (dir.IsDirectory()) DeleteTree(dir.Text());
    }
}

// Returns the first message box that is not in skip. An answered box can stay on screen for a
// moment, and without the list it would be recorded and answered twice.
HWND FindMessageBox(const std::vector<HWND>& skip)
{
    for (HWND window : uidriver::ProcessWindows(GetCurrentProcessId())) {
        if (!uidriver::IsMessageBox(window)) continue;
        bool old = false;
        for (HWND s : skip) old = old || s == window;
        if (!old) return window;
    }
    return NULL;
}

}  // namespace

std::string Text(int id) { return OSYS::GetStringFromResource(id).Printable(); }

std::string BoxText(const std::string& text) { return Str(ReflowMessageText(STRING(text.c_str()), -1, FALSE)); }

// A null STRING gets its own text so that a comparison can tell it from an empty one.
std::string Str(const STRING& text) { return text.IsNull() ? "<null>" : std::string(text.Text(), text.Length()); }

// Missing parent folders are created first, and the content is written byte for byte without
// newline translation. The assertion leaves only this function: the test is marked as failed, but
// its caller continues.
void WriteFile(const std::string& path, const std::string& content)
{
    size_t slash = path.find_last_of('\\');
    if (slash != std::string::npos) MakeDir(path.substr(0, slash));
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

std::string ReadFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string content;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) content.append(block, n);
    fclose(f);
    return content;
}

// True for a folder as well as for a file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDir(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so testing the directory bit alone would report a
    // missing path as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeDir(const std::string& path)
{
    // The search starts at position 3 to step over "C:\". For "C:\a\b\c" the loop creates "C:\a"
    // and "C:\a\b", and the call after it creates the full path. Folders that exist already just
    // make their call fail, which is ignored.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), NULL);
    CreateDirectoryA(path.c_str(), NULL);
}

void DeleteTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Following these two entries would recurse into the same folder or climb out of the
            // tree.
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(child);
            else {
                // DeleteFile refuses read-only files, so the attribute is cleared first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    // Works only on an empty folder, hence children first and the search handle closed before. For
    // a path that does not exist the search finds nothing and this call fails quietly, so callers
    // need no check.
    RemoveDirectoryA(path.c_str());
}

void SetText(HKEY hive, const std::string& key, const char* value, const std::string& text)
{
    HKEY h = NULL;
    ASSERT_EQ(RegCreateKeyExA(hive, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h, NULL), ERROR_SUCCESS) << key;
    // The size of a REG_SZ value includes the terminating zero.
    RegSetValueExA(h, value, 0, REG_SZ, (const BYTE*)text.c_str(), (DWORD)text.size() + 1);
    RegCloseKey(h);
}

void SetNumber(HKEY hive, const std::string& key, const char* value, DWORD number)
{
    HKEY h = NULL;
    ASSERT_EQ(RegCreateKeyExA(hive, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h, NULL), ERROR_SUCCESS) << key;
    RegSetValueExA(h, value, 0, REG_DWORD, (const BYTE*)&number, sizeof number);
    RegCloseKey(h);
}

std::string GetText(HKEY hive, const std::string& key, const char* value)
{
    char data[2048] = {};
    // One byte is held back so that the zeroed buffer stays terminated whatever the value holds. A
    // text longer than 2047 bytes makes the query fail and reads as "<missing>", as does a value
    // of a type other than REG_SZ.
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    HKEY h = NULL;
    if (RegOpenKeyExA(hive, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<missing>";
    LONG rc = RegQueryValueExA(h, value, NULL, &type, (BYTE*)data, &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return "<missing>";
    // A stored string may or may not include its terminating zero; strnlen gives the same text for
    // both.
    return std::string(data, strnlen(data, size));
}

long long GetNumber(HKEY hive, const std::string& key, const char* value)
{
    DWORD data = 0;
    DWORD size = sizeof data;
    DWORD type = 0;
    HKEY h = NULL;
    if (RegOpenKeyExA(hive, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return -1;
    LONG rc = RegQueryValueExA(h, value, NULL, &type, (BYTE*)&data, &size);
    RegCloseKey(h);
    // The wider result type keeps the error value apart from real data: a stored 0xFFFFFFFF comes
    // back as 4294967295, not as -1.
    return rc == ERROR_SUCCESS && type == REG_DWORD ? (long long)data : -1;
}

bool KeyExists(HKEY hive, const std::string& key)
{
    HKEY h = NULL;
    if (RegOpenKeyExA(hive, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// Removes the subkeys too. The result is dropped because a key that does not exist is already what
// callers want.
void DeleteKey(HKEY hive, const std::string& key) { SHDeleteKeyA(hive, key.c_str()); }

std::string ShellFolder(int code)
{
    std::string folder = Str(OSYS::GetSystemPath(code));
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

BOXWATCH::BOXWATCH(std::vector<int> answers) : Answers(std::move(answers)), Stop(false)
{
    // Started in the body, when all members that Watch uses have been initialized.
    Thread = std::thread(&BOXWATCH::Watch, this);
}

BOXWATCH::~BOXWATCH()
{
    // The flag is read between boxes only, so joining may take until the current box is gone. The
    // join is required: destroying a std::thread that is still joinable ends the program.
    Stop = true;
    Thread.join();
}

std::vector<BOXSEEN> BOXWATCH::Seen()
{
    // Returns a copy under the lock, since the watcher may still be adding entries.
    std::lock_guard<std::mutex> guard(Lock);
    return Boxes;
}

void BOXWATCH::Watch()
{
    std::vector<HWND> answered;
    size_t next = 0;
    while (!Stop) {
        HWND box = FindMessageBox(answered);
        if (!box) {
            Sleep(10);
            continue;
        }
        BOXSEEN seen;
        seen.Title = uidriver::MessageBoxTitle(box);
        seen.Text = uidriver::MessageBoxText(box);
        seen.Owner = GetWindow(box, GW_OWNER);
        {
            // Recorded before the box is answered, so once the code that showed the box continues,
            // its entry is already in Seen().
            std::lock_guard<std::mutex> guard(Lock);
            Boxes.push_back(seen);
        }
        // With the answers {IDYES}, the first box gets IDYES and each later one IDNO.
        int answer = next < Answers.size() ? Answers[next] : IDNO;
        next++;
        uidriver::AnswerMessageBox(box, answer);
        answered.push_back(box);
        // Holds back the next search until this box has closed or been hidden, for at most kWait.
        uidriver::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait);
    }
}

WIZARDSCRIPT::WIZARDSCRIPT(SETUPDIALOGBOX& wizard, std::function<void(WIZARDSCRIPT&)> script)
    : Wizard(wizard), Frame(wizard.Hwnd()), Script(std::move(script)), Finished(false)
{
}

int WIZARDSCRIPT::Run(SETUPSTEP* table, int finish)
{
    // Cleared before the thread starts, because Play reads it. This also lets one object run more
    // than once.
    Finished = false;
    // The script has to start first, as Wizard.Run returns only when the wizard ends. Its early
    // steps rely on Page() to wait for the window.
    std::thread player(&WIZARDSCRIPT::Play, this);
    int result = Wizard.Run(table, finish);
    Finished = true;
    // After the join Titles and Failures are complete and no other thread touches them, which is
    // why they need no lock.
    player.join();
    return result;
}

void WIZARDSCRIPT::Fail(const std::string& why) { Failures.push_back(why); }

void WIZARDSCRIPT::Play()
{
    Script(*this);
    // The script may end a little before the wizard does, so the wizard gets kWait to finish
    // before it counts as stuck.
    if (uidriver::WaitFor([&] { return Finished.load(); }, kWait)) return;
    Fail("the wizard was still running after the script");
    // Cancel ends any page loop and any modal box; No to the cancel question quits.
    for (int attempt = 0; attempt < 50 && !Finished; attempt++) {
        for (HWND window : uidriver::ProcessWindows(GetCurrentProcessId())) {
            if (uidriver::IsMessageBox(window))
                uidriver::AnswerMessageBox(window, IDNO);
            else
                PostMessageA(window, WMU_ENDMODAL, 0, 0);
        }
        uidriver::WaitFor([&] { return Finished.load(); }, 200);
    }
}

HWND WIZARDSCRIPT::Page(int titleid)
{
    std::string title = Text(titleid);
    // The title alone is not enough: the frame must also be visible and hold a page, or the later
    // steps would have no controls to work on.
    bool ok = uidriver::WaitFor([&] {
        return uidriver::WizardTitle(Frame) == title && IsWindowVisible(Frame) && uidriver::CurrentPage(Frame);
    }, kWait);
    // A sent message is handled once the page's own loop runs, after the page procedure
    // has prepared its controls.
    DWORD_PTR ignored = 0;
    ok = ok && SendMessageTimeoutA(Frame, WM_NULL, 0, 0, SMTO_NORMAL, kWait, &ignored);
    // The steps that work on page controls use this handle, so a script calls Page() before them
    // and again after each change of page. After a timeout it is NULL.
    Current = ok ? uidriver::CurrentPage(Frame) : NULL;
    if (!ok)
        Fail("no page titled " + title + " (showing " + uidriver::WizardTitle(Frame) + ")");
    else
        Titles.push_back(title);
    return Current;
}

void WIZARDSCRIPT::Radio(int id)
{
    if (!uidriver::SelectRadio(Current, id)) Fail("radio button " + std::to_string(id) + " not chosen");
}

void WIZARDSCRIPT::Select(int id, int index)
{
    DWORD_PTR result = 0;
    HWND list = GetDlgItem(Current, id);
    // CB_SETCURSEL returns the index it selected, or -1 for an index out of range, so comparing
    // the result catches a bad entry. The message raises no CBN_SELCHANGE, so the page is not
    // notified of the choice.
    if (!list || !SendMessageTimeoutA(list, CB_SETCURSEL, (WPARAM)index, 0, SMTO_NORMAL, kWait, &result) ||
        (int)result != index)
        Fail("list " + std::to_string(id) + " entry " + std::to_string(index) + " not selected");
}

void WIZARDSCRIPT::Edit(int id, const std::string& text)
{
    if (!uidriver::SetItemText(Current, id, text)) Fail("edit " + std::to_string(id) + " not set");
}

void WIZARDSCRIPT::Click(int id)
{
    // The buttons belong to the frame, not to the page, so this works without a current page.
    if (!uidriver::Click(Frame, id)) Fail("no button " + std::to_string(id));
}

std::string WIZARDSCRIPT::ItemText(int id) { return uidriver::ItemText(Current, id); }

bool WIZARDSCRIPT::Enabled(int id) { return uidriver::IsItemEnabled(Current, id); }

bool WIZARDSCRIPT::Checked(int id) { return uidriver::CheckState(Current, id) == BST_CHECKED; }

std::string Describe(const std::vector<std::string>& failures)
{
    std::string text;
    // One failure per line; an empty list gives an empty string.
    for (const std::string& failure : failures) text += failure + "\n";
    return text;
}

int ShowPage(SETUPDIALOGBOX* wizard, DATADIALOG* page) { return wizard->RunPage(); }

void BuildHookTable(HOOKFUNCTION hook, SETUPSTEP* table)
{
    SETUP::BuildInstallSteps(table, STEPMAX);
    // Must run before the hook is called: pages that the hook enters afterwards keep their own
    // procedures. Entries with step id 0 are left alone.
    for (int i = 0; i < STEPMAX; i++)
        if (table[i].idstep) table[i].pfnPage = ShowPage;
    // The hook edits the table in place, so the caller's array must have room for STEPMAX entries.
    hook(NEWSETUPHOOK_STEPTABLE, 0, NULL, NULL, NULL, table);
}

PAGEHOST::PAGEHOST(int dialog)
    : Wizard(STRING(Text(IDS_SETUP_TITLE).c_str()), STRING(Text(IDS_CANCEL_INSTALL_QUESTION).c_str()), 0, -1)
{
    if (dialog) Wizard.CreatePage(dialog, NULL, STRING(""), STRING(""));
}

// Runs before the Wizard member is destroyed, so the page goes before its frame.
PAGEHOST::~PAGEHOST() { Wizard.DestroyPage(); }

void HOOKTEST::SetUp()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test programs running side by side apart. Tests of one process share
    // the name, so the folder is deleted first in case an earlier run left it behind.
    Root = std::string(temp) + "quendal_hooks_" + std::to_string(GetCurrentProcessId());
    DeleteTree(Root);
    MakeDir(Root);
    // Saved before the switch to Root, for TearDown to return to.
    GetCurrentDirectoryA(MAX_PATH, SavedDir);
    ASSERT_TRUE(SetCurrentDirectoryA(Root.c_str()));
    InstallDir = Path("Vex6");
    MakeDir(InstallDir);

    // Cleaning happens here as well as in TearDown, because a run that was aborted never reached
    // its TearDown.
    CleanRegistry();
    CleanProfileFolders();
    // Hook state and setup globals outlive a single test, so each one is set again here; otherwise
    // results would depend on the order of the tests.
    gVexHook5.Reset();
    gVexHook6.Reset();
    gVexLegacyHook.Reset();
    gSetupConfig = HASH();
    gInstallDir = STRING(InstallDir.c_str());
    gInstallType = "0";
    gCommonGroup = "0";
    gProgramGroupDir = "";
}

void HOOKTEST::TearDown()
{
    // Root is the current directory, and Windows does not remove a folder that a process is using
    // as such. It has to be left before DeleteTree.
    SetCurrentDirectoryA(SavedDir);
    DeleteTree(Root);
    CleanRegistry();
    CleanProfileFolders();
}

void HOOKTEST::Config(const std::string& text) { gSetupConfig = HASH(text.c_str()); }

void HOOKTEST::Key(const char* name, const std::string& value) { gSetupConfig[name] = STRING(value.c_str()); }

// Gives "<missing>" when the file was not written, so a test can check for that as well.
std::string HOOKTEST::AdminIni() const { return ReadFile(InstallDir + "\\admin.ini"); }

}  // namespace hookstest
