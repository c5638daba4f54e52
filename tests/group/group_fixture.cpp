/*
 * Drives the program group page of the setup wizard against the real Start menu, desktop and
 * registry, and reads back what it left there. SetUp resets the setup globals, fills a scratch
 * product folder and builds the wizard; RunPage then shows the page, where a timer plays the user
 * by calling the test's function and posting the button it returns. Meanwhile a recording hook
 * notes two kinds of events in gHooks. TearDown deletes only what it knows of, so groups and
 * desktop files must be announced through UserGroup and DesktopFile.
 */
#include "group_fixture.h"

#include <intshcut.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "tests/support/firewall/fwstandin.h"
#include "tests/support/langmodule.h"
#include "uidriver.h"

namespace grouptest {

std::vector<HOOKCALL> gHooks;
// When not empty, RecordingHook writes this over the group folder, as a hook module that moves the
// group would.
std::string gHookMoveTo;
int gShown = 0;

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char* const kFirewallClassKeys[] = {
    "Software\\Classes\\CLSID\\{304CE942-6E39-40D8-943A-B913C40C9CD4}\\InprocServer32",
    "Software\\Classes\\CLSID\\{EC9846B3-2762-4A6B-A214-6ACB603462D2}\\InprocServer32",
};

// The tests run on the English module; failed assertions show no box.
::testing::Environment* const gGroupEnvironment =
    ::testing::AddGlobalTestEnvironment(new langmodule::ENVIRONMENT(QUENDAL_BIN_DIR));

// ShownTimer gets its data through these globals, because a timer without a window hands its
// callback nothing but an id. RunPage sets them before it starts the timer.
std::function<int(HWND)> gAtShow;
HWND gShownPage = NULL;
HWND gShownFrame = NULL;

std::string Folder(int code)
{
    STRING folder = OSYS::GetSystemPath(code);
    // The trailing backslash goes, because callers add their own before a name.
    folder.Trim('R', "\\");
    return folder.Printable();
}

std::string RegText(HKEY hive, const std::string& key, const char* name)
{
    char data[2048];
    DWORD size = sizeof(data);
    // An absent value, one of another type and one longer than the buffer all read as "<missing>".
    // A NULL name reads the default value of the key.
    if (RegGetValueA(hive, key.c_str(), name, RRF_RT_REG_SZ, NULL, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

int SETUPHOOK_CALL RecordingHook(int event, int, void*, void*, void*, void* data)
{
    HOOKCALL call = {event, ""};
    if (event == NEWSETUPHOOK_GROUPFOLDER) {
        // The type behind data depends on the event: a STRING that may be changed here, a plain
        // text for the recorded shortcuts. The folder is noted before it is replaced, so a test
        // sees what the page proposed.
        STRING* folder = static_cast<STRING*>(data);
        call.Data = folder ? folder->Printable() : "<null>";
        if (folder && !gHookMoveTo.empty()) *folder = gHookMoveTo.c_str();
    } else if (event == NEWSETUPHOOK_SHORTCUTSRECORDED) {
        call.Data = data ? static_cast<const char*>(data) : "<null>";
    } else {
        // Other events are answered with 1 too but leave no record, so tests can compare gHooks
        // exactly.
        return 1;
    }
    gHooks.push_back(call);
    return 1;
}

void CALLBACK ShownTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    // The page's set-up may pump messages before it runs for the user; the frame is shown
    // only when it does.
    if (!IsWindowVisible(gShownFrame)) return;
    // Stopped before the test's function runs, since that may pump messages and a second tick
    // would then press a button twice.
    KillTimer(NULL, id);
    gShown++;
    int button = gAtShow ? gAtShow(gShownPage) : kCancel;
    // Posted, not sent, so the click is handled by the page's own message loop after this callback
    // has returned. Without a function from the test the page is cancelled.
    PostMessageA(gShownFrame, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(gShownFrame, button));
}

void RemoveTree(const std::string& dir)
{
    if (!dir.empty() && Exists(dir)) OSYS::DeleteTree(STRING(dir.c_str()), STRING("*.*"), TRUE);
}

}  // namespace

std::string Text(int id) { return OSYS::GetStringFromResource(id).Printable(); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, NULL);
    CloseHandle(h);
    return ok && written == bytes.size();
}

std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    // The order of a folder search depends on the file system; sorted, the list can be compared
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string SearchedPath(const std::string& name)
{
    char path[MAX_PATH];
    DWORD n = SearchPathA(NULL, name.c_str(), ".dll", MAX_PATH, path, NULL);
    // A result of MAX_PATH or more is the size needed, with no path in the buffer, so it counts as
    // not found. The extension is added only to a name that has none.
    return n > 0 && n < MAX_PATH ? std::string(path) : std::string("<not found>");
}

LINK ReadLink(const std::string& file)
{
    LINK link;
    HRESULT init = CoInitialize(NULL);
    IShellLinkA* shell = NULL;
    IPersistFile* persist = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&shell)) &&
        SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void**)&persist))) {
        std::wstring wide(file.begin(), file.end());
        if (SUCCEEDED(persist->Load(wide.c_str(), STGM_READ))) {
            char text[MAX_PATH * 2] = "";
            link.Loaded = true;
            // SLGP_RAWPATH gives the path as stored, with environment variables unexpanded.
            // GetPath answers S_FALSE, a success code, when there is no path, hence the comparison
            // with S_OK.
            if (shell->GetPath(text, sizeof(text), NULL, SLGP_RAWPATH) == S_OK) link.Path = text;
            // Cleared before each call, so that a call that fails leaves an empty text and not the
            // previous field.
            text[0] = 0;
            shell->GetArguments(text, sizeof(text));
            link.Arguments = text;
            text[0] = 0;
            shell->GetWorkingDirectory(text, sizeof(text));
            link.WorkingDirectory = text;
            text[0] = 0;
            shell->GetIconLocation(text, sizeof(text), &link.IconIndex);
            link.IconPath = text;
        }
    }
    if (persist) persist->Release();
    if (shell) shell->Release();
    // Only a successful CoInitialize may be balanced, and S_FALSE, for COM already set up on this
    // thread, counts as success. The interfaces must be released before this.
    if (SUCCEEDED(init)) CoUninitialize();
    return link;
}

