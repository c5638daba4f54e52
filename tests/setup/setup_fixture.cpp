/*
 * Gives each test a folder with fresh copies of setup.exe and its language modules, plus a second
 * folder beside it, and runs programs there as separate processes. SetUp chooses Dir, from which
 * the path helpers and Other() derive, so nothing else in the fixture works before it. A test then
 * takes one UIPROCESS through Start, Answer for each box, and Finish; Run joins Start and Finish
 * for commands that show no box. The free functions read files, registry values and module strings
 * directly, so that a test can compare the program's effects with them.
 */
#include "setup_fixture.h"

#include "base/strings.h"
#include "gui/msgbox.h"

namespace setuptest {

std::string BinFolder() { return uidriver::WindowsPath(QUENDAL_BIN_DIR); }
std::string ProbeFolder() { return uidriver::WindowsPath(QUENDAL_PROBE_DIR); }

std::string ReadText(const std::string& path) {
    std::string content;
    // Sharing write access lets the open succeed while another process still holds the file open
    // for writing. A missing file reads as an empty string, just like an empty one.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return content;
    char block[4096];
    DWORD got = 0;
    while (::ReadFile(file, block, sizeof block, &got, NULL) && got > 0) content.append(block, got);
    CloseHandle(file);
    return content;
}

void WriteText(const std::string& path, const std::string& content) {
    // CREATE_ALWAYS truncates an existing file, so a shorter text leaves no tail of the old one.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    ::WriteFile(file, content.data(), (DWORD)content.size(), &written, NULL);
    CloseHandle(file);
}

// True for folders too, which SetUp needs when it looks for a free name.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }


int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes behind the whole match, so overlaps count once: "aa" in "aaa" gives 1.
    // part must not be empty, as an empty one would match at the same position without end.
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) n++;
    return n;
}

std::string ModuleText(const std::string& language, int id) {
    std::string path = BinFolder() + "\\setup" + language + ".dll";
    // Mapped as data, the module gives up its strings without any of its code running in the test
    // process.
    HMODULE module = LoadLibraryExA(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr) << path;
    char text[1024] = "";
    if (module) {
        LoadStringA(module, id, text, sizeof text);
        FreeLibrary(module);
    }
    return text;
}

std::string ModuleBoxText(const std::string& language, int id) {
    // Expected texts go through the reflow routine as well, so they can be compared with a box's
    // text including its line breaks.
    return ReflowMessageText(STRING(ModuleText(language, id).c_str()), 55, FALSE).Printable();
}

bool ReadVendorValue(const std::string& key, const std::string& name, DWORD* type, std::string* bytes) {
    HKEY hkey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Quendal\\" + key).c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return false;
    char data[4096];
    DWORD size = sizeof data;
    // A value larger than the buffer fails with ERROR_MORE_DATA and is reported as false, like a
    // missing one.
    LONG rc = RegQueryValueExA(hkey, name.c_str(), NULL, type, (BYTE*)data, &size);
    RegCloseKey(hkey);
    if (rc != ERROR_SUCCESS) return false;
    // The explicit size keeps zero bytes, including a stored terminator: "hello" written with its
    // terminator comes back as 6 bytes.
    bytes->assign(data, size);
    return true;
}

bool VendorKeyExists(const std::string& key) {
    HKEY hkey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Quendal\\" + key).c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hkey);
    return true;
}

void DeleteVendorKey(const std::string& key) {
    // The result is ignored because the key may well not exist. RegDeleteKeyA does not remove a
    // key that has subkeys.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\Quendal\\" + key).c_str());
}

