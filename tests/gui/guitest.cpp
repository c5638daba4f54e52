/*
 * Prepares the process for the dialog tests and answers modal boxes from a worker thread. A test
 * constructs the answerer before it opens a box, because the box call blocks the test's own
 * thread. The worker polls the top-level windows, copies what it reads into the public fields and
 * then posts the button command. The fields have no lock, so read them only after Join has
 * returned.
 */
#include "guitest.h"

#include <gtest/gtest.h>

#include "runtime/frameglobals.h"
#include "runtime/quendal.h"

namespace {

// The test program is its own resource module, and failed assertions must never open a box.
class GUIENVIRONMENT : public ::testing::Environment {
public:
    void SetUp() override
    {
        gInstance = GetModuleHandleA(NULL);
        gResourceModule = gInstance;
        gMainThreadId = GetCurrentThreadId();
        gNoAssert = TRUE;
        // Failed assertions append to assert.log in the current directory; keep it out of
        // the build tree.
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof(temp), temp);
        SetCurrentDirectoryA(temp);
    }
};

::testing::Environment* const gGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GUIENVIRONMENT);

struct FINDBOX {
    DWORD Process;
    HWND Exclude;
    HWND Found;
};

BOOL CALLBACK FindBoxProc(HWND hwnd, LPARAM lParam)
{
    FINDBOX* find = (FINDBOX*)lParam;
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char classname[64] = {};
    GetClassNameA(hwnd, classname, sizeof(classname));
    if (process == find->Process && hwnd != find->Exclude && strcmp(classname, "#32770") == 0 && IsWindowVisible(hwnd)) {
        find->Found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Thread is the last member declared, so the result fields have their initial values before the
// worker can write to them.
BOXANSWERER::BOXANSWERER(int button, HWND exclude, DWORD timeoutms)
    : Thread(&BOXANSWERER::Run, this, button, exclude, timeoutms)
{
}

BOXANSWERER::~BOXANSWERER()
{
    // Destroying a std::thread that is still joinable ends the program, so the destructor waits as
    // well.
    Join();
}

bool BOXANSWERER::Join()
{
    if (Thread.joinable()) Thread.join();
    return Found;
}

void BOXANSWERER::Run(int button, HWND exclude, DWORD timeoutms)
{
    DWORD start = GetTickCount();
    FINDBOX find = {GetCurrentProcessId(), exclude, NULL};
    // The unsigned difference survives the wrap of the tick count: start 0xFFFFFFF0 and now 0x10
    // give 32 ms.
    while (!find.Found && GetTickCount() - start < timeoutms) {
        EnumWindows(FindBoxProc, (LPARAM)&find);
        if (!find.Found) Sleep(10);
    }
    if (!find.Found) return;
    char text[1024] = {};
    GetWindowTextA(find.Found, text, sizeof(text));
    Title = text;
    text[0] = 0;
    GetDlgItemTextA(find.Found, 0xFFFF, text, sizeof(text));
    Text = text;
    Owner = GetWindow(find.Found, GW_OWNER);
    for (int id : {IDYES, IDNO, IDOK, IDCANCEL}) {
        HWND item = GetDlgItem(find.Found, id);
        if (item && (GetWindowLongA(item, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) DefaultButton = id;
    }
    // The icon's control is 20 on Windows and 1088 under Wine.
    for (int id : {20, 1088})
        if (!Icon) Icon = (HICON)SendDlgItemMessageA(find.Found, id, STM_GETICON, 0, 0);
    Found = true;
    // The reads come first because this command closes the box, after which its handle is useless.
    PostMessageA(find.Found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 (LPARAM)GetDlgItem(find.Found, button));
}

void DrainMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
