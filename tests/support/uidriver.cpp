#include "uidriver.h"

#include <zlib.h>

#include <algorithm>
#include <set>

namespace uidriver
{

std::string WindowsPath(const std::string& unixPath)
{
    // Wine's own conversion knows the prefix's drive mappings; it exists only under Wine.
    typedef WCHAR*(CDECL * WINEGETDOSFILENAME)(const char*);
    auto convert = reinterpret_cast<WINEGETDOSFILENAME>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    // Outside Wine, kernel32 has no such export, so the result is empty there and callers must be
    // ready for that.
    if (!convert)
        return std::string();
    // The returned string is allocated on the process heap and belongs to this function, which is
    // why every path after the null check reaches HeapFree.
    WCHAR* wide = convert(unixPath.c_str());
    if (!wide)
        return std::string();
    std::string path;
    // With a length of -1 the count includes the terminating null: "Z:\a" gives n = 5, and the
    // string is cut back to 4 characters after the conversion. An n of 1 is an empty path and
    // leaves path empty.
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n > 1)
    {
        path.resize(n);
        WideCharToMultiByte(CP_ACP, 0, wide, -1, &path[0], n, nullptr, nullptr);
        path.resize(n - 1);
    }
    HeapFree(GetProcessHeap(), 0, wide);
    return path;
}

std::string StandinsFolder()
{
    // Empty wherever WindowsPath is empty, so a caller that appends a file name should check the
    // result first.
    return WindowsPath(QUENDAL_STANDINS_DIR);
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;)
    {
        if (condition())
            return true;
        // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x10 gives 0x20, that is 32 ms. The condition is tried once more at the deadline,
        // because it may have come true since the last look; a timeout of 0 therefore still tests
        // it.
        if (GetTickCount() - start >= timeoutMs)
            return condition();
        Sleep(10);
    }
}

namespace
{

// The caller's environment with additions; a variable of the same name (letter case
// ignored) is replaced. The block is sorted by name, as CreateProcess documents.
std::vector<char> EnvironmentBlock(const std::vector<std::string>& additions)
{
    std::vector<std::string> entries;
    char* strings = GetEnvironmentStringsA();
    if (strings)
    {
        // The strings lie one after another, each with its own null, and an empty string ends the
        // list; stepping by length plus one lands on the next entry.
        for (const char* p = strings; *p; p += lstrlenA(p) + 1)
            entries.emplace_back(p);
        FreeEnvironmentStringsA(strings);
    }
    auto nameOf = [](const std::string& entry) {
        // Entries like "=C:=C:\dir" begin with "=" and keep it in their name.
        size_t eq = entry.find('=', 1);
        // The search starts at index 1, so "=C:=C:\dir" yields the name "=C:" and not an empty
        // one. Without any further "=", the whole entry is the name.
        return entry.substr(0, eq);
    };
    for (const std::string& add : additions)
    {
        std::string name = nameOf(add);
        // Erasing before appending also settles duplicates within additions: after "FOO=1" and
        // then "foo=2", only "foo=2" is left.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string& e) { return lstrcmpiA(nameOf(e).c_str(), name.c_str()) == 0; }),
                      entries.end());
        entries.push_back(add);
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const std::string& a, const std::string& b) {
        return lstrcmpiA(nameOf(a).c_str(), nameOf(b).c_str()) < 0;
    });
    std::vector<char> block;
    for (const std::string& e : entries)
    {
        block.insert(block.end(), e.begin(), e.end());
        block.push_back('\0');
    }
    // Every entry already ends with its own null; this extra one marks the end of the whole block.
    block.push_back('\0');
    return block;
}

DWORD WindowProcessId(HWND window)
{
    // Stays 0 when the window has vanished in the meantime, so such a window matches no started
    // program.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr)
{
    DWORD_PTR answer = 0;
    // False means that the message was not answered within kSendTimeout or could not be sent; the
    // window's own answer is a separate matter and goes to result, which is left untouched on
    // failure.
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeout, &answer))
        return false;
    if (result)
        *result = answer;
    return true;
}

} // namespace

// Value-initialising Process sets both handles to null, which the other methods read as "nothing
// started".
UIPROCESS::UIPROCESS() : Process()
{
}