std::string ReadUrl(const std::string& file)
{
    std::string address = "<unreadable>";
    HRESULT init = CoInitialize(NULL);
    IUniformResourceLocatorA* locator = NULL;
    IPersistFile* persist = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_InternetShortcut, NULL, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorA,
                                   (void**)&locator)) &&
        SUCCEEDED(locator->QueryInterface(IID_IPersistFile, (void**)&persist))) {
        std::wstring wide(file.begin(), file.end());
        char* url = NULL;
        if (Exists(file) && SUCCEEDED(persist->Load(wide.c_str(), STGM_READ)) && SUCCEEDED(locator->GetURL(&url)) &&
            url) {
            address = url;
            // GetURL allocates the text and leaves it to the caller, so it is freed once copied.
            CoTaskMemFree(url);
        }
    }
    if (persist) persist->Release();
    if (locator) locator->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    return address;
}

PAGESTATE ReadPageState(HWND page)
{
    PAGESTATE state;
    for (int id : {IDC_GROUP_USER, IDC_GROUP_ALL_USERS, IDC_GROUP_NONE})
        if (SendDlgItemMessageA(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED) state.Checked = id;
    state.AllUsersEnabled = IsWindowEnabled(GetDlgItem(page, IDC_GROUP_ALL_USERS)) != FALSE;
    HWND box = GetDlgItem(page, IDC_GROUP_DESKTOP_ICON);
    // The style bit is read because IsWindowVisible would also say no for a shown box whose parent
    // is hidden.
    state.DesktopVisible = (GetWindowLongA(box, GWL_STYLE) & WS_VISIBLE) != 0;
    state.DesktopChecked = SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The frame may be shown behind other tests' windows; activated, it must focus the choice.
    SetActiveWindow(GetAncestor(page, GA_ROOT));
    HWND focus = GetFocus();
    state.Focus = focus ? GetDlgCtrlID(focus) : 0;
    return state;
}

FIREWALLSTANDIN::FIREWALLSTANDIN()
{
    // The firewall tests of the services use the same list; one process at a time.
    Lock = CreateMutexA(NULL, FALSE, "QuendalTestsFirewallStandin");
    DWORD rc = Lock ? WaitForSingleObject(Lock, 120000) : WAIT_FAILED;
    // An abandoned mutex, left by a process that ended while holding it, still passes to the
    // waiting one, so both results mean ownership.
    Owned = rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
    std::string dll = uidriver::WindowsPath(QUENDAL_FIREWALL_STANDIN);
    int written = 0;
    for (int i = 0; i < 2; ++i) {
        SAVED& saved = Before[i];
        // The present registration is read before it is overwritten; the destructor puts it back
        // from here.
        saved.Server = RegText(HKEY_LOCAL_MACHINE, kFirewallClassKeys[i], NULL);
        saved.Threading = RegText(HKEY_LOCAL_MACHINE, kFirewallClassKeys[i], "ThreadingModel");
        saved.Existed = saved.Server != "<missing>";
        HKEY key;
        if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kFirewallClassKeys[i], &key) == ERROR_SUCCESS) {
            written += RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)dll.c_str(), (DWORD)dll.size() + 1) ==
                       ERROR_SUCCESS;
            RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)"Both", 5);
            RegCloseKey(key);
        }
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTests\\Firewall");
    Ready = Owned && !dll.empty() && written == 2;
}

