// Starts one program under measurement and prints what it cost, on one line:
//
//   bench_run run    "<command line>"   wall time to exit, peak working set, exit code
//   bench_run wizard "<command line>"   the same, pressing Next (and OK or Yes in any message
//                                       box) as soon as it can be pressed
//   bench_run start  "<command line>"   time to the first visible window, then ends it
//
// Times run from just before CreateProcess; the window polls every millisecond.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

const int kWizardBack = 148;
const int kWizardNext = 149;
const int kWizardTitle = 666;
const DWORD kBound = 120000;

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

struct FINDING {
    const DWORD* Pids;
    int Count;
    HWND Window;    // first visible top-level window
    HWND Wizard;    // a visible dialog holding the wizard title
    HWND Box;       // a visible message box (a dialog holding control 0xFFFF)
};

BOOL CALLBACK Visit(HWND window, LPARAM param)
{
    FINDING* find = (FINDING*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    bool ours = false;
    for (int i = 0; i < find->Count; ++i) ours = ours || find->Pids[i] == pid;
    if (!IsWindowVisible(window)) return TRUE;
    if (ours && !find->Window) find->Window = window;
    // Wizards and boxes are answered whoever shows them: the build's Wine session is the
    // benchmark's own, and a removal may go on in a process started outside the job.
    if (GetDlgItem(window, kWizardTitle)) find->Wizard = window;
    else if (GetDlgItem(window, 0xFFFF)) find->Box = window;
    return TRUE;
}

// Windows of every process in the job: the program and what it starts (a removal goes on
// in a copy of the program that the first one starts before it ends).
FINDING Find(HANDLE job)
{
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST List;
        ULONG_PTR More[63];
    } ids;
    memset(&ids, 0, sizeof ids);
    ids.List.NumberOfAssignedProcesses = 64;
    QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, NULL);
    DWORD pids[64];
    int count = 0;
    for (DWORD i = 0; i < ids.List.NumberOfProcessIdsInList && i < 64; ++i)
        pids[count++] = (DWORD)ids.List.ProcessIdList[i];
    FINDING find = {pids, count, NULL, NULL, NULL};
    EnumWindows(Visit, (LPARAM)&find);
    return find;
}

// Processes of the job that belong to the run. A folder the program opens in the shell (the
// program group after an installation) gets a shell process of its own under Wine, which
// lives on after the run: it does not count, and is closed when the run has ended.
int RunProcesses(HANDLE job)
{
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST List;
        ULONG_PTR More[63];
    } ids;
    memset(&ids, 0, sizeof ids);
    ids.List.NumberOfAssignedProcesses = 64;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, NULL)) return -1;
    int count = 0;
    for (DWORD i = 0; i < ids.List.NumberOfProcessIdsInList && i < 64; ++i) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                     (DWORD)ids.List.ProcessIdList[i]);
        if (!process) continue;
        char name[MAX_PATH] = "";
        GetModuleBaseNameA(process, NULL, name, sizeof name);
        DWORD code = 0;
        if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE && _stricmp(name, "explorer.exe") != 0)
            ++count;
        CloseHandle(process);
    }
    return count;
}

bool Usable(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    return button && IsWindowVisible(button) && IsWindowEnabled(button);
}

void Press(HWND dialog, int id)
{
    if (Usable(dialog, id)) PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Next when it can be pressed; on a last page, where Back and Next are gone and the one
// button left closes the wizard, that one. Once per page (told apart by the header's title),
// as a person would: a second click queued behind the first would land on the page after.
// A page whose Next was held back while it worked (the copy) may press Next itself once the
// work ends; it is given a moment to do so, or the harness's click lands on a later page.
void Answer(HWND wizard)
{
    const double kSelfAdvance = 100;
    static char answered[256] = "";
    static char current[256] = "";
    static bool held = false;
    static double usable = -1;
    // The wizard sets a page's title before its buttons: the page is read once its thread is
    // back in its message loop.
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutA(wizard, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored)) return;
    char title[256] = "";
    GetDlgItemTextA(wizard, kWizardTitle, title, sizeof title);
    if (strcmp(title, answered) == 0) return;
    if (strcmp(title, current) != 0) {
        strcpy(current, title);
        held = false;
        usable = -1;
    }
    HWND back = GetDlgItem(wizard, kWizardBack), next = GetDlgItem(wizard, kWizardNext);
    if (Usable(wizard, kWizardNext)) {
        if (usable < 0) usable = Now();
        if (held && Now() - usable < kSelfAdvance) return;
        Press(wizard, kWizardNext);
        strcpy(answered, title);
    } else if ((!back || !IsWindowVisible(back)) && (!next || !IsWindowVisible(next))) {
        // The last page may show its title before its worker gives the button back: it is
        // pressed (and the page answered) only once it can be.
        if (!Usable(wizard, IDCANCEL)) return;
        Press(wizard, IDCANCEL);
        strcpy(answered, title);
    } else {
        held = true;
    }
}

SIZE_T PeakWorkingSet(HANDLE process, SIZE_T seen)
{
    PROCESS_MEMORY_COUNTERS counters;
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, &counters, sizeof counters) && counters.PeakWorkingSetSize > seen)
        return counters.PeakWorkingSetSize;
    return seen;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: bench_run run|wizard|start \"command line\"\n");
        return 2;
    }
    const std::string mode = argv[1];
    // The command line as given, quotes and all: an uninstall record's command goes in as it
    // stands.
    std::string command = argv[2];
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // The first window of a Wine session starts the session's desktop process, as a child of
    // the program that asks: asked here, it stays out of the job, whose every process the
    // harness waits for.
    GetDesktopWindow();
    HANDLE job = CreateJobObjectA(NULL, NULL);
    const double start = Now();
    if (!CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "bench_run: cannot start %s (%lu)\n", command.c_str(), GetLastError());
        return 2;
    }
    AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    SIZE_T peak = 0;
    double shown = -1;
    for (;;) {
        if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) {
            if (RunProcesses(job) <= 0) break;
            Sleep(1);
        }
        peak = PeakWorkingSet(pi.hProcess, peak);
        if (Now() - start > kBound) {
            TerminateJobObject(job, 1);
            fprintf(stderr, "bench_run: %s did not end\n", command.c_str());
            return 2;
        }
        if (mode == "run") continue;
        FINDING find = Find(job);
        if (mode == "start") {
            if (find.Window) {
                shown = Now() - start;
                TerminateJobObject(job, 0);
                WaitForSingleObject(pi.hProcess, 10000);
                break;
            }
            continue;
        }
        if (find.Box) {
            Press(find.Box, IDOK);
            Press(find.Box, IDYES);
        } else if (find.Wizard) {
            Answer(find.Wizard);
        }
    }
    const double elapsed = Now() - start;
    TerminateJobObject(job, 0);
    peak = PeakWorkingSet(pi.hProcess, peak);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    if (mode == "start")
        printf("first window %.1f ms\n", shown);
    else
        printf("%.1f ms, peak working set %lu KB, exit code %lu\n", elapsed, (unsigned long)(peak / 1024),
               (unsigned long)code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(job);
    return 0;
}