UIPROCESS::~UIPROCESS()
{
    // Kill needs the process handle to end the program and to wait for it, so the handles are
    // closed only afterwards.
    if (IsRunning())
        Kill(1);
    if (Process.hThread)
        CloseHandle(Process.hThread);
    if (Process.hProcess)
        CloseHandle(Process.hProcess);
}

bool UIPROCESS::Start(const std::string& program, const std::string& arguments, const std::string& workDir,
                      const std::vector<std::string>& environment)
{
    if (IsRunning())
        return false;
    // An object can be started again once its program has ended; the handles of the earlier run
    // are released here.
    if (Process.hThread)
        CloseHandle(Process.hThread);
    if (Process.hProcess)
        CloseHandle(Process.hProcess);
    // If CreateProcess fails below, the closed handles must not remain in Process, or IsRunning
    // would query them and the destructor would close them a second time.
    Process = PROCESS_INFORMATION();

    // The quotes keep a path with spaces together as the program's argv[0], so arguments begins at
    // its argv[1].
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    // CreateProcess takes the command line as a non-const pointer, so it gets a writable,
    // null-terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // Stays empty without additions; a null pointer is then passed on, and the program simply
    // inherits the caller's environment.
    std::vector<char> block;
    if (!environment.empty())
        block = EnvironmentBlock(environment);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                          block.empty() ? nullptr : block.data(), workDir.empty() ? nullptr : workDir.c_str(),
                          &startup, &Process) != FALSE;
}

DWORD UIPROCESS::Id() const
{
    // Zero before the first successful start. The id remains after the program has ended, until
    // the next Start.
    return Process.dwProcessId;
}

bool UIPROCESS::IsRunning() const
{
    // A process handle becomes signalled when the process ends, so a wait of 0 ms that times out
    // means it is still running. The exit code would be ambiguous, since a program may itself
    // return STILL_ACTIVE (259).
    return Process.hProcess && WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT;
}

bool UIPROCESS::WaitExit(DWORD timeoutMs, DWORD* exitCode)
{
    if (!Process.hProcess || WaitForSingleObject(Process.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    if (!GetExitCodeProcess(Process.hProcess, &code))
        return false;
    if (exitCode)
        *exitCode = code;
    return true;
}

bool UIPROCESS::Kill(UINT exitCode)
{
    if (!Process.hProcess)
        return false;
    // A program that has already ended keeps its own exit code, and the wait below succeeds at
    // once. TerminateProcess only starts the ending, hence the wait of up to kWait.
    if (IsRunning())
        TerminateProcess(Process.hProcess, exitCode);
    return WaitForSingleObject(Process.hProcess, kWait) == WAIT_OBJECT_0;
}

std::vector<HWND> UIPROCESS::TopWindows() const
{
    return Process.hProcess ? ProcessWindows(Process.dwProcessId) : std::vector<HWND>();
}

std::vector<HWND> UIPROCESS::WaitTopWindows(DWORD timeoutMs) const
{
    std::vector<HWND> windows;
    // Each poll overwrites windows, so the result is the list of the last look, and it is empty
    // after a timeout.
    WaitFor([&] { return !(windows = TopWindows()).empty(); }, timeoutMs);
    return windows;
}

HWND UIPROCESS::FindMessageBox(const std::string& textPart) const
{
    // The dialog test comes first, so only message boxes are sent the messages that read their
    // text.
    for (HWND w : TopWindows())
        if (IsMessageBox(w) && MessageBoxText(w).find(textPart) != std::string::npos)
            return w;
    return nullptr;
}

HWND UIPROCESS::WaitMessageBox(const std::string& textPart, DWORD timeoutMs) const
{
    HWND box = nullptr;
    WaitFor([&] { return (box = FindMessageBox(textPart)) != nullptr; }, timeoutMs);
    return box;
}

HWND UIPROCESS::FindWizard() const
{
    for (HWND w : TopWindows())
        if (IsWizard(w))
            return w;
    return nullptr;
}

HWND UIPROCESS::WaitWizard(DWORD timeoutMs) const
{
    HWND wizard = nullptr;
    WaitFor([&] { return (wizard = FindWizard()) != nullptr; }, timeoutMs);
    return wizard;
}

namespace
{

// Carries the filter into CollectWindow and the matches back out, since an enumeration callback
// gets just one LPARAM.
struct WINDOWSEARCH {
    DWORD ProcessId;
    bool VisibleOnly;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM search)
{
    WINDOWSEARCH* s = reinterpret_cast<WINDOWSEARCH*>(search);
    if (WindowProcessId(window) == s->ProcessId && (!s->VisibleOnly || IsWindowVisible(window)))
        s->Found.push_back(window);
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}

} // namespace

std::vector<HWND> ProcessWindows(DWORD processId, bool visibleOnly)
{
    WINDOWSEARCH search{processId, visibleOnly, {}};
    // EnumWindows returns only after the last callback, so passing the address of a local is
    // enough.
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::string ClassName(HWND window)
{
    char name[256];
    // The count excludes the null. A failed call gives an empty name, so class comparisons turn
    // out false for a window that is gone.
    int n = GetClassNameA(window, name, sizeof name);
    return n > 0 ? std::string(name, n) : std::string();
}

std::string GetText(HWND window)
{
    DWORD_PTR length = 0;
    if (!window || !Send(window, WM_GETTEXTLENGTH, 0, 0, &length))
        return std::string();
    // WM_GETTEXTLENGTH does not count the null, so "Next >" reports 6 and needs 7 bytes. The
    // length may change between the two messages; the smaller of both numbers keeps the copy
    // inside the buffer.
    std::vector<char> buffer(length + 1);
    DWORD_PTR got = 0;
    if (!Send(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &got))
        return std::string();
    return std::string(buffer.data(), std::min<size_t>(got, length));
}

std::wstring GetTextW(HWND window)
{
    DWORD_PTR length = 0;
    if (!window || !SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kSendTimeout, &length))
        return std::wstring();
    std::vector<wchar_t> buffer(length + 1);
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_NORMAL,
                             kSendTimeout, &got))
        return std::wstring();
    return std::wstring(buffer.data(), std::min<size_t>(got, length));
}

