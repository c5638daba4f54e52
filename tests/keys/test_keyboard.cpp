// setup.exe installs and removes the sample product for a person who uses the keyboard alone,
// in every language: Tab and Shift+Tab go round every page and box and back, Space ticks
// check boxes and presses buttons, Enter and Alt with an access key go on, and Escape asks
// whether to cancel (the walk answers that it goes on). After every key some visible,
// enabled control has the focus. The keys go through the system's input (Alt with an access
// key is posted, see keydriver.h), on a desktop and a display of the test's own (see
// own-display-run.in); the removal starts as the uninstall record says, and hands over to its
// copy in the temporary folder, whose wizard opens on the same desktop.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "keydriver.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "samplewalk.h"
#include "tests/support/scratch.h"
#include "uidriver.h"

namespace {

using namespace keydriver;
using samplewalk::PAGEKIND;
using uidriver::kWait;

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The longest a page's work (the copy, the removal) may take before its buttons come back,
// and the longest the next page or box may take after a key.
const DWORD kWorkWait = 120000;
const DWORD kStepWait = 60000;

struct LANGUAGE {
    const char* Name;      // of the module: setup<Name>.dll
    const char* Switch;    // "/LANG:" value
    const char* Suffix;    // of the product's names in the shared prefix
    LANGID Language;
};

const LANGUAGE kLanguages[] = {
    {"english", "ENGL", "English", 0x09},
    {"german", "GER", "German", 0x07},
    {"french", "FRENCH", "French", 0x0C},
    {"hungarian", "HUNGARIAN", "Hungarian", 0x0E},
};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path);
    return path;
}

// The words of a text, without the blanks and line breaks that a box wraps it with.
std::wstring Squeezed(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        if (!iswspace(c)) out += c;
    return out;
}

std::wstring WideText(HWND window)
{
    WCHAR text[2048] = L"";
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        uidriver::kSendTimeout, &got);
    return text;
}

std::string Utf8(const std::wstring& text)
{
    char out[4096] = "";
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof out, NULL, NULL);
    return out;
}

bool IsUsable(HWND dialog, int id) { return uidriver::IsItemVisible(dialog, id) && uidriver::IsItemEnabled(dialog, id); }

// Walks what the programs show with keys, checking the focus after each.
class KEYWALK {
public:
    KEYWALK(HMODULE module) : Module(module) {}

    std::vector<std::string> Failures;
    std::vector<std::string> Steps;
    // The processes whose windows the walk met.
    std::set<DWORD> Walked;
    // Names the page or box for the failures; set while the walk is there.
    std::string Where;

    void Fail(const std::string& what) { Failures.push_back(Where + ": " + what); }

    // Walks the programs with the process ids that processes gives (the removal's first
    // program and the copy it starts) until all have ended. False when a step did not come.
    bool Run(const std::function<std::vector<DWORD>()>& processes, const std::function<bool()>& running)
    {
        HWND current = NULL;
        for (;;) {
            HWND box = NULL, wizard = NULL, page = NULL;
            bool ready = uidriver::WaitFor([&] {
                if (!running()) return true;
                for (DWORD id : processes()) {
                    for (HWND window : uidriver::ProcessWindows(id)) {
                        if (uidriver::IsMessageBox(window)) box = window;
                        else if (uidriver::IsWizard(window)) wizard = window;
                    }
                }
                if (box) return true;
                if (!wizard) return false;
                page = uidriver::CurrentPage(wizard);
                return page != current && IsReady(wizard, page);
            }, kStepWait);
            if (!running()) return true;
            if (!ready) {
                HWND front = GetForegroundWindow();
                Fail("the walk waited in vain for the next page or box; the page is " +
                     (wizard ? Utf8(WideText(uidriver::Item(wizard, uidriver::kWizardTitle))) : std::string("gone")) +
                     ", the focus on " + Describe(FocusOf(ThreadOf(wizard))) + ", in front " + Describe(front));
                return false;
            }
            DWORD owner = 0;
            GetWindowThreadProcessId(box ? box : wizard, &owner);
            Walked.insert(owner);
            if (box) {
                Box(box, 0);
                continue;
            }
            current = Page(samplewalk::KindOfPage(page), wizard, page);
            if (Failures.size() > 20) return false;
        }
    }

private:
    HMODULE Module;
    bool NextIsSpace = false;

