/*
 * Runs a setup copy step against dummy windows, folders and registry keys, and records what it
 * does. SetUp builds a fresh folder tree, points the setup globals and hook pointers at it and
 * creates the windows; a test then adds configuration and calls RunCopy, which starts the copy on
 * a second thread while the test's own thread pumps messages and answers message boxes. Window
 * messages end up in COPYWINDOWS, hook calls in gHookCalls and box texts in Boxes, while the file
 * and registry readers show what is left on disk. TearDown undoes the shared state, also after a
 * SetUp that stopped halfway.
 */
#include "copy_fixture.h"

#include <commctrl.h>
#include <zip.h>

#include <algorithm>
#include <mutex>

#include "base/osys_win32.h"
#include "resources/dialogids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "setup/actualcopy.h"
#include "setup/outcome.h"
#include "setup/setupdialog.h"
#include "setup/setupglobals.h"
#include "uidriver.h"

namespace copytest {

std::vector<std::string> gHookCalls;

namespace {

// The recorders can run on the copy thread, so appends are serialised. SetUp clears the list
// without the lock, which relies on no worker running then.
std::mutex gHookLock;
// Set only while the test's COPYWINDOWS exists; when it is null, NewSetupHookRecorder writes "?"
// for both windows.
COPYWINDOWS* gHookWindows = nullptr;

void RecordHook(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gHookLock);
    gHookCalls.push_back(line);
}

BOOL SETUPHOOK_CALL SetupHookRecorder(int event, const char* text)
{
    RecordHook("setup " + std::to_string(event) + " " + (text ? text : "null"));
    return TRUE;
}

// Handle values differ from run to run, so they are compared with the test's windows and written
// as words that a test can match. Event 7 with value 0, both right windows, no third text and data
// 0 gives "new 7 0 wizard progress null 0".
int SETUPHOOK_CALL NewSetupHookRecorder(int event, int value, void* text1, void* text2, void* text3,
                                        void* data)
{
    bool wizard = gHookWindows && text1 == gHookWindows->Wizard;
    bool progress = gHookWindows && text2 == gHookWindows->Progress;
    RecordHook("new " + std::to_string(event) + " " + std::to_string(value) + " " +
               (wizard ? "wizard" : "?") + " " + (progress ? "progress" : "?") + " " +
               (text3 ? "?" : "null") + " " + std::to_string((int)(INT_PTR)data));
    return 1;
}

// Wide, so that entries named outside the code page go too.
void RemoveTreeW(const std::wstring& dir)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following these two entries would recurse into the same folder again or climb into
            // its parent.
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = dir + L"\\" + name;
            // A read-only attribute would make the delete below fail.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeW(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &found));
        // The search handle has to be closed first, as an open one keeps the folder from being
        // removed.
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

// Widens byte by byte, so dir must be plain ASCII.
void RemoveTree(const std::string& dir)
{
    RemoveTreeW(std::wstring(dir.begin(), dir.end()));
}

const char kProbeClass[] = "QuendalCopyProbe";

HWND MakeChild(const char* cls, HWND parent, int id, DWORD style, const char* text = "")
{
    // For a child window the menu argument carries the control id, which is what GetDlgItem looks
    // up later.
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, parent,
                           (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
}

}  // namespace

std::string Text(int id)
{
    return OSYS::GetStringFromResource(id).Printable();
}

// A failed item makes the result false but does not stop the loop, so the archive still gets
// closed.
bool MakeZip(const std::string& path, const std::vector<ZIPITEM>& items)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    bool ok = true;
    for (const ZIPITEM& item : items) {
        zip_int64_t index;
        if (!item.Name.empty() && item.Name.back() == '/') {
            index = zip_dir_add(archive, item.Name.c_str(), 0);
        } else {
            // The last argument 0 leaves the buffer with the caller. libzip reads it only in
            // zip_close, so items must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, item.Data.data(), item.Data.size(), 0);
            index = source ? zip_file_add(archive, item.Name.c_str(), source, 0) : -1;
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            if (index < 0 && source)
                zip_source_free(source);
        }
        ok = ok && index >= 0;
    }
    // zip_close comes first in the condition so that it runs even when ok is already false.
    return zip_close(archive) == 0 && ok;
}