std::string Utf8(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

bool SetText(HWND window, const std::string& text)
{
    DWORD_PTR result = 0;
    // True needs both a timely answer and a nonzero one. WM_SETTEXT is a system message, so
    // Windows carries the string over to the other process.
    return window && Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &result) && result;
}

HWND Item(HWND dialog, int id)
{
    // A null dialog yields null, and the functions built on this turn that into an empty text,
    // false or -1, so a failed Find or Wait can be passed straight on.
    return dialog ? GetDlgItem(dialog, id) : nullptr;
}

std::string ItemText(HWND dialog, int id)
{
    return GetText(Item(dialog, id));
}

bool SetItemText(HWND dialog, int id, const std::string& text)
{
    return SetText(Item(dialog, id), text);
}

bool IsItemEnabled(HWND dialog, int id)
{
    HWND item = Item(dialog, id);
    // False covers both a disabled and a missing control; check Item where the difference matters.
    return item && IsWindowEnabled(item);
}

bool IsItemVisible(HWND dialog, int id)
{
    HWND item = Item(dialog, id);
    return item && IsWindowVisible(item);
}

bool Click(HWND dialog, int id)
{
    HWND button = Item(dialog, id);
    // True says only that the click was queued. Wait for its effect before looking at the dialog
    // again.
    return button && PostMessageA(button, BM_CLICK, 0, 0);
}

bool ClickAndWait(HWND dialog, int id)
{
    HWND button = Item(dialog, id);
    // Should the click open a modal box, the send gets no answer until that box closes and gives
    // up after kSendTimeout, although the click did take effect.
    return button && Send(button, BM_CLICK, 0, 0);
}

int CheckState(HWND dialog, int id)
{
    HWND button = Item(dialog, id);
    DWORD_PTR state = 0;
    // -1 lies outside the BST values 0 to 2, so it cannot be mistaken for a state.
    if (!button || !Send(button, BM_GETCHECK, 0, 0, &state))
        return -1;
    return static_cast<int>(state);
}

bool SetCheck(HWND dialog, int id, bool checked)
{
    // The state is read before each click, so a box that is already right is left alone. To
    // uncheck a checked three-state box, the first click gives indeterminate, the second
    // unchecked, and the third pass returns true.
    int wanted = checked ? BST_CHECKED : BST_UNCHECKED;
    // A three-state box passes through "indeterminate", so allow one more click.
    for (int i = 0; i < 3; ++i)
    {
        int state = CheckState(dialog, id);
        if (state == wanted)
            return true;
        if (state < 0 || !ClickAndWait(dialog, id))
            return false;
    }
    return CheckState(dialog, id) == wanted;
}

