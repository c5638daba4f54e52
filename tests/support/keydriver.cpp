#include "keydriver.h"

#include <cwchar>

namespace keydriver
{

namespace
{

// Under Wine a desktop other than the default one gets its own window on the display when the
// desktop's size is set here before its first window; without it the desktop's windows would
// lie on the display's root, where the window system's focus moves with every program's.
const char kDesktopSizes[] = "Software\\Wine\\Explorer\\Desktops";

struct RUNCONTEXT {
    HDESK Desktop;
    const std::function<void()>* Work;
    bool Attached;
};

DWORD WINAPI RunOnDesktop(void* parameter)
{
    RUNCONTEXT* context = static_cast<RUNCONTEXT*>(parameter);
    // A new thread has no windows yet, so it may change its desktop.
    context->Attached = SetThreadDesktop(context->Desktop) != FALSE;
    if (!context->Attached) return 1;
    // The desktop's window is made now, while its size is in the registry.
    GetDesktopWindow();
    (*context->Work)();
    return 0;
}

} // namespace

OWNDESKTOP::OWNDESKTOP(const std::string& name, int width, int height)
    : FullName(name + "_" + std::to_string(GetCurrentProcessId())), Desktop(NULL)
{
    HKEY sizes = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopSizes, 0, NULL, 0, KEY_SET_VALUE, NULL, &sizes, NULL) ==
        ERROR_SUCCESS) {
        std::string size = std::to_string(width) + "x" + std::to_string(height);
        RegSetValueExA(sizes, FullName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(size.c_str()),
                       static_cast<DWORD>(size.size() + 1));
        RegCloseKey(sizes);
    }
    Desktop = CreateDesktopA(FullName.c_str(), NULL, NULL, 0, GENERIC_ALL, NULL);
}

OWNDESKTOP::~OWNDESKTOP()
{
    if (Desktop) CloseDesktop(Desktop);
    HKEY sizes = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopSizes, 0, KEY_SET_VALUE, &sizes) == ERROR_SUCCESS) {
        RegDeleteValueA(sizes, FullName.c_str());
        RegCloseKey(sizes);
    }
}

bool OWNDESKTOP::Run(const std::function<void()>& work)
{
    if (!Desktop) return false;
    RUNCONTEXT context = {Desktop, &work, false};
    HANDLE thread = CreateThread(NULL, 0, RunOnDesktop, &context, 0, NULL);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return context.Attached;
}

KEYPROCESS::~KEYPROCESS()
{
    if (!Process.hProcess) return;
    if (IsRunning()) {
        TerminateProcess(Process.hProcess, 1);
        WaitForSingleObject(Process.hProcess, 10000);
    }
    CloseHandle(Process.hProcess);
    CloseHandle(Process.hThread);
}

bool KEYPROCESS::Start(const std::string& program, const std::string& arguments, const std::string& workDir,
                       const std::string& desktop)
{
    if (Process.hProcess) return false;
    std::string line = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    std::string desktopName = desktop;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.empty() ? NULL : &desktopName[0];
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, workDir.empty() ? NULL : workDir.c_str(),
                        &startup, &process))
        return false;
    Process = process;
    return true;
}

bool KEYPROCESS::IsRunning() const
{
    return Process.hProcess && WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT;
}

bool KEYPROCESS::WaitExit(DWORD timeoutMs, DWORD* exitCode)
{
    if (!Process.hProcess || WaitForSingleObject(Process.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
    if (exitCode) GetExitCodeProcess(Process.hProcess, exitCode);
    return true;
}

namespace
{

void AddKey(std::vector<INPUT>& inputs, WORD vk, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
}

bool Send(std::vector<INPUT>& inputs)
{
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

} // namespace

bool Press(WORD vk, bool shift)
{
    std::vector<INPUT> inputs;
    if (shift) AddKey(inputs, VK_SHIFT, false);
    AddKey(inputs, vk, false);
    AddKey(inputs, vk, true);
    if (shift) AddKey(inputs, VK_SHIFT, true);
    return Send(inputs);
}

bool CanType(wchar_t c)
{
    SHORT key = VkKeyScanW(c);
    // Only keys that need no modifier but Shift: Alt with AltGr's characters is another key.
    return key != -1 && (HIBYTE(key) & ~1) == 0;
}

bool PressAlt(DWORD thread, wchar_t c)
{
    HWND target = FocusOf(thread);
    if (!target) target = ActiveOf(thread);
    if (!CanType(c) || !target) return false;
    WPARAM vk = LOBYTE(VkKeyScanW(c));
    LPARAM alt = (LPARAM)MapVirtualKeyA(VK_MENU, MAPVK_VK_TO_VSC) << 16;
    LPARAM key = (LPARAM)MapVirtualKeyA((UINT)vk, MAPVK_VK_TO_VSC) << 16;
    // The context bit (29) says that Alt is down; bits 30 and 31 mark a key going up.
    return PostMessageW(target, WM_SYSKEYDOWN, VK_MENU, alt | 0x20000001) &&
           PostMessageW(target, WM_SYSKEYDOWN, vk, key | 0x20000001) &&
           PostMessageW(target, WM_SYSKEYUP, vk, key | 0xE0000001) &&
           PostMessageW(target, WM_KEYUP, VK_MENU, alt | 0xC0000001);
}

wchar_t AccessKeyOf(HWND control)
{
    WCHAR text[512] = L"";
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &got))
        return 0;
    for (const WCHAR* p = text; (p = wcschr(p, L'&')) != NULL; p += 2) {
        if (p[1] != L'&') return p[1];
    }
    return 0;
}

HWND FocusOf(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : NULL;
}

HWND ActiveOf(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndActive : NULL;
}

DWORD ThreadOf(HWND window)
{
    return window ? GetWindowThreadProcessId(window, NULL) : 0;
}

std::string Describe(HWND window)
{
    if (!window) return "nothing";
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    WCHAR wide[256] = L"";
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG, 5000, &got);
    char text[512] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, NULL, NULL);
    return std::string(name) + " " + std::to_string(GetDlgCtrlID(window)) + " \"" + text + "\"";
}

std::string FocusProblem(DWORD thread, HWND root)
{
    HWND focus = FocusOf(thread);
    if (!focus) return "the focus is on nothing";
    if (focus != root && !IsChild(root, focus)) return "the focus is outside the window, on " + Describe(focus);
    if (!IsWindowVisible(focus)) return "the focus is on a hidden control, " + Describe(focus);
    for (HWND window = focus; window && window != root; window = GetParent(window))
        if (!IsWindowEnabled(window)) return "the focus is on a disabled control, " + Describe(focus);
    return std::string();
}

namespace
{

struct STOPS {
    HWND Root;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectStop(HWND window, LPARAM data)
{
    STOPS* stops = reinterpret_cast<STOPS*>(data);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (!(style & WS_TABSTOP) || !IsWindowVisible(window)) return TRUE;
    for (HWND up = window; up && up != stops->Root; up = GetParent(up))
        if (!IsWindowEnabled(up)) return TRUE;
    stops->Found.push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> TabStops(HWND root)
{
    STOPS stops = {root, {}};
    EnumChildWindows(root, CollectStop, reinterpret_cast<LPARAM>(&stops));
    return stops.Found;
}

bool WaitForeground(DWORD processId, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD owner = 0;
        HWND front = GetForegroundWindow();
        if (front) GetWindowThreadProcessId(front, &owner);
        if (owner == processId) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(10);
    }
}

} // namespace keydriver