void SetupRun::SetUp() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Wine gives process ids out again, and a folder an earlier process could not remove
    // (a link to a folder, a program still ending) must not stop this one: it takes a name
    // that is free.
    const std::string base = std::string(temp) + "quendal_" + info->name() + "_" + std::to_string(GetCurrentProcessId());
    bool made = false;
    for (int attempt = 0; attempt < 100 && !made; attempt++) {
        // Tries quendal_<test>_<pid> first, then the same name with _1, _2 and so on up to _99.
        // Dir has to be set before the next lines, since Other() is built from it.
        Dir = attempt == 0 ? base : base + "_" + std::to_string(attempt);
        RemoveTree(Other());
        RemoveTree(Dir);
        made = !FileExists(Dir) && !FileExists(Other()) && CreateDirectoryA(Dir.c_str(), NULL) &&
               CreateDirectoryA(Other().c_str(), NULL);
    }
    // After a fatal failure here GoogleTest skips the test body but still calls TearDown.
    ASSERT_TRUE(made) << Dir;
    std::string bin = BinFolder();
    ASSERT_FALSE(bin.empty());
    for (const char* name : {"setup.exe", "setupenglish.dll", "setupgerman.dll", "setupfrench.dll",
                             "setuphungarian.dll"})
        ASSERT_TRUE(CopyFileA((bin + "\\" + name).c_str(), At(name).c_str(), FALSE)) << bin << "\\" << name;
}

void SetupRun::TearDown() {
    // The other folder first: a link into it from the test's folder can then go as well.
    RemoveTree(Other());
    RemoveTree(Dir);
}

void SetupRun::Start(uidriver::UIPROCESS& process, const std::string& arguments, const std::string& workdir,
                     const std::vector<std::string>& environment, const std::string& program) {
    ASSERT_TRUE(process.Start(At(program), arguments, workdir.empty() ? Dir : workdir, environment))
        << At(program) << " " << arguments;
}

int SetupRun::Finish(uidriver::UIPROCESS& process) {
    DWORD code = 0;
    if (!process.WaitExit(kExitWait, &code)) {
        // The windows are collected before Kill, as they vanish with the process and the message
        // needs the first one's text.
        std::vector<HWND> windows = process.TopWindows();
        ADD_FAILURE() << "program did not end; " << windows.size() << " window(s), first: "
                      << (windows.empty() ? std::string("-") : uidriver::GetText(windows[0]));
        process.Kill();
        return -1;
    }
    // A process ended by an exception gives a negative number here: 0xC0000005 becomes
    // -1073741819. A real exit code of 0xFFFFFFFF would also read as -1, but only a timeout
    // records a failure.
    return (int)code;
}

int SetupRun::Run(const std::string& arguments, const std::string& workdir,
                  const std::vector<std::string>& environment) {
    uidriver::UIPROCESS process;
    Start(process, arguments, workdir, environment);
    return Finish(process);
}

std::string SetupRun::Answer(uidriver::UIPROCESS& process, const std::string& part, int button,
                             std::string* title) {
    HWND box = process.WaitMessageBox(part, uidriver::kWait);
    if (!box) {
        HWND any = process.FindMessageBox();
        ADD_FAILURE() << "no box with \"" << part << "\"; "
                      << (any ? "a box says: " + uidriver::MessageBoxText(any) : std::string("no box at all"));
        return std::string();
    }
    // Text and title are read before the click, because the box is destroyed once it is answered.
    std::string text = uidriver::MessageBoxText(box);
    if (title) *title = uidriver::MessageBoxTitle(box);
    EXPECT_TRUE(uidriver::AnswerMessageBox(box, button));
    // The click is posted: until the box has gone, a look at the program's windows or for its
    // next box would still find this one.
    EXPECT_TRUE(uidriver::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, uidriver::kWait))
        << "the box stayed: " << text;
    return text;
}

void SetupRun::PlaceHook(const std::string& standin, const std::string& folder) {
    std::string target = (folder.empty() ? Dir : folder) + "\\SETUPHOOK.dll";
    std::string source = uidriver::StandinsFolder() + "\\" + standin;
    ASSERT_TRUE(CopyFileA(source.c_str(), target.c_str(), FALSE)) << source;
}

}  // namespace setuptest