// Recurses and puts the folder's name before each inner name: a folder sub holding a.txt yields
// "sub" and "sub\a.txt". A missing folder gives the same empty list as an empty one.
std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        names.push_back(name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            for (const std::string& inner : Listing(dir + "\\" + name))
                names.push_back(name + "\\" + inner);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Squash(const std::string& text)
{
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        // Drops a blank at the start or after another blank. In " a\r\n b " the first blank goes,
        // \r becomes a space, \n and the next blank go, and the loop below trims the end, leaving
        // "a b".
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    // Sharing write access lets a file be read while another process still has it open for
    // writing. Any failure to open, not just absence, gives "<missing>".
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the file.
    while (ReadFile(file, buffer, sizeof(buffer), &got, NULL) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    BOOL ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &put, NULL);
    CloseHandle(file);
    return ok && put == bytes.size();
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would also match a
    // missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Values of other types are listed too, as a marker instead of their data: a REG_DWORD, type 4,
// appears as "<type 4>".
std::map<std::string, std::string> RegValues(HKEY hive, const std::string& path)
{
    std::map<std::string, std::string> values;
    HKEY key;
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; i++) {
        char name[512];
        BYTE data[8192];
        // RegEnumValueA overwrites both sizes with the lengths it found, so they are set back to
        // the full buffer sizes on each pass.
        DWORD namesize = sizeof(name), datasize = sizeof(data), type = 0;
        if (RegEnumValueA(key, i, name, &namesize, NULL, &type, data, &datasize) != ERROR_SUCCESS)
            break;
        std::string text(reinterpret_cast<char*>(data), datasize);
        // The stored size normally counts the terminating zero: "ab" arrives as 3 bytes and is cut
        // back to 2.
        while (!text.empty() && text.back() == 0)
            text.pop_back();
        values[name] = type == REG_SZ ? text : "<type " + std::to_string(type) + ">";
    }
    RegCloseKey(key);
    return values;
}

bool RegKeyExists(HKEY hive, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string RegDefault(HKEY hive, const std::string& path)
{
    if (!RegKeyExists(hive, path))
        return "<missing>";
    std::map<std::string, std::string> values = RegValues(hive, path);
    auto it = values.find("");
    return it == values.end() ? "<missing>" : it->second;
}

// ---- Test windows ----------------------------------------------------------------------------

COPYWINDOWS::COPYWINDOWS() : Wizard(NULL), Page(NULL), Progress(NULL), NextPressed(0)
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = Proc;
    cls.hInstance = GetModuleHandleA(NULL);
    cls.lpszClassName = kProbeClass;
    // Fails for each later instance in the process because the class already exists; the first
    // registration keeps serving, so the result is ignored.
    RegisterClassA(&cls);

    Wizard = CreateWindowExA(0, kProbeClass, "wizard", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, NULL,
                             NULL, GetModuleHandleA(NULL), NULL);
    // Messages sent during creation arrive before this pointer is set; Proc then sees a null self
    // and passes them to DefWindowProcA.
    SetWindowLongPtrA(Wizard, GWLP_USERDATA, (LONG_PTR)this);
    for (int id : {IDC_WIZARD_BACK, IDC_WIZARD_NEXT, IDC_WIZARD_CANCEL})
        MakeChild("BUTTON", Wizard, id, WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, "button");
    Page = MakeChild(kProbeClass, Wizard, 0, 0);
    SetWindowLongPtrA(Page, GWLP_USERDATA, (LONG_PTR)this);
    MakeChild("STATIC", Page, IDC_COPY_STATUS, 0, "initial");
    Progress = MakeChild(kProbeClass, Page, IDC_COPY_PROGRESS, 0);
    SetWindowLongPtrA(Progress, GWLP_USERDATA, (LONG_PTR)this);
}

COPYWINDOWS::~COPYWINDOWS()
{
    // Takes the child windows along. It must run on the thread that created the frame, and Proc
    // may still use this object meanwhile, as its members outlive the destructor's body.
    DestroyWindow(Wizard);
}

bool COPYWINDOWS::IsDefault(int id) const
{
    // The button type is a number in the low bits, not a set of flags: BS_AUTOCHECKBOX is 3 and
    // shares a bit with BS_DEFPUSHBUTTON, 1, so the whole field is compared.
    return (GetWindowLongA(Button(id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

std::string COPYWINDOWS::Status() const
{
    char text[1024] = {};
    GetDlgItemTextA(Page, IDC_COPY_STATUS, text, sizeof(text));
    return text;
}

// Serves the frame, the page and the progress bar, told apart by handle. Windows runs it on the
// thread that created them even when the copy thread sends the message, so the records need no
// lock.
LRESULT CALLBACK COPYWINDOWS::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    COPYWINDOWS* self = reinterpret_cast<COPYWINDOWS*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && window == self->Progress && message == PBM_SETPOS) {
        self->Positions.push_back((int)wparam);
        return 0;
    }
    if (self && window == self->Wizard) {
        if (message == WMU_WIZARDFOCUS) {
            self->FocusRequests.push_back((int)wparam);
            SetFocus(GetDlgItem(window, (int)wparam));
            return 0;
        }
        // Counts only a command that carries the Next button's own handle; one with the same id
        // but another or no window goes to the default handling.
        if (message == WM_COMMAND && LOWORD(wparam) == IDC_WIZARD_NEXT &&
            (HWND)lparam == GetDlgItem(window, IDC_WIZARD_NEXT)) {
            self->NextPressed++;
            return 0;
        }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// ---- Fixture ---------------------------------------------------------------------------------

void CopyTest::SetUp()
{
    // Loaded once per process and kept for the later tests; after a failed load the next test
    // tries again.
    static HMODULE language = NULL;
    if (!language) {
        std::string path = uidriver::WindowsPath(QUENDAL_LANGUAGE_MODULE_DIR) + "\\setupenglish.dll";
        language = LoadLibraryA(path.c_str());
    }
    ASSERT_TRUE(language != NULL);
    gResourceModule = language;
    gNoAssert = TRUE;
    // The setup program has no console, so its service program gets a console of its own
    // with the title it is given; this program stands in for it.
    FreeConsole();

    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    Root = std::string(temp) + "qcopy_" + test;
    // Clears what an interrupted earlier run of the same test may have left.
    RemoveTree(Root);
    Dist = Root + "\\dist";
    Target = Root + "\\Program Files\\Copy Product";
    Records = Root + "\\records";
    // Parents come before children, since CreateDirectoryA makes only the last level of a path.
    for (const std::string& dir : {Root, Dist, Root + "\\Program Files", Target, Records})
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), NULL)) << dir;

    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    SavedDirectory = cwd;
    ASSERT_TRUE(SetCurrentDirectoryA(Dist.c_str()));
    // Processes started from here on inherit the variable, which tells them the Records folder.
    SetEnvironmentVariableA("QUENDAL_STANDIN_DIR", Records.c_str());

    IniKey = std::string("QuendalCopyTest_") + test;
    // Needs IniKey, from which RecordKey builds the path. A missing key is the normal case, so the
    // result is not checked.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, RecordKey().c_str());

    gSetupConfig = HASH();
    SETUP::ResetOutcome();
    gInstallDir = Target.c_str();
    gInstallType = "0";
    fpSetupHook = SetupHookRecorder;
    fpNewSetupHook = NewSetupHookRecorder;
    gHookCalls.clear();
    // Created on the test's thread, the one that pumps messages in RunCopy.
    Windows = new COPYWINDOWS();
    gHookWindows = Windows;
}

void CopyTest::TearDown()
{
    // Cleared before the delete so that a recorder cannot compare against a freed object.
    gHookWindows = nullptr;
    delete Windows;
    Windows = nullptr;
    fpSetupHook = SETUP::SetupHookDummy;
    fpNewSetupHook = SETUP::NewSetupHookDummy;
    SetEnvironmentVariableA("QUENDAL_STANDIN_DIR", NULL);
    // Must come before RemoveTree, because Windows does not remove a folder that is a process's
    // current directory. The string is empty when SetUp stopped before saving it.
    if (!SavedDirectory.empty())
        SetCurrentDirectoryA(SavedDirectory.c_str());
    // With an empty IniKey, RecordKey would be the bare ACTUALCOPY_UNINSTALLPATH, and the delete
    // would aim at the parent of the test's key.
    if (!IniKey.empty())
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, RecordKey().c_str());
    for (const std::string& key : TypeKeys)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    // An empty Root would make the search start at the root of the current drive.
    if (!Root.empty())
        RemoveTree(Root);
}

namespace {

unsigned __stdcall CopyThread(void* argument)
{
    COPYWINDOWS* windows = static_cast<COPYWINDOWS*>(argument);
    SETUP::ActualCopyWindows(windows->Wizard, windows->Progress, windows->Page);
    return 0;
}

struct BOXSEARCH {
    HWND Box = NULL;
};

BOOL CALLBACK FindBox(HWND window, LPARAM lparam)
{
    if (IsWindowVisible(window) && uidriver::IsMessageBox(window)) {
        reinterpret_cast<BOXSEARCH*>(lparam)->Box = window;
        // Ends the enumeration, so the first visible box wins; Box stays NULL when there is none.
        return FALSE;
    }
    return TRUE;
}

void PumpMessages()
{
    MSG msg;
    // PeekMessageA also delivers messages sent from other threads, which is what releases a worker
    // waiting in SendMessage.
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

// Simply waiting for the thread could deadlock, as a message the worker sends to these windows
// returns only once this thread handles it. Boxes is not cleared here, so a second run in one test
// adds to it.
bool CopyTest::RunCopy(const std::function<int(const std::string& text)>& answer)
{
    HANDLE thread = OSYS::CreateThread(CopyThread, Windows);
    if (!thread)
        return false;
    DWORD threadid = GetThreadId(thread);
    HWND answered = NULL;
    bool ended = false;
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 0x20, 32 ms.
    while (!ended && GetTickCount() - start < 60000) {
        // Returns when the worker ends, when a message arrives or after 20 ms. The timeout matters
        // because a box on the worker's thread does not wake this one.
        DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, 20, QS_ALLINPUT);
        ended = wait == WAIT_OBJECT_0;
        PumpMessages();
        BOXSEARCH search;
        EnumThreadWindows(threadid, FindBox, (LPARAM)&search);
        // An answered box can stay visible for a few passes; without the second test it would be
        // recorded and answered again.
        if (search.Box && search.Box != answered) {
            std::string text = uidriver::MessageBoxText(search.Box);
            Boxes.push_back(text);
            int id = answer ? answer(text) : IDNO;
            // A box with a single button takes it whatever the answer.
            if (!GetDlgItem(search.Box, id))
                id = IDOK;
            uidriver::AnswerMessageBox(search.Box, id);
            answered = search.Box;
        }
        // Windows may reuse a handle, so it is forgotten once its box is gone, or a later box with
        // the same handle could be skipped.
        if (answered && !IsWindow(answered))
            answered = NULL;
    }
    if (!ended) {
        TerminateThread(thread, 1);
        CloseHandle(thread);
        return false;
    }
    CloseHandle(thread);
    // The worker's last act may be a posted Next.
    PumpMessages();
    return true;
}

// Call it after SetUp, which starts each test with an empty gSetupConfig, and before RunCopy.
void CopyTest::Config(const char* key, const std::string& value)
{
    gSetupConfig[key] = value.c_str();
}

// A failed ASSERT leaves only this helper; the calling test goes on unless it checks for the
// failure itself.
void CopyTest::InstallService(const std::string& control)
{
    std::string source = uidriver::StandinsFolder() + "\\service.exe";
    ASSERT_TRUE(CopyFileA(source.c_str(), (Target + "\\service.exe").c_str(), FALSE)) << source;
    ASSERT_TRUE(WriteFileBytes(Records + "\\service-control.txt", control));
}

// Returns one entry per line, blank lines included, and none when there is no record yet. "a\nb"
// gives "a" and "b": the last line needs no line break, and a trailing one adds no entry.
std::vector<std::string> CopyTest::ServiceCalls() const
{
    std::vector<std::string> calls;
    std::string text = ReadFileBytes(Records + "\\service-record.txt");
    if (text == "<missing>")
        return calls;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        calls.push_back(line);
        pos = end + 1;
    }
    return calls;
}

std::string CopyTest::RecordKey() const
{
    return std::string(ACTUALCOPY_UNINSTALLPATH) + IniKey;
}

// A leading dot marks an extension: ".abc" becomes ".qcopytestabc", while "Doc" becomes
// "QuendalCopyTest.Doc". The name is noted at once, so TearDown deletes the key whoever creates
// it.
std::string CopyTest::TypeName(const std::string& suffix)
{
    std::string name = suffix[0] == '.' ? ".qcopytest" + suffix.substr(1) : "QuendalCopyTest." + suffix;
    TypeKeys.push_back(name);
    return name;
}

}  // namespace copytest