FIREWALLSTANDIN::~FIREWALLSTANDIN()
{
    for (int i = 0; i < 2; ++i) {
        const SAVED& saved = Before[i];
        if (!saved.Existed) {
            // A class that had no server before gets its key removed instead of an empty value
            // written.
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kFirewallClassKeys[i]);
            continue;
        }
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFirewallClassKeys[i], 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
            RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)saved.Server.c_str(), (DWORD)saved.Server.size() + 1);
            if (saved.Threading != "<missing>")
                RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)saved.Threading.c_str(),
                               (DWORD)saved.Threading.size() + 1);
            RegCloseKey(key);
        }
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTests\\Firewall");
    // RegDeleteKey refuses a key that has subkeys, so the shared parent goes only when nothing
    // else is stored below it.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuendalTests");
    if (Owned) ReleaseMutex(Lock);
    if (Lock) CloseHandle(Lock);
}

std::string FIREWALLSTANDIN::Entry(const std::string& program)
{
    std::wstring name(program.begin(), program.end());
    wchar_t data[1024];
    DWORD size = sizeof(data);
    // The L"" in front makes the joined literal wide, as the W function needs.
    if (RegGetValueW(HKEY_CURRENT_USER, L"" FWSTANDIN_LISTKEY, name.c_str(), RRF_RT_REG_SZ, NULL, data, &size) !=
        ERROR_SUCCESS)
        return "<none>";
    char text[1024];
    WideCharToMultiByte(1252, 0, data, -1, text, sizeof(text), NULL, NULL);
    return text;
}