bool SelectRadio(HWND dialog, int id)
{
    if (CheckState(dialog, id) == BST_CHECKED)
        return true;
    return ClickAndWait(dialog, id) && CheckState(dialog, id) == BST_CHECKED;
}

bool IsMessageBox(HWND window)
{
    // "#32770" is the class of all standard dialogs, the wizard frame included, so the text
    // control is what tells a message box apart.
    return ClassName(window) == "#32770" && GetDlgItem(window, kMessageBoxText) != nullptr;
}

std::string MessageBoxText(HWND box)
{
    return ItemText(box, kMessageBoxText);
}

std::string MessageBoxTitle(HWND box)
{
    return GetText(box);
}

bool AnswerMessageBox(HWND box, int buttonId)
{
    // The click is posted, so the box may still exist on return; wait for what should follow
    // before searching for the next box.
    return Click(box, buttonId);
}

bool IsWizard(HWND window)
{
    return ClassName(window) == "#32770" && GetDlgItem(window, kWizardTitle) && GetDlgItem(window, kWizardSubtitle);
}

std::string WizardTitle(HWND wizard)
{
    return ItemText(wizard, kWizardTitle);
}

std::string WizardSubtitle(HWND wizard)
{
    return ItemText(wizard, kWizardSubtitle);
}