    std::wstring ModuleText(int id) const
    {
        WCHAR text[2048] = L"";
        LoadStringW(Module, id, text, 2048);
        return text;
    }

    // A page that waits for the person: shown, its thread back in its message loop, and still
    // the wizard's page (a page that a setting skips comes and goes without a loop).
    static bool IsReady(HWND wizard, HWND page)
    {
        if (!page || !IsWindowVisible(page)) return false;
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(page, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, uidriver::kSendTimeout, &result)) return false;
        return IsWindow(page) && uidriver::CurrentPage(wizard) == page;
    }

    // Types a key for root's program, which must be in front of the desktop.
    bool Key(HWND root, WORD vk, bool shift = false)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(root, &process);
        if (!WaitForeground(process, kWait)) {
            Fail("the window in front is " + Describe(GetForegroundWindow()) + ", not the program's");
            return false;
        }
        if (!Press(vk, shift)) {
            Fail("the system did not take the key");
            return false;
        }
        return true;
    }

    bool AltKey(HWND root, wchar_t c)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(root, &process);
        if (!WaitForeground(process, kWait)) {
            Fail("the window in front is " + Describe(GetForegroundWindow()) + ", not the program's");
            return false;
        }
        if (!PressAlt(ThreadOf(root), c)) {
            Fail("the system did not take Alt with the access key");
            return false;
        }
        return true;
    }

    // Waits until a shown, enabled control of root has the focus.
    bool GoodFocus(HWND root, const std::string& after)
    {
        DWORD thread = ThreadOf(root);
        std::string problem;
        if (uidriver::WaitFor([&] { return (problem = FocusProblem(thread, root)).empty(); }, kWait)) return true;
        Fail(after + ", " + problem);
        return false;
    }

    // Tab once: the focus moves on to a shown, enabled control. Returns where it went.
    HWND Tab(HWND root, bool back)
    {
        DWORD thread = ThreadOf(root);
        HWND before = FocusOf(thread);
        if (!Key(root, VK_TAB, back)) return NULL;
        HWND after = NULL;
        std::string problem;
        bool moved = uidriver::WaitFor([&] {
            after = FocusOf(thread);
            problem = FocusProblem(thread, root);
            return after != before && problem.empty();
        }, kWait);
        if (moved) return after;
        std::string key = back ? "Shift+Tab" : "Tab";
        Fail(key + " on " + Describe(before) + (after == before ? " did not move the focus" : ": " + problem));
        return NULL;
    }

    // Goes round root with Tab until the focus is back where it began, then back round with
    // Shift+Tab: every tab stop is reached, in the same order both ways.
    void Round(HWND root)
    {
        std::vector<HWND> stops = TabStops(root);
        if (stops.size() < 2) return;
        DWORD thread = ThreadOf(root);
        HWND start = FocusOf(thread);
        std::vector<HWND> order{start};
        for (size_t i = 0; i <= stops.size() + 1; i++) {
            HWND next = Tab(root, false);
            if (!next) return;
            if (next == start) break;
            order.push_back(next);
        }
        if (FocusOf(thread) != start) {
            Fail("Tab never came back to " + Describe(start));
            return;
        }
        std::string round;
        for (HWND stop : order) round += (round.empty() ? "" : " -> ") + Describe(stop);
        Steps.push_back(Where + ": Tab goes round " + round);
        for (HWND stop : stops)
            if (std::find(order.begin(), order.end(), stop) == order.end()) Fail("Tab never reached " + Describe(stop));
        // Back round with Shift+Tab. The system can lose Shift as it loses Alt (see PressAlt):
        // a Shift+Tab that went on to the next stop instead is typed again from there, once a
        // round, since a dialog that mixed the ways up would do so at every stop.
        size_t n = order.size(), at = 0, remaining = n;
        bool lost = false;
        while (remaining > 0) {
            HWND expected = order[(at + n - 1) % n];
            HWND got = Tab(root, true);
            if (!got) return;
            if (got == expected) {
                at = (at + n - 1) % n;
                remaining--;
            } else if (got == order[(at + 1) % n] && !lost) {
                lost = true;
                Steps.push_back(Where + ": Shift+Tab arrived without Shift, typed again");
                at = (at + 1) % n;
                remaining++;
            } else {
                Fail("Shift+Tab went to " + Describe(got) + " instead of " + Describe(expected));
                return;
            }
        }
    }

    // Moves the focus to control by Tab.
    bool TabTo(HWND root, HWND control)
    {
        if (!control || !IsWindowVisible(control) || !IsWindowEnabled(control)) {
            Fail("cannot reach " + Describe(control) + ": it is not shown or not enabled");
            return false;
        }
        DWORD thread = ThreadOf(root);
        size_t bound = TabStops(root).size() + 1;
        for (size_t i = 0; i < bound && FocusOf(thread) != control; i++)
            if (!Tab(root, false)) return false;
        if (FocusOf(thread) == control) return true;
        Fail("Tab does not reach " + Describe(control));
        return false;
    }

    // Space on a check box: its tick changes and the focus stays on it.
    void Toggle(HWND root, HWND box)
    {
        if (!TabTo(root, box)) return;
        LRESULT before = SendMessageA(box, BM_GETCHECK, 0, 0);
        if (!Key(root, VK_SPACE)) return;
        if (!uidriver::WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) != before; }, kWait))
            Fail("Space did not change " + Describe(box));
        GoodFocus(root, "after Space on " + Describe(box));
        Steps.push_back(Where + ": Space on " + Describe(box));
    }

    // Escape asks whether to cancel; the answer goes on. The wizard shows the page anew then,
    // so page is the new one afterwards.
    void EscapeAndGoOn(HWND wizard, HWND& page)
    {
        DWORD thread = ThreadOf(wizard);
        std::string before = Describe(FocusOf(thread));
        if (!Key(wizard, VK_ESCAPE)) return;
        DWORD process = 0;
        GetWindowThreadProcessId(wizard, &process);
        HWND box = NULL;
        if (!uidriver::WaitFor([&] {
                for (HWND window : uidriver::ProcessWindows(process))
                    if (uidriver::IsMessageBox(window)) box = window;
                return box != NULL;
            }, kWait)) {
            Fail("Escape on " + before + " did not ask whether to cancel");
            return;
        }
        Steps.push_back(Where + ": Escape on " + before);
        Box(box, IDYES);
        if (!uidriver::WaitFor([&] { return IsReady(wizard, page = uidriver::CurrentPage(wizard)); }, kWait)) {
            Fail("the page did not come back after the cancel question");
            return;
        }
        if (GoodFocus(wizard, "after the cancel question"))
            Steps.push_back(Where + ": back on the page, the focus on " + Describe(FocusOf(thread)));
    }

    // A box: the focus is on one of its buttons, Tab goes round them, and the answer is given
    // by moving to its button and pressing Space (or Enter). answer 0: the box's own kind
    // decides (Yes to the removal's question, OK to a note).
    void Box(HWND box, int answer)
    {
        std::string saved = Where;
        std::wstring text = WideText(uidriver::Item(box, uidriver::kMessageBoxText));
        Where = saved + " / box \"" + Utf8(WideText(box)) + "\"";
        bool yesno = uidriver::Item(box, IDYES) && uidriver::Item(box, IDNO);
        if (answer == 0) {
            answer = yesno ? IDNO : IDOK;
            std::wstring question = ModuleText(IDS_REMOVE_QUESTION);
            question = Squeezed(question.substr(0, question.find(L"$PROGRAM")));
            if (yesno && Squeezed(text).compare(0, question.size(), question) == 0) answer = IDYES;
            if (answer == IDNO) Fail("a question the walk does not know");
        } else {
            std::wstring install = Squeezed(ModuleText(IDS_CANCEL_INSTALL_QUESTION));
            std::wstring removal = Squeezed(ModuleText(IDS_CANCEL_REMOVAL_QUESTION));
            if (Squeezed(text) != install && Squeezed(text) != removal) Fail("not the cancel question");
        }
        if (GoodFocus(box, "the box opens")) {
            Round(box);
            HWND button = uidriver::Item(box, answer);
            if (TabTo(box, button)) {
                NextIsSpace = !NextIsSpace;
                Steps.push_back(Where + (NextIsSpace ? ": Space on " : ": Enter on ") + Describe(button));
                Key(box, NextIsSpace ? VK_SPACE : VK_RETURN);
            }
        }
        if (!uidriver::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait)) {
            Fail("the box stayed after its answer");
            uidriver::AnswerMessageBox(box, answer);
        }
        Where = saved;
    }

    enum LEAVE { BY_ENTER, BY_ACCESS_KEY, BY_SPACE };

    // Leaves the page by its default button (Next, or Finish on the last page): Enter, Alt with
    // Next's access key (Enter where the keyboard has no key for it), or Space on the button.
    void Leave(HWND wizard, LEAVE how)
    {
        HWND next = uidriver::Item(wizard, IDC_WIZARD_NEXT);
        if (how == BY_ACCESS_KEY) {
            wchar_t key = AccessKeyOf(next);
            if (key && CanType(key)) {
                Steps.push_back(Where + ": Alt+" + std::string(1, static_cast<char>(key)));
                AltKey(wizard, key);
                return;
            }
            how = BY_ENTER;
        }
        if (how == BY_SPACE) {
            HWND button = IsUsable(wizard, IDC_WIZARD_NEXT) ? next : uidriver::Item(wizard, IDC_WIZARD_CANCEL);
            if (!TabTo(wizard, button)) return;
            Steps.push_back(Where + ": Space on " + Describe(button));
            Key(wizard, VK_SPACE);
            return;
        }
        Steps.push_back(Where + ": Enter on " + Describe(FocusOf(ThreadOf(wizard))));
        Key(wizard, VK_RETURN);
    }

    // Walks a page; returns it (a new window when the cancel question made it anew).
    HWND Page(PAGEKIND kind, HWND wizard, HWND page)
    {
        Where = std::string(samplewalk::PageKindName(kind)) + " page \"" +
                Utf8(WideText(uidriver::Item(wizard, uidriver::kWizardTitle))) + "\"";
        Steps.push_back(Where);
        // A page with work on a worker gives the buttons back when the work is done; while it
        // works, the focus is on one of its controls or on the frame, never on nothing.
        int button = kind == samplewalk::PAGE_COPY ? IDC_WIZARD_NEXT : IDC_WIZARD_CANCEL;
        if ((kind == samplewalk::PAGE_COPY || kind == samplewalk::PAGE_REMOVING) && !IsUsable(wizard, button)) {
            std::string problem = FocusProblem(ThreadOf(wizard), wizard);
            if (!problem.empty() && !IsUsable(wizard, button)) Fail("while the page works, " + problem);
            Steps.push_back(Where + ": works, the focus on " + Describe(FocusOf(ThreadOf(wizard))));
        }
        // The copy gives Cancel back last, after it has moved the focus to Next.
        if (kind == samplewalk::PAGE_COPY &&
            !uidriver::WaitFor([&] { return IsUsable(wizard, IDC_WIZARD_NEXT) && IsUsable(wizard, IDC_WIZARD_CANCEL); },
                               kWorkWait))
            Fail("Next did not come back after the copy");
        if (kind == samplewalk::PAGE_REMOVING &&
            !uidriver::WaitFor([&] { return IsUsable(wizard, IDC_WIZARD_CANCEL); }, kWorkWait))
            Fail("Finish did not come after the removal");
        if (!GoodFocus(wizard, "the page opens")) return page;
        Steps.push_back(Where + ": opens with the focus on " + Describe(FocusOf(ThreadOf(wizard))));
        Round(wizard);
        // On the last page Escape is Finish, as the button says.
        bool last = kind == samplewalk::PAGE_FINISH || kind == samplewalk::PAGE_REMOVING;
        if (!last) EscapeAndGoOn(wizard, page);
        switch (kind) {
        case samplewalk::PAGE_TYPE: Leave(wizard, BY_ACCESS_KEY); break;
        case samplewalk::PAGE_LICENSE:
            Toggle(wizard, uidriver::Item(page, IDC_LICENSE_AGREE));
            if (!uidriver::WaitFor([&] { return IsUsable(wizard, IDC_WIZARD_NEXT); }, kWait))
                Fail("Next stays disabled after the agreement");
            // Enter in the text (where the page opens, and where Escape asked) goes on too.
            if (TabTo(wizard, uidriver::Item(page, IDC_LICENSE_TEXT))) Leave(wizard, BY_ENTER);
            break;
        case samplewalk::PAGE_DIR:
            TabTo(wizard, uidriver::Item(page, IDC_DIR_EDIT));
            Leave(wizard, BY_ENTER);
            break;
        case samplewalk::PAGE_COPY: Leave(wizard, BY_SPACE); break;
        case samplewalk::PAGE_GROUP:
            Toggle(wizard, uidriver::Item(page, IDC_GROUP_DESKTOP_ICON));
            Toggle(wizard, uidriver::Item(page, IDC_GROUP_DESKTOP_ICON));
            Leave(wizard, BY_ACCESS_KEY);
            break;
        case samplewalk::PAGE_ADVERTISE: Leave(wizard, BY_ENTER); break;
        case samplewalk::PAGE_FINISH:
            // Neither the product nor the read-me's viewer is started.
            for (int id : {IDC_FINISH_START, IDC_FINISH_README}) {
                HWND option = uidriver::Item(page, id);
                if (!option || !IsWindowVisible(option)) continue;
                if (SendMessageA(option, BM_GETCHECK, 0, 0) == BST_CHECKED) Toggle(wizard, option);
            }
            Leave(wizard, BY_ENTER);
            break;
        case samplewalk::PAGE_FEEDBACK:
            // In the comment Enter starts a new line, and Escape still asks.
            if (TabTo(wizard, uidriver::Item(page, IDC_FEEDBACK_COMMENT))) EscapeAndGoOn(wizard, page);
            Leave(wizard, BY_ACCESS_KEY);
            break;
        case samplewalk::PAGE_REMOVAL_OPTIONS: Leave(wizard, BY_SPACE); break;
        case samplewalk::PAGE_REMOVING: Leave(wizard, BY_ENTER); break;
        default: Fail("a page the walk does not know"); break;
        }
        return page;
    }
};

