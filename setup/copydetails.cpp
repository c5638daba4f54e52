/*
 * Stores the copy's current file name and its finished items behind one critical section, and lets
 * a 100 ms window timer carry them to the page's controls. Update takes what is new under the lock
 * and sends its messages after releasing it. A change counter tells it about the name, the list
 * box's own line count about the list.
 */
#include "setup/copydetails.h"

#include <utility>
#include <vector>

#include "base/osys_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "setup/install.h"

namespace SETUP {

namespace {

constexpr UINT_PTR kTimerId = 0x4344;
constexpr UINT kTimerPeriod = 100;

struct STATE {
    STATE() { InitializeCriticalSection(&Lock); }
    CRITICAL_SECTION Lock;
    STRING Current{""};
    unsigned Changes = 0;  // counts Current's changes, so the page copies the name only when it moved
    std::vector<std::pair<COPYDETAIL, STRING>> Lines;
};

STATE gState;

STATE& State()
{
    return gState;
}

struct LOCK {
    explicit LOCK(STATE& state) : Held(state.Lock) { EnterCriticalSection(&Held); }
    ~LOCK() { LeaveCriticalSection(&Held); }
    CRITICAL_SECTION& Held;
};

// The page's side; only the wizard's thread touches it.
unsigned gShownChanges = 0;

void Update(HWND page)
{
    STATE& state = State();
    HWND list = GetDlgItem(page, IDC_COPY_DETAILS);
    const size_t shown = list ? (size_t)SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
    STRING current;
    bool changed = false;
    std::vector<std::pair<COPYDETAIL, STRING>> added;
    {
        LOCK guard(state);
        if (state.Changes != gShownChanges) {
            gShownChanges = state.Changes;
            current = state.Current;
            changed = true;
        }
        if (list && shown < state.Lines.size())
            added.assign(state.Lines.begin() + (std::ptrdiff_t)shown, state.Lines.end());
    }
    if (changed)
        SetWindowTextW(GetDlgItem(page, IDC_COPY_FILE), WSTRING(current).Text());
    if (added.empty())
        return;
    const STRING file = OSYS::GetStringFromResource(IDS_COPY_DETAIL_FILE);
    const STRING key = OSYS::GetStringFromResource(IDS_COPY_DETAIL_KEY);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (const auto& line : added) {
        STRING text = FillPlaceholders(line.first == COPYDETAIL_KEY ? key : file, "$FILE", line.second, "$NONE",
                                       STRING(""));
        SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)WSTRING(text).Text());
    }
    SendMessageW(list, LB_SETTOPINDEX, (WPARAM)(SendMessageW(list, LB_GETCOUNT, 0, 0) - 1), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on paints nothing by itself, so the list is invalidated to show all the
    // added lines at once.
    InvalidateRect(list, NULL, TRUE);
}

void CALLBACK OnTimer(HWND page, UINT, UINT_PTR, DWORD)
{
    Update(page);
}

}  // namespace

void CopyDetailsReset()
{
    STATE& state = State();
    LOCK guard(state);
    state.Current = "";
    // Counted up, not zeroed, so that a page already attached sees a change and clears its name
    // line.
    state.Changes++;
    state.Lines.clear();
}

void CopyDetailsCurrent(const STRING& name)
{
    STATE& state = State();
    LOCK guard(state);
    state.Current = name;
    state.Changes++;
}

void CopyDetailsAdd(COPYDETAIL kind, const STRING& what)
{
    STATE& state = State();
    LOCK guard(state);
    state.Lines.emplace_back(kind, what);
}

void CopyDetailsAttach(HWND page)
{
    gShownChanges = 0;
    SetTimer(page, kTimerId, kTimerPeriod, OnTimer);
}

void CopyDetailsDetach(HWND page)
{
    // The timer stops first; the last update then shows what was stored since the last tick, if
    // the page still exists.
    KillTimer(page, kTimerId);
    if (IsWindow(page))
        Update(page);
}

int ShowCopyDetails(int, int, HWND page, STRING*)
{
    HWND button = GetDlgItem(page, IDC_COPY_SHOW_DETAILS);
    HWND list = GetDlgItem(page, IDC_COPY_DETAILS);
    if (!list)
        return 0;
    // Read before the button is hidden, so that keyboard focus can move to the list and not be
    // lost with the button.
    const bool focused = GetFocus() == button;
    ShowWindow(button, SW_HIDE);
    ShowWindow(list, SW_SHOW);
    if (focused)
        SetFocus(list);
    return 1;
}

}  // namespace SETUP