HWND CurrentPage(HWND wizard)
{
    // Between two pages the old one may still exist hidden; the shown one counts.
    HWND page = nullptr;
    // Walks the direct children from the top of the z-order down without stopping at a match, so
    // if two pages are visible, the lower one is returned. The class test skips the frame's
    // buttons and texts.
    for (HWND child = GetWindow(wizard, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassName(child) == "#32770" && IsWindowVisible(child))
            page = child;
    return page;
}

bool WaitWizardTitle(HWND wizard, const std::string& title, DWORD timeoutMs)
{
    return WaitFor([&] { return WizardTitle(wizard) == title; }, timeoutMs);
}

namespace
{

BOOL CALLBACK CountUnpainted(HWND window, LPARAM count)
{
    // With a null rectangle, GetUpdateRect just reports whether anything is waiting to be painted;
    // FALSE keeps it from erasing the background.
    if (GetUpdateRect(window, nullptr, FALSE))
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

} // namespace

bool WaitPainted(HWND window, DWORD timeoutMs)
{
    return WaitFor(
        [&] {
            // EnumChildWindows visits descendants at every depth but not the window itself, so
            // that one is counted here.
            int unpainted = GetUpdateRect(window, nullptr, FALSE) ? 1 : 0;
            EnumChildWindows(window, CountUnpainted, reinterpret_cast<LPARAM>(&unpainted));
            return unpainted == 0;
        },
        timeoutMs);
}

namespace
{

void PutBigEndian(std::vector<unsigned char>& out, uLong value)
{
    // Highest byte first, as PNG wants its numbers: 800 (0x320) becomes 00 00 03 20.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    PutBigEndian(out, static_cast<uLong>(data.size()));
    // The length field counts only the data, while the CRC covers type and data but not the
    // length, so start is taken after the length is written. IEND, with no data, comes to 12
    // bytes.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
}

// rgb: height rows of width pixels, 3 bytes each, top row first.
bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
{
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y)
    {
        // Each PNG row starts with a filter byte, 0 for unfiltered. A 2 by 2 picture thus has rows
        // of 7 bytes, 14 in all.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<size_t>(y) * width * 3,
                   rgb.begin() + static_cast<size_t>(y + 1) * width * 3);
    }
    // compressBound gives the worst case, so the output fits. compress2 takes packedSize as the
    // capacity and returns the real length in it, to which packed is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<unsigned char> header;
    PutBigEndian(header, static_cast<uLong>(width));
    PutBigEndian(header, static_cast<uLong>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits per sample, RGB, no interlace
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> file(signature, signature + 8);
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
    CloseHandle(h);
    // A partial write counts as failure too. CREATE_ALWAYS has by then replaced any earlier file
    // of that name.
    return ok && written == file.size();
}

} // namespace

bool WritePicturePng(const PICTURE& picture, const std::string& pngPath)
{
    size_t n = static_cast<size_t>(picture.Width) * picture.Height;
    // Refuses an empty picture and one whose buffer is too short for its stated size, before the
    // loop indexes into it.
    if (n == 0 || picture.Bgra.size() < n * 4) return false;
    std::vector<unsigned char> rgb(n * 3);
    for (size_t i = 0; i < n; ++i) {
        // Swaps blue and red and drops the fourth byte: 10 20 30 00 becomes 30 20 10.
        rgb[i * 3] = picture.Bgra[i * 4 + 2];
        rgb[i * 3 + 1] = picture.Bgra[i * 4 + 1];
        rgb[i * 3 + 2] = picture.Bgra[i * 4];
    }
    return WritePng(pngPath, picture.Width, picture.Height, rgb);
}

namespace
{

// The hook module, loaded into this process once; null when it cannot be loaded.
HMODULE PictureModule()
{
    static HMODULE module = LoadLibraryA(WindowsPath(QUENDAL_PICTURE_HOOK).c_str());
    return module;
}

// Hands request to the hook module inside the program that owns window and waits (bounded)
// for its answer: the picture it drew. A picture bigger than guessed is asked for once more
// with room for it. On failure *why says what went wrong and picture is left alone.
bool AskOwner(HWND window, PICTUREREQUEST head, DWORD capacity, PICTURE& picture, POINT* place, std::string* why)
{
    static LONG sequence = 0;
    static const UINT message = RegisterWindowMessageW(kPictureMessage);
    HMODULE module = PictureModule();
    HOOKPROC proc = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "PictureHook")))
                           : nullptr;
    if (!proc) {
        *why = "the picture hook module " + std::string(QUENDAL_PICTURE_HOOK) + " cannot be loaded";
        return false;
    }
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD number = static_cast<DWORD>(InterlockedIncrement(&sequence));
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(sizeof head) + capacity,
                                            PictureMappingName(GetCurrentProcessId(), number).c_str());
        PICTUREREQUEST* request =
            mapping ? static_cast<PICTUREREQUEST*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
        if (!request) {
            if (mapping) CloseHandle(mapping);
            *why = "no memory for a picture of " + std::to_string(capacity) + " bytes";
            return false;
        }
        *request = head;
        request->Magic = kPictureMagic;
        request->Capacity = capacity;
        request->Status = PICTURE_ASKED;
        // The hook lives only for this request, so no other message of the program meets it.
        HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, proc, module, thread);
        DWORD_PTR result = 0;
        bool answered = hook && SendMessageTimeoutW(window, message, GetCurrentProcessId(), number, SMTO_NORMAL,
                                                    kSendTimeout, &result);
        if (hook) UnhookWindowsHookEx(hook);
        LONG status = request->Status;
        bool ok = false;
        if (!hook)
            *why = "the picture hook cannot be set on the window's thread (error " + std::to_string(GetLastError()) + ")";
        else if (!answered)
            *why = "the window's thread did not answer the picture request in time";
        else if (status == PICTURE_ASKED)
            *why = "the window's thread did not draw the picture";
        else if (status == PICTURE_FAILED)
            *why = "the window could not draw itself";
        else if (status == PICTURE_DRAWN) {
            const unsigned char* first = reinterpret_cast<const unsigned char*>(request + 1);
            picture.Width = request->Width;
            picture.Height = request->Height;
            picture.Bgra.assign(first, first + static_cast<size_t>(request->Width) * request->Height * 4);
            ok = true;
        }
        if (ok && place) *place = POINT{request->Left, request->Top};
        DWORD needed = static_cast<DWORD>(request->Width) * static_cast<DWORD>(request->Height) * 4;
        UnmapViewOfFile(request);
        CloseHandle(mapping);
        if (status != PICTURE_TOO_SMALL) return ok;
        capacity = needed;
    }
    *why = "the window grew while it was drawn";
    return false;
}

DWORD GuessSize(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    return static_cast<DWORD>(std::max<LONG>(client.right, 1) * std::max<LONG>(client.bottom, 1) * 4);
}