// The process and those whose parent it is.
std::vector<DWORD> WithChildren(DWORD parent)
{
    std::vector<DWORD> ids{parent};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent) ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

class Keyboard : public ::testing::TestWithParam<LANGUAGE> {
protected:
    void SetUp() override
    {
        const LANGUAGE& language = GetParam();
        Dist = samplewalk::ScratchFolder(std::string("keys_") + language.Name);
        Target = Dist + ".target\\Quillfern Notes";
        IniKey = std::string("QuendalKeys") + language.Suffix;
        GroupName = std::string("Quillfern Keys ") + language.Suffix;
        AppName = std::string("Quillfern ") + language.Suffix;
        Extension = std::string(".qfnkeys") + language.Name;
        FileClass = IniKey + ".Note";
        Group = ShellFolder(CSIDL_PROGRAMS) + "\\" + GroupName;
        DesktopLink = ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\" + GroupName + ".LNK";
        Forget();
        ASSERT_EQ(samplewalk::NewDistribution(uidriver::WindowsPath(QUENDAL_SAMPLE_DIST), Dist), "");
        ASSERT_NO_FATAL_FAILURE(MakeOwnConfiguration());
        Module = LoadLibraryExA((uidriver::WindowsPath(QUENDAL_BIN_DIR) + "\\setup" + language.Name + ".dll").c_str(),
                                NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(Module, (HMODULE)NULL);
    }

    void TearDown() override
    {
        Forget();
        scratch::RemoveTree(Dist);
        if (Module) FreeLibrary(Module);
    }

    // The sample's setup.cfg with names of this test's own, since the prefix is shared: the
    // product's name too, which also names the lock that keeps two setups of it apart.
    void MakeOwnConfiguration()
    {
        samplewalk::SETTINGRENAMES renames = samplewalk::OwnPlaceRenames(Target, GroupName);
        renames["AppName"] = {"Quillfern", AppName};
        renames["IniKey"] = {"QuillfernSample", IniKey};
        renames["FileTypes"] = {".qfn;Quillfern.Note", Extension + ";" + FileClass};
        std::string problem;
        std::string out = samplewalk::RenameSettings(scratch::ReadFile(Dist + "\\setup.cfg"), renames, &problem);
        ASSERT_EQ(problem, "");
        ASSERT_TRUE(scratch::WriteFile(Dist + "\\setup.cfg", out));
    }

    void Forget()
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kUninstallKey + IniKey).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, Extension.c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, FileClass.c_str());
        scratch::RemoveTree(Group);
        DeleteFileA(DesktopLink.c_str());
        scratch::RemoveTree(Dist + ".target");
    }

    std::string Dist, Target, IniKey, AppName, GroupName, Extension, FileClass, Group, DesktopLink;
    HMODULE Module = NULL;
};

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST_P(Keyboard, InstallsAndRemovesByKeysAlone)
{
    const LANGUAGE& language = GetParam();
    OWNDESKTOP desktop(std::string("QuendalKeys") + language.Suffix);
    ASSERT_TRUE(desktop.IsValid());
    KEYWALK walk(Module);
    DWORD installed = 99, removed = 99;
    std::vector<std::string> closed;
    bool ran = desktop.Run([&] {
        KEYPROCESS setup;
        if (!setup.Start(Dist + "\\setup.exe", std::string("/LANG:") + language.Switch, Dist, desktop.Name())) {
            walk.Fail("setup.exe did not start");
            return;
        }
        walk.Where = "installation";
        walk.Run([&] { return std::vector<DWORD>{setup.Id()}; }, [&] { return setup.IsRunning(); });
        if (!setup.WaitExit(kWait, &installed)) walk.Fail("setup.exe did not end");
        // The installation opens the program group; the person closes it again.
        closed = samplewalk::CloseFolderWindows(Group);

        std::string program, arguments;
        if (!samplewalk::SplitCommand(samplewalk::UninstallValue(IniKey, "UninstallString"), &program, &arguments)) {
            walk.Fail("the record holds no uninstall command");
            return;
        }
        KEYPROCESS first;
        if (!first.Start(program, arguments, samplewalk::UninstallValue(IniKey, "UninstallPath"), desktop.Name())) {
            walk.Fail("the uninstall command did not start");
            return;
        }
        walk.Where = "removal";
        walk.Walked.clear();
        // The first program and the programs it started, looked up anew each time: a process
        // id of the list may be one that an ended program had.
        walk.Run([&] { return WithChildren(first.Id()); }, [&] { return first.IsRunning(); });
        DWORD copy = 0;
        for (DWORD id : walk.Walked)
            if (id != first.Id()) copy = id;
        if (!first.WaitExit(kWait, &removed)) walk.Fail("the removal did not end");
        if (!copy) walk.Fail("the removal did not hand over to a copy");
        // A copy left behind by a failed walk would hold the product's lock for the next run.
        HANDLE left = copy ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, copy) : NULL;
        if (left && WaitForSingleObject(left, kWait) == WAIT_TIMEOUT) {
            walk.Fail("the removal's copy did not end");
            TerminateProcess(left, 1);
        }
        if (left) CloseHandle(left);
    });
    ASSERT_TRUE(ran);
    // What the walk did, for the reader of a failure's output.
    printf("%s", Lines(walk.Steps).c_str());
    EXPECT_TRUE(walk.Failures.empty()) << Lines(walk.Failures);
    EXPECT_EQ(installed, 0u);
    EXPECT_EQ(removed, 0u);
    EXPECT_EQ(closed, std::vector<std::string>{GroupName});
    // The removal ran in the installation's language, and took what the installation made.
    EXPECT_FALSE(Exists(Target + "\\quillfern.exe"));
    EXPECT_FALSE(Exists(Group));
    EXPECT_FALSE(Exists(DesktopLink));
    HKEY record = NULL;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kUninstallKey + IniKey).c_str(), 0, KEY_READ, &record),
              ERROR_SUCCESS);
    if (record) RegCloseKey(record);
}

INSTANTIATE_TEST_SUITE_P(Languages, Keyboard, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LANGUAGE>& info) { return std::string(info.param.Name); });

}  // namespace
