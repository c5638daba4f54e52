/*
 * Starts a program and works its windows from outside through window messages. UIPROCESS::Start
 * records the process, whose id then picks the program's windows out of EnumWindows; the Find
 * methods filter that list by dialog class and control ids, and the Wait methods repeat them
 * through WaitFor. The handles found go to the free functions, which look up a control with Item
 * and then send or post to it. The picture functions either let a window of this process paint
 * into memory or copy the screen, and pack the pixels as PNG with zlib. Between calls, the process
 * record in UIPROCESS is the only state kept.
 */
#include "uidriver.h"

#include <zlib.h>

#include <algorithm>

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

namespace {

// Draws window's client area at origin of dc, then its children from the bottom of their
// z-order up, as the screen would show them. Wine's PrintWindow paints no children, so each
// window paints its own client area into a bitmap of its size, which is then put in place.
void PrintTree(HWND window, HDC dc, POINT origin)
{
    RECT client;
    GetClientRect(window, &client);
    // A window with an empty client area paints nothing, but its children are still visited below.
    if (client.right > 0 && client.bottom > 0) {
        HDC own = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(own, bitmap);
        // What the window leaves unpainted shows what lies below it.
        BitBlt(own, 0, 0, client.right, client.bottom, dc, origin.x, origin.y, SRCCOPY);
        SendMessageW(window, WM_ERASEBKGND, (WPARAM)own, 0);
        SendMessageW(window, WM_PRINTCLIENT, (WPARAM)own, PRF_CLIENT);
        BitBlt(dc, origin.x, origin.y, client.right, client.bottom, own, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(own, old);
        DeleteObject(bitmap);
        DeleteDC(own);
    }

    HWND top = GetWindow(window, GW_CHILD);
    if (!top) return;
    POINT windowOrigin = {0, 0};
    ClientToScreen(window, &windowOrigin);
    for (HWND child = GetWindow(top, GW_HWNDLAST); child; child = GetWindow(child, GW_HWNDPREV)) {
        // Tests the child's own style bit; IsWindowVisible would also demand that all its parents
        // are visible.
        if (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) {
            POINT childOrigin = {0, 0};
            ClientToScreen(child, &childOrigin);
            // Only the distance between the two client origins matters: with the window at screen
            // (100, 200) and the child at (110, 230), a drawing origin of (0, 0) puts the child at
            // (10, 30).
            POINT at = {origin.x + childOrigin.x - windowOrigin.x, origin.y + childOrigin.y - windowOrigin.y};
            // The sunken edge lies outside the client area, so the child's own client painting
            // does not include it. The offset turns the screen rectangle into coordinates of dc.
            if (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) {
                RECT edge;
                GetWindowRect(child, &edge);
                OffsetRect(&edge, origin.x - windowOrigin.x, origin.y - windowOrigin.y);
                DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
            }
            PrintTree(child, dc, at);
        }
        if (child == top) break;
    }
}

}  // namespace

bool DrawWindowPicture(HWND window, PICTURE& picture)
{
    DWORD process = 0;
    RECT client;
    if (!window || !GetWindowThreadProcessId(window, &process) || process != GetCurrentProcessId() ||
        !GetClientRect(window, &client))
        return false;
    int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    // At 4 bytes per pixel, each row is already a multiple of 4 bytes, so the rows follow each
    // other without padding and can be copied in one piece.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = memory && bitmap && bits;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        PatBlt(memory, 0, 0, width, height, BLACKNESS);
        PrintTree(window, memory, POINT{0, 0});
        // GDI may hold drawing calls back in a batch; they must be carried out before bits is read
        // directly. The pixels belong to the bitmap and are copied out before it is deleted.
        GdiFlush();
        SelectObject(memory, old);
        const unsigned char* first = static_cast<const unsigned char*>(bits);
        picture.Width = width;
        picture.Height = height;
        picture.Bgra.assign(first, first + static_cast<size_t>(width) * height * 4);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    return ok;
}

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

bool SaveWindowPicture(HWND window, const std::string& pngPath)
{
    RECT r;
    if (!window || !GetWindowRect(window, &r))
        return false;
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return false;
    // The result is ignored on purpose of getting a picture either way: after the timeout,
    // whatever has been painted is saved.
    WaitPainted(window, kWait);
    PICTURE own;
    // This picture covers only the client area, while the screen copy below covers the whole
    // window rectangle with its frame, so the two differ in size. If writing the file fails, the
    // screen copy is not tried.
    if (DrawWindowPicture(window, own))
        return WritePicturePng(own, pngPath);

    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    bool ok = memory && bitmap;
    std::vector<unsigned char> bgra(static_cast<size_t>(width) * height * 4);
    if (ok)
    {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The DC of the whole screen uses screen coordinates, so the corner from GetWindowRect
        // fits as it is. CAPTUREBLT includes layered windows.
        ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT) != FALSE;
        // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out before
        // the pixels are read.
        SelectObject(memory, old);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // GetDIBits returns the number of rows copied; anything short of height counts as failure.
        ok = ok && GetDIBits(memory, bitmap, 0, height, bgra.data(), &info, DIB_RGB_COLORS) == height;
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok)
        return false;

    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
    {
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
    }
    return WritePng(pngPath, width, height, rgb);
}

} // namespace uidriver