bool IsOwnWindow(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

bool Dark(const unsigned char* bgra) { return bgra[0] + bgra[1] + bgra[2] < 3 * 128; }

} // namespace

bool DrawWindowPicture(HWND window, PICTURE& picture, std::string* why)
{
    std::string ignored;
    if (!why) why = &ignored;
    if (!window || !IsWindow(window)) {
        *why = "no such window";
        return false;
    }
    if (IsOwnWindow(window)) {
        if (DrawOwnWindow(window, picture)) return true;
        *why = "the window could not draw itself";
        return false;
    }
    PICTUREREQUEST head = {};
    head.Kind = PICTURE_WINDOW;
    head.Window = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(window));
    return AskOwner(window, head, GuessSize(window), picture, nullptr, why);
}

bool SaveWindowPicture(HWND window, const std::string& pngPath, std::string* why)
{
    std::string ignored;
    if (!why) why = &ignored;
    // Whatever the last click changed is drawn once the window's thread has handled it.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kSendTimeout, &result);
    WaitPainted(window, kWait);
    PICTURE picture;
    if (!DrawWindowPicture(window, picture, why)) return false;
    if (WritePicturePng(picture, pngPath)) return true;
    *why = "cannot write " + pngPath;
    return false;
}

bool DrawControlText(HWND frame, HWND control, const std::wstring& text, PICTURE& picture, POINT* place,
                     std::string* why)
{
    std::string ignored;
    if (!why) why = &ignored;
    if (IsOwnWindow(control)) {
        if (!DrawOwnControlText(control, text, picture)) {
            *why = "the text cannot be drawn in the control's font";
            return false;
        }
        RECT rect;
        GetClientRect(control, &rect);
        MapWindowPoints(control, frame, reinterpret_cast<POINT*>(&rect), 2);
        *place = POINT{rect.left, rect.top};
        return true;
    }
    PICTUREREQUEST head = {};
    head.Kind = PICTURE_CONTROL_TEXT;
    head.Window = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(control));
    head.Frame = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(frame));
    if (text.size() >= sizeof head.Text / sizeof head.Text[0]) {
        *why = "the text is too long to be drawn";
        return false;
    }
    text.copy(head.Text, text.size());
    return AskOwner(control, head, GuessSize(control), picture, place, why);
}

std::string TextPictureProblem(HWND frame, int controlId, const PICTURE& picture, const std::wstring& expect)
{
    HWND control = Item(frame, controlId);
    if (!control) return "the window has no control " + std::to_string(controlId);
    std::wstring shown = GetTextW(control);
    if (shown != expect) return "the control reads \"" + Utf8(shown) + "\", not \"" + Utf8(expect) + "\"";
    PICTURE reference;
    POINT at = {};
    std::string why;
    if (!DrawControlText(frame, control, expect, reference, &at, &why)) return why;
    if (at.x < 0 || at.y < 0 || at.x + reference.Width > picture.Width || at.y + reference.Height > picture.Height)
        return "the control lies outside the picture";
    int ink = 0, wrong = 0;
    for (int y = 0; y < reference.Height; ++y)
        for (int x = 0; x < reference.Width; ++x) {
            bool want = Dark(&reference.Bgra[(static_cast<size_t>(y) * reference.Width + x) * 4]);
            bool have = Dark(&picture.Bgra[(static_cast<size_t>(at.y + y) * picture.Width + at.x + x) * 4]);
            ink += want;
            wrong += want != have;
        }
    if (ink == 0) return "the text draws no ink";
    if (wrong * 10 > ink)
        return "the picture does not show \"" + Utf8(expect) + "\" (" + std::to_string(wrong) + " of " +
               std::to_string(ink) + " pixels differ)";
    return "";
}

std::string BlankPictureProblem(const PICTURE& picture)
{
    size_t n = static_cast<size_t>(picture.Width) * picture.Height;
    if (n == 0 || picture.Bgra.size() < n * 4) return "the picture is empty";
    std::set<unsigned long> colours;
    for (size_t i = 0; i < n && colours.size() < 3; ++i)
        colours.insert(picture.Bgra[i * 4] | (picture.Bgra[i * 4 + 1] << 8) | (picture.Bgra[i * 4 + 2] << 16));
    return colours.size() < 3 ? "the picture is a plain fill" : "";
}

} // namespace uidriver