void GroupTest::SetUp()
{
    gSetupConfig = HASH();
    gInstallType = "0";
    gProgramGroupDir = STRING();
    gCommonGroup = STRING();
    gCeAppMgrPath = STRING();
    gHooks.clear();
    gHookMoveTo.clear();
    gShown = 0;
    // Kept so that TearDown can put back the hook that was installed before the test.
    SavedHook = fpNewSetupHook;
    fpNewSetupHook = RecordingHook;

    // The process id goes into the folder, group and registry names, so test processes running
    // side by side do not touch each other's.
    Suffix = std::to_string(GetCurrentProcessId());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    Root = std::string(temp) + "qgroup_" + Suffix;
    Target = Root + "\\Vex Program";
    CreateDirectoryA(Root.c_str(), NULL);
    CreateDirectoryA(Target.c_str(), NULL);
    for (const char* file : {"vex.exe", "manual.pdf", "setup.exe", "vex.ico"})
        ASSERT_TRUE(WriteFileBytes(Target + "\\" + file, file));
    gInstallDir = Target.c_str();

    IniKey = "QuendalGroupTest" + Suffix;
    GroupName = "Quendal Group " + Suffix;
    Config("IniKey", IniKey);
    Config("StartmenuName", GroupName);
    Config("AppName", "Vex");
    Programs = Folder(0);
    CommonPrograms = Folder(10);
    Desktop = Folder(8);
    ASSERT_TRUE(Exists(Programs)) << Programs;
    ASSERT_TRUE(Exists(Desktop)) << Desktop;
    // Only announces the default group for TearDown; the folder itself is left for the page to
    // create.
    UserGroup(GroupName);

    Wizard = std::make_unique<SETUPDIALOGBOX>(STRING(Text(IDS_SETUP_TITLE).c_str()),
                                              STRING(Text(IDS_CANCEL_INSTALL_QUESTION).c_str()), 0, -1);
    ASSERT_TRUE(Wizard->IsValid());
}

void GroupTest::TearDown()
{
    Wizard.reset();
    fpNewSetupHook = SavedHook;
    for (const std::string& file : DesktopFiles) DeleteFileA(file.c_str());
    for (const std::string& group : Groups) {
        // A group may have been created for the user or for all users, so it is looked for in both
        // places. RemoveTree ignores the one that does not exist.
        RemoveTree(Programs + "\\" + group);
        if (!CommonPrograms.empty() && CommonPrograms != "<NULL>") RemoveTree(CommonPrograms + "\\" + group);
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kUninstallKey + IniKey).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kUninstallKey + IniKey).c_str());
    for (const std::string& key : ExtraKeys) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kUninstallKey + key).c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kUninstallKey + key).c_str());
    }
    RemoveTree(Root);
    gSetupConfig = HASH();
}

void GroupTest::Config(const char* key, const std::string& value) { gSetupConfig[key] = value.c_str(); }

int GroupTest::RunPage(const std::function<int(HWND page)>& atShow)
{
    Wizard->CreatePage(IDD_PAGE_PROGRAM_GROUP, NULL, STRING(Text(IDS_GROUP_TITLE).c_str()),
                       STRING(Text(IDS_GROUP_SUBTITLE).c_str()));
    EXPECT_TRUE(Wizard->pSubDlg && Wizard->pSubDlg->IsValid());
    gShownPage = Wizard->pSubDlg->Hwnd();
    gShownFrame = Wizard->Hwnd();
    // Hidden first, because ShownTimer takes a visible frame as the sign that the page is running.
    ShowWindow(gShownFrame, SW_HIDE);
    gAtShow = atShow;
    UINT_PTR timer = SetTimer(NULL, 0, 10, ShownTimer);
    int result = SETUP::ProgramGroupPage(Wizard.get(), Wizard->pSubDlg);
    // A page that returns without being shown leaves the timer running. Killing it does not remove
    // ticks already queued, so these are drained below; one of them could otherwise act on the
    // next page.
    KillTimer(NULL, timer);
    MSG msg;
    while (PeekMessageA(&msg, NULL, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    Wizard->DestroyPage();
    gAtShow = nullptr;
    return result;
}

std::string GroupTest::RecordValue(const std::string& name) const { return RecordValueOf(IniKey, name); }

std::string GroupTest::RecordValueOf(const std::string& key, const std::string& name) const
{
    return RegText(HKEY_LOCAL_MACHINE, kUninstallKey + key, name.c_str());
}

std::string GroupTest::DesktopFile(const std::string& file)
{
    std::string path = Desktop + "\\" + file;
    // Noted before the file exists, so it is deleted even when the test fails halfway.
    DesktopFiles.push_back(path);
    return path;
}

std::string GroupTest::UserGroup(const std::string& name)
{
    Groups.push_back(name);
    return Programs + "\\" + name;
}
}  // namespace grouptest
