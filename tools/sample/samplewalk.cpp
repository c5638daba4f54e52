/*
 * Drives the wizard of a running setup process from outside, through its windows, and records each
 * page and message box it meets as a WALKSTEP. WALKER::Run polls until a box, a new page or a page
 * that can now be acted on turns up, hands boxes to AnswerBox and pages to ActOnPage, and then
 * judges how the process ended. The flag Stopping, set while a box is answered, changes later
 * answers, the button that is pressed and the result. WalkRemoval takes its command from the
 * registry and walks two processes in turn, with one step list and one running picture number. The
 * functions after it need no walker: they describe shortcuts, close folder windows and prepare a
 * distribution with changed settings.
 */
#include "samplewalk.h"

#include <objbase.h>
#include <tlhelp32.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cctype>

namespace samplewalk {

namespace {

using namespace uidriver;

// Each name is the middle of a module's file name: "german" makes ModuleTexts open
// setupgerman.dll. A language that is not listed has its yes/no boxes treated as unknown
// questions, which AnswerBox answers with No.
const char* const kLanguages[] = {"english", "german", "french", "hungarian"};

// String ids in the language modules. The first is compared with a box's title, the other three
// with its text.
const int kOverwriteTitle = 2993;
const int kCancelQuestion = 2987;
const int kExtractFailed = 2988;
const int kRemoveQuestion = 2989;

// Controls that tell the pages apart.
const int kFinishPicture = 2070;
const int kFinishStart = 302;
const int kFinishReadme = 303;
const int kTeaser = 650;
const int kProgressBar = 901;
const int kSecondStatus = 202;
const int kSendButton = 110;
const int kBrowseButton = 101;

// Message boxes wrap their text; comparisons look at the words only.
std::string Words(const std::string& text) {
    // A run of blanks is only remembered, and written as one space when the next word starts, so
    // blanks at both ends vanish: " a\r\n  b " becomes "a b".
    std::string words;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !words.empty();
            continue;
        }
        if (blank) words += ' ';
        blank = false;
        words += c;
    }
    return words;
}

// An empty start matches nothing. AnswerBox cuts its patterns off at a placeholder, and a text
// that began with the placeholder would otherwise match any box.
bool StartsWith(const std::string& text, const std::string& start) {
    return !start.empty() && text.compare(0, start.size(), start) == 0;
}

// A button's caption as the user reads it, without the accelerator mark.
std::string Caption(HWND dialog, int id) {
    std::string caption;
    for (char c : ItemText(dialog, id))
        if (c != '&') caption += c;
    return caption;
}

// A file name part made of a title: letters, digits and dots, everything else as "-".
std::string FileNamePart(const std::string& title) {
    std::string name;
    // The loop variable is unsigned because isalnum must not get a negative value, and so that the
    // test for 0x80 can be true; that test keeps accented letters. "Setup - Done!" becomes
    // "Setup-Done": a run of other characters gives one dash, and a dash or dot at the end is cut
    // off.
    for (unsigned char c : title) {
        bool keep = std::isalnum(c) || c == '.' || c >= 0x80;
        if (keep)
            name += static_cast<char>(c);
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && (name.back() == '-' || name.back() == '.')) name.pop_back();
    // A title without a single usable character still needs a file name.
    return name.empty() ? std::string("untitled") : name;
}

// Whether the page waits for the person. A page that a setting skips is created, maybe even
// painted, and destroyed again without its thread ever reading messages; a message that the
// page's thread has answered while the page is still the wizard's current one proves that
// the page runs its message loop.
bool IsReady(HWND wizard, HWND page) {
    if (!page || !IsWindowVisible(page)) return false;
    DWORD_PTR result = 0;
    // A page that does not answer in time counts as not ready, not as an error; Run asks again in
    // its next poll.
    if (!SendMessageTimeoutA(page, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeout, &result)) return false;
    // Checked after the answer, since the page may have been destroyed or replaced while the
    // message was waiting.
    return IsWindow(page) && CurrentPage(wizard) == page;
}

bool IsUsable(HWND dialog, int id) { return IsItemVisible(dialog, id) && IsItemEnabled(dialog, id); }

}  // namespace

const char* PageKindName(PAGEKIND kind) {
    switch (kind) {
    case PAGE_TYPE: return "type";
    case PAGE_LICENSE: return "licence";
    case PAGE_DIR: return "directory";
    case PAGE_COPY: return "copy";
    case PAGE_GROUP: return "program group";
    case PAGE_ADVERTISE: return "advertisement";
    case PAGE_FINISH: return "finish";
    case PAGE_FEEDBACK: return "feedback";
    case PAGE_REMOVAL_OPTIONS: return "removal options";
    case PAGE_REMOVING: return "removal";
    default: return "unknown";
    }
}

// The order of the tests matters, because pages share control ids. kLicenseAgree and kDesktopIcon
// are both 301, so the program group page has to be settled by its radio buttons before the
// licence test comes.
PAGEKIND KindOfPage(HWND page) {
    auto has = [&](int id) { return Item(page, id) != nullptr; };
    if (has(kFinishPicture)) return PAGE_FINISH;
    if (has(kTeaser)) return PAGE_ADVERTISE;
    // The copy and the removal both have a progress bar; a second status line marks the removal.
    if (has(kProgressBar)) return has(kSecondStatus) ? PAGE_REMOVING : PAGE_COPY;
    if (has(kSendButton) && has(kSecondStatus)) return PAGE_FEEDBACK;
    if (has(kRadioFirst) && has(kRadioThird)) return has(kDesktopIcon) ? PAGE_GROUP : PAGE_TYPE;
    // Reached only when the first or the third radio button is missing, so a page with the first
    // and second here has no third.
    if (has(kRadioFirst) && has(kRadioSecond)) return PAGE_REMOVAL_OPTIONS;
    if (has(kLicenseAgree)) return PAGE_LICENSE;
    if (has(kDirEdit) && has(kBrowseButton)) return PAGE_DIR;
    return PAGE_UNKNOWN;
}

// Modules that cannot be loaded and ids without a string are skipped, so the result may hold fewer
// texts than there are languages, or none. Callers loop over it and simply find no match then.
std::vector<std::string> ModuleTexts(const std::string& folder, int id) {
    std::vector<std::string> texts;
    for (const char* language : kLanguages) {
        std::string path = folder + "\\setup" + language + ".dll";
        // Loaded as data, the module gives access to its strings without any of its code being
        // run.
        HMODULE module = LoadLibraryExA(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
        if (!module) continue;
        char text[2048] = "";
        if (LoadStringA(module, id, text, sizeof text) > 0) texts.push_back(text);
        FreeLibrary(module);
    }
    return texts;
}

// Takes the first process in the snapshot that names parentId as its parent; when there are
// several children, the snapshot's order decides.
DWORD WaitChildProcess(DWORD parentId, DWORD timeoutMs) {
    DWORD child = 0;
    WaitFor(
        [&] {
            HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
            if (snapshot == INVALID_HANDLE_VALUE) return false;
            PROCESSENTRY32 entry = {};
            // Process32First fails when the size is not filled in beforehand.
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32First(snapshot, &entry); more && !child; more = Process32Next(snapshot, &entry))
                if (entry.th32ParentProcessID == parentId && entry.th32ProcessID != parentId)
                    child = entry.th32ProcessID;
            CloseHandle(snapshot);
            return child != 0;
        },
        timeoutMs);
    return child;
}

// The handle is held for the walker's whole life, so the exit code can still be read after the
// process has ended. When the process cannot be opened, IsRunning is false from the start and Run
// reports that the program did not end.
WALKER::WALKER(DWORD processId, const std::string& moduleFolder, const WALKOPTIONS& options)
    : ProcessId(processId),
      Process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId)),
      Modules(moduleFolder),
      Options(options) {}

WALKER::~WALKER() {
    if (Process) CloseHandle(Process);
}

// A wait of zero only asks for the state: a timeout means that the process has not ended yet.
bool WALKER::IsRunning() const { return Process && WaitForSingleObject(Process, 0) == WAIT_TIMEOUT; }

HWND WALKER::FindBox() const {
    for (HWND window : ProcessWindows(ProcessId))
        if (IsMessageBox(window)) return window;
    return nullptr;
}

HWND WALKER::FindWizard() const {
    for (HWND window : ProcessWindows(ProcessId))
        if (IsWizard(window)) return window;
    return nullptr;
}

// A failure here does not stop the walk. The first reason is kept in PictureFailure, the pages
// after it are still walked, and Run returns false at the end.
void WALKER::Picture(HWND window, WALKSTEP& step) {
    if (Options.PicturesDir.empty()) return;
    // The number is taken before the picture is drawn, so a failed picture uses up its number and
    // leaves a gap. With FirstPicture 1 and two pictures taken, this one is 3 and its default
    // prefix is "03-".
    int number = NextPicture();
    Pictures++;
    char prefix[8];
    // The eight bytes hold a number of up to six digits, the dash and the closing zero.
    wsprintfA(prefix, "%02d-", number);
    std::string name = Options.PictureName ? Options.PictureName(number, step) : prefix + FileNamePart(step.Title) + ".png";
    // Whatever the last click changed is drawn once the window's thread has handled it.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kSendTimeout, &result);
    WaitPainted(window, kWait);
    PICTURE picture;
    std::string why;
    if (DrawWindowPicture(window, picture, &why)) {
        // The check comes before the file is written, so a refused picture is not saved and the
        // step's Picture stays empty.
        why = Options.CheckPicture ? Options.CheckPicture(window, step, picture) : std::string();
        if (why.empty() && !WritePicturePng(picture, Options.PicturesDir + "\\" + name))
            why = "cannot write it into " + Options.PicturesDir;
    }
    if (why.empty())
        step.Picture = name;
    else if (PictureFailure.empty())
        PictureFailure = "picture " + name + ": " + why;
}

// Title, text, picture and caption are all taken before the box is answered, because they are gone
// with it. Where several of the known questions match, the later test decides.
void WALKER::AnswerBox(HWND box) {
    WALKSTEP step;
    step.IsBox = true;
    step.Title = MessageBoxTitle(box);
    step.Text = MessageBoxText(box);
    Picture(box, step);

    const std::string words = Words(step.Text);
    // Stays the answer only for a box that has neither both Yes and No nor an OK button.
    int answer = IDCANCEL;
    if (Item(box, IDYES) && Item(box, IDNO)) {
        // A question the walk does not know gets the cautious answer.
        answer = IDNO;
        // The title is compared exactly and in each language, as the walk does not know which one
        // the program runs in.
        for (const std::string& title : ModuleTexts(Modules, kOverwriteTitle))
            if (step.Title == title) answer = Options.OverwriteAnswer;
        // The same question gets Yes normally and No once Stopping is set, so the loop over the
        // extraction failure below changes how a later box is answered.
        for (const std::string& question : ModuleTexts(Modules, kCancelQuestion))
            if (words == Words(question)) answer = Stopping ? IDNO : IDYES;
        // The person started the removal, so they confirm it.
        for (const std::string& question : ModuleTexts(Modules, kRemoveQuestion))
            if (StartsWith(words, Words(question.substr(0, question.find("$PROGRAM"))))) answer = IDYES;
        for (const std::string& question : ModuleTexts(Modules, kExtractFailed)) {
            // The box shows a real name where the stored text has a placeholder, so only the words
            // before it are compared: "Cannot unpack $FILE now" is matched by "Cannot unpack". A
            // text without the placeholder is compared in full, since find then returns npos.
            std::string start = Words(question.substr(0, question.find("$FILE")));
            if (StartsWith(words, start)) {
                answer = IDNO;
                // From here on the walk counts as failed: Run returns false even if the program
                // then ends by itself, and Why keeps this reason.
                Stopping = true;
                Why = "copying stopped: " + words;
            }
        }
    } else if (Item(box, IDOK)) {
        answer = IDOK;
    }
    step.Action = Caption(box, answer);
    AnswerMessageBox(box, answer);
    // Without this wait the next poll of Run could find the same box again and answer it twice.
    WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait);
    Done.push_back(step);
}

// The result tells whether the button was clicked. On false, Run leaves the page marked as not
// acted on and comes back here, which also takes a new picture.
bool WALKER::ActOnPage(PAGEKIND kind, HWND wizard, HWND page, WALKSTEP& step) {
    int button = kNext;
    if (kind == PAGE_LICENSE) {
        // Next may be disabled until the licence is accepted, so the click has to wait for it.
        // This is also why canAct in Run lets the licence page through without looking at Next.
        SetCheck(page, kLicenseAgree, true);
        WaitFor([&] { return IsItemEnabled(wizard, kNext); }, kWait);
    }
    if (kind == PAGE_FINISH) {
        SetCheck(page, kFinishStart, Options.StartProduct);
        SetCheck(page, kFinishReadme, false);
    }
    // These cases must agree with canAct in Run, which waits for the same button to become usable
    // before this method is called.
    if (kind == PAGE_FINISH || kind == PAGE_REMOVING || (Stopping && !IsUsable(wizard, kNext))) button = kCancel;
    WaitPainted(wizard, kWait);
    // A page may change the header while it works (the removal reports its end there).
    step.Title = WizardTitle(wizard);
    step.Text = WizardSubtitle(wizard);
    // Taken after the ticks are set and before the click, so the picture shows the page as it is
    // left.
    Picture(wizard, step);
    step.Action = Caption(wizard, button);
    return Click(wizard, button);
}

// Each round waits for one event, and handles one box or one page. A nonzero exit code does not
// make the result false; it is passed out through exitCode, and WalkOne judges it.
bool WALKER::Run(DWORD* exitCode) {
    HWND wizard = nullptr;
    // The page last recorded in Done; null until the first one came up. Together with acted it
    // keeps a page from being recorded or clicked twice.
    HWND current = nullptr;
    PAGEKIND kind = PAGE_UNKNOWN;
    bool acted = false;
    // An index and not a pointer, because the steps that AnswerBox adds may move the vector's
    // contents.
    size_t currentStep = 0;

    // Whether the person can act on the page now: the copy page only once copying is over.
    auto canAct = [&]() {
        switch (kind) {
        case PAGE_FINISH:
        case PAGE_REMOVING: return IsUsable(wizard, kCancel);
        // Always true, because ActOnPage first has to tick the agreement before Next can be
        // expected to work.
        case PAGE_LICENSE: return true;
        default: return IsUsable(wizard, kNext) || (Stopping && IsUsable(wizard, kCancel));
        }
    };

    for (;;) {
        HWND box = nullptr;
        HWND page = nullptr;
        bool ready = WaitFor(
            [&] {
                // The end of the program or a hand-over ends the wait at once; the test after the
                // wait then leaves the loop.
                if (!Going()) return true;
                // Boxes come before pages: the page behind an open box cannot go on until the box
                // is answered.
                if ((box = FindBox()) != nullptr) return true;
                if (!wizard || !IsWindow(wizard)) wizard = FindWizard();
                if (!wizard) return false;
                page = CurrentPage(wizard);
                if (!IsReady(wizard, page)) return false;
                // Once a page has been acted on, only a different page, a box or the end of the
                // program counts. The copy page is recorded as soon as it is ready, but comes back
                // a second time when Next can be pressed.
                return page != current || (!acted && canAct());
            },
            Options.StepTimeout);
        if (!Going()) break;
        // StepTimeout limits each single wait, not the walk as a whole.
        if (!ready) {
            Why = current ? "the " + std::string(PageKindName(kind)) + " page \"" + WizardTitle(wizard) +
                                "\" did not move on"
                          : std::string("no wizard page came up");
            return false;
        }
        if (box) {
            AnswerBox(box);
            continue;
        }
        if (page != current) {
            current = page;
            kind = KindOfPage(page);
            acted = false;
            WALKSTEP step;
            // The step is added before anything is done on the page, so a walk that gets stuck
            // here still shows the page in its report, without an action.
            step.Kind = kind;
            step.Title = WizardTitle(wizard);
            step.Text = WizardSubtitle(wizard);
            Done.push_back(step);
            currentStep = Done.size() - 1;
            if (OnPage) OnPage(kind, wizard, page);
        }
        if (!acted && canAct()) acted = ActOnPage(kind, wizard, page, Done[currentStep]);
    }

    // The reason for stopping the copy is not replaced by that of a missing picture.
    if (!PictureFailure.empty() && !Stopping) Why = PictureFailure;
    bool walked = !Stopping && PictureFailure.empty();
    // After a hand-over the process is still running and has no exit code yet, so *exitCode is
    // left as the caller set it.
    if (IsRunning() && HandedOver && HandedOver()) return walked;
    DWORD code = 0;
    if (!Process || WaitForSingleObject(Process, kWait) != WAIT_OBJECT_0 || !GetExitCodeProcess(Process, &code)) {
        Why = "the program did not end";
        return false;
    }
    if (exitCode) *exitCode = code;
    return walked;
}

std::string Report(const std::vector<WALKSTEP>& steps) {
    std::string report;
    for (const WALKSTEP& step : steps) {
        // Words puts a box's text on one line, which keeps the report at one line per step, such
        // as: box "Setup": Replace the file? -> Yes  [02-Setup.png]
        if (step.IsBox)
            report += "box \"" + step.Title + "\": " + Words(step.Text);
        else
            report += "page " + std::string(PageKindName(step.Kind)) + ": " + step.Title;
        if (!step.Action.empty()) report += " -> " + step.Action;
        if (!step.Picture.empty()) report += "  [" + step.Picture + "]";
        report += "\n";
    }
    return report;
}

// A missing record, a value that is not text and one too long for the buffer all give an empty
// string, so callers cannot tell them apart.
std::string UninstallValue(const std::string& inikey, const char* name) {
    char data[8192] = "";
    DWORD size = sizeof data - 1;
    std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + inikey;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, NULL, data, &size) != ERROR_SUCCESS)
        return std::string();
    return data;
}

// For "C:\App\setup.exe" /u in quotes, the program is the part between the quotes and the
// arguments are /u; without quotes the first blank ends the program. An empty command or an
// unclosed quote returns false and leaves both outputs untouched, while a leading blank gives an
// empty program and also false.
bool SplitCommand(const std::string& command, std::string* program, std::string* arguments) {
    if (command.empty()) return false;
    bool quoted = command[0] == '"';
    size_t end = quoted ? command.find('"', 1) : command.find(' ');
    if (quoted && end == std::string::npos) return false;
    *program = quoted ? command.substr(1, end - 1) : command.substr(0, end);
    // The test for npos is needed because npos + 1 wraps round to 0, and a command without
    // arguments would then return its own program as the arguments.
    size_t rest = end == std::string::npos ? std::string::npos : command.find_first_not_of(' ', end + 1);
    *arguments = rest == std::string::npos ? std::string() : command.substr(rest);
    return !program->empty();
}

namespace {

// Walks one process of the removal, or only waits for it when the person clicks. A process
// with handedover set is walked until it has started the copy that carries on.
bool WalkOne(DWORD processId, const std::string& modules, WALKOPTIONS& options, bool byHand,
             std::vector<WALKSTEP>* steps, std::string* failure, std::function<bool()> handedover = nullptr) {
    if (byHand) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        if (process) {
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
        return true;
    }
    WALKER walker(processId, modules, options);
    walker.HandedOver = handedover;
    // Run does not touch it after a hand-over, so it must start at 0 for that case to count as
    // success.
    DWORD code = 0;
    bool ok = walker.Run(&code);
    // Added even when the walk failed, so the caller's report shows how far it came.
    steps->insert(steps->end(), walker.Steps().begin(), walker.Steps().end());
    // options is the caller's own object, so the next walk goes on counting: after pictures 1 to 3
    // it starts with 4.
    options.FirstPicture = walker.NextPicture();
    if (!ok) *failure = walker.Failure();
    else if (code != 0) *failure = "the program ended with exit code " + std::to_string(code);
    return ok && code == 0;
}

// "C:\Temp\setup.exe" gives "C:\Temp". When the process cannot be opened or asked, both the path
// and the folder are empty, which WalkRemoval takes as a sign to try again.
std::string ProcessFolder(DWORD processId, std::string* path) {
    char image[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (process) {
        if (!QueryFullProcessImageNameA(process, 0, image, &size)) image[0] = 0;
        CloseHandle(process);
    }
    *path = image;
    return path->substr(0, path->find_last_of('\\'));
}

}  // namespace

bool WalkRemoval(const std::string& inikey, const WALKOPTIONS& options, bool byHand, std::vector<WALKSTEP>* steps,
                 std::string* copy, std::string* failure) {
    copy->clear();
    std::string folder = UninstallValue(inikey, "UninstallPath");
    std::string program, arguments;
    if (!SplitCommand(UninstallValue(inikey, "UninstallString"), &program, &arguments)) {
        *failure = "the record " + inikey + " holds no uninstall command";
        return false;
    }
    // A copy of the options, as WalkOne moves FirstPicture forward and the caller's options are
    // const.
    WALKOPTIONS walk = options;
    UIPROCESS first;
    if (!first.Start(program, arguments, folder)) {
        *failure = "cannot start " + program;
        return false;
    }
    // The first program waits for the copy it starts and ends with the copy's exit code.
    if (byHand) return first.WaitExit(INFINITE);
    DWORD child = 0;
    // Besides answering the walker, this stores the child's id for the second walk.
    auto handedover = [&] { return (child = WaitChildProcess(first.Id(), 0)) != 0; };
    if (!WalkOne(first.Id(), folder, walk, byHand, steps, failure, handedover)) return false;
    // The first program may have ended before the walker's question found a child, so it is looked
    // for once more. Still none means that the removal ran in the product folder, and *copy stays
    // empty.
    if (!child) child = WaitChildProcess(first.Id(), 0);
    if (child) {
        // A process just made may not yet answer for its program file.
        std::string modules;
        WaitFor([&] { return !(modules = ProcessFolder(child, copy)).empty() && !copy->empty(); }, uidriver::kWait);
        // No hand-over is expected from the copy, so it is walked until it ends.
        if (!WalkOne(child, modules, walk, byHand, steps, failure)) return false;
    }
    // The order matters: the first program waits for its copy, so it can only be expected to end
    // after the copy has been walked.
    if (!first.WaitExit(uidriver::kWait)) {
        *failure = "the first program did not end after its copy";
        return false;
    }
    DWORD code = 0;
    first.WaitExit(0, &code);
    if (code != 0) *failure = "the program ended with exit code " + std::to_string(code);
    return code == 0;
}

namespace {

// COM must be initialised on the calling thread; DescribeShortcuts does that around its loop. A
// link that cannot be loaded gives "(unreadable)", not an error.
std::string DescribeLink(const std::string& path) {
    std::string description = "(unreadable)";
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return description;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        WCHAR wide[MAX_PATH];
        // IPersistFile takes wide names only.
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            char target[MAX_PATH] = "", arguments[1024] = "", icon[MAX_PATH] = "";
            int index = 0;
            // The raw path keeps environment variables such as %WINDIR% unexpanded, as the link
            // stores them.
            link->GetPath(target, MAX_PATH, NULL, SLGP_RAWPATH);
            link->GetArguments(arguments, sizeof arguments);
            link->GetIconLocation(icon, MAX_PATH, &index);
            description = target;
            if (arguments[0]) description += std::string(" ") + arguments;
            if (icon[0]) description += "  (icon " + std::string(icon) + "," + std::to_string(index) + ")";
        }
        file->Release();
    }
    link->Release();
    return description;
}

}  // namespace

namespace {

// Carries the names to look for into the EnumWindows callback and the windows found back out of
// it. Both the full path and the last part are kept, because a folder window may show either as
// its title.
struct FOLDERSEARCH {
    std::string Folder, Name;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectFolderWindow(HWND window, LPARAM data) {
    FOLDERSEARCH* search = reinterpret_cast<FOLDERSEARCH*>(data);
    std::string title = IsWindowVisible(window) ? GetText(window) : std::string();
    if (!title.empty() && (lstrcmpiA(title.c_str(), search->Folder.c_str()) == 0 ||
                           lstrcmpiA(title.c_str(), search->Name.c_str()) == 0))
        search->Found.push_back(window);
    // TRUE keeps the enumeration going, so that all matching windows are collected and not just
    // the first.
    return TRUE;
}

}  // namespace

std::vector<std::string> CloseFolderWindows(const std::string& folder) {
    std::vector<std::string> closed;
    DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(folder.c_str());
    // A folder that does not exist can have no window, so this returns at once and spares the wait
    // below.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return closed;
    FOLDERSEARCH search{folder, folder.substr(folder.find_last_of('\\') + 1), {}};
    // The shell opens the folder a moment after the program asked for it.
    WaitFor(
        [&] {
            search.Found.clear();
            EnumWindows(CollectFolderWindow, reinterpret_cast<LPARAM>(&search));
            return !search.Found.empty();
        },
        kWait);
    // The shell's process of a folder window ends with its window. It holds the output of the
    // program that opened the folder (and so of a test run) while it lives, and an open folder
    // window keeps the folder from being deleted, so both are waited for; a process that stays
    // is ended, unless it is the one that owns the desktop.
    DWORD desktop = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktop);
    std::vector<HANDLE> processes;
    for (HWND window : search.Found) {
        // Read now, because the title is gone once the window has closed.
        closed.push_back(GetText(window));
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        HANDLE process = owner != desktop ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, owner) : NULL;
        if (process) processes.push_back(process);
        // Posted and not sent, so a slow window does not hold up the others; the wait below covers
        // them together.
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
    WaitFor(
        [&] {
            for (HWND window : search.Found)
                if (IsWindow(window)) return false;
            return true;
        },
        kWait);
    for (HANDLE process : processes) {
        if (WaitForSingleObject(process, kWait) == WAIT_TIMEOUT) TerminateProcess(process, 0);
        CloseHandle(process);
    }
    return closed;
}

// The order of names is kept and empty parts are skipped, so "a||b" gives two lines. A name with
// both kinds of file is reported as .LNK only.
std::vector<std::string> DescribeShortcuts(const std::string& folder, const std::string& names) {
    std::vector<std::string> lines;
    HRESULT com = CoInitialize(NULL);
    size_t start = 0;
    // The last name has no "|" after it: end is then the text's length and start becomes one more,
    // which ends the loop.
    while (start <= names.size()) {
        size_t end = names.find('|', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        std::string base = folder + "\\" + name;
        if (GetFileAttributesA((base + ".LNK").c_str()) != INVALID_FILE_ATTRIBUTES) {
            lines.push_back(name + ".LNK -> " + DescribeLink(base + ".LNK"));
        } else if (GetFileAttributesA((base + ".URL").c_str()) != INVALID_FILE_ATTRIBUTES) {
            char url[1024] = "";
            GetPrivateProfileStringA("InternetShortcut", "URL", "", url, sizeof url, (base + ".URL").c_str());
            lines.push_back(name + ".URL -> " + url);
        } else {
            lines.push_back(name + " -> (missing)");
        }
    }
    // Only a successful CoInitialize may be balanced. It also succeeds when COM was already
    // initialised the same way on this thread, and that call needs its counterpart too.
    if (SUCCEEDED(com)) CoUninitialize();
    return lines;
}

// Stops at the first file that fails; the files copied before it stay in the target folder.
std::string CopyFolderFiles(const std::string& from, const std::string& to)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((from + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return from;
    std::string failed;
    do {
        // Passes over "." and ".." as well, which are listed as folders.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // FALSE lets a file of the same name in the target be replaced.
        if (!CopyFileA((from + "\\" + data.cFileName).c_str(), (to + "\\" + data.cFileName).c_str(), FALSE))
            failed = data.cFileName;
    } while (failed.empty() && FindNextFileA(find, &data));
    FindClose(find);
    return failed;
}

std::string ScratchFolder(const std::string& stem)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns a path that ends in a backslash, so none is added. The process id keeps
    // runs at the same time apart. Only the name is made here, not the folder.
    return std::string(temp) + "quendal_" + stem + "_" + std::to_string(GetCurrentProcessId());
}

std::string NewDistribution(const std::string& from, const std::string& dist)
{
    // This also fails when dist already exists, so files are not mixed into an older folder. Its
    // parent folder must exist.
    if (!CreateDirectoryA(dist.c_str(), NULL)) return dist;
    return CopyFolderFiles(from, dist);
}

SETTINGRENAMES OwnPlaceRenames(const std::string& target, const std::string& group)
{
    std::string path = "*";
    // Each backslash is doubled in the value: the target C:\Test becomes *C:\\Test.
    for (char c : target) path += c == '\\' ? std::string("\\\\") : std::string(1, c);
    SETTINGRENAMES renames = {{"InstallPath", {"Quillfern Notes", path}},
                              {"StartmenuName", {"Quillfern Notes", group}}};
    // One key for each language. The semicolon is part of the text to match, so only a first field
    // with exactly that name is replaced and the rest of the value stays.
    for (const char* key : {"StartmenuOpts", "StartmenuOpts.de", "StartmenuOpts.fr", "StartmenuOpts.hu"})
        renames[key] = {"Quillfern;", group + ";"};
    return renames;
}

// With "Old" to be replaced by "New" for the key Name, the line Name=Older becomes Name=Newer:
// only the start of the value changes. The key must match everything before the first "=", blanks
// and case included.
std::string RenameSettings(const std::string& text, const SETTINGRENAMES& renames, std::string* problem)
{
    problem->clear();
    std::string out;
    size_t renamed = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line break ends at the last character; start then equals the
        // text's length and the loop ends.
        if (end == std::string::npos) end = text.size() - 1;
        std::string line = text.substr(start, end + 1 - start);
        start = end + 1;
        size_t eq = line.find('=');
        auto rename = eq == std::string::npos ? renames.end() : renames.find(line.substr(0, eq));
        if (rename != renames.end()) {
            const std::string& from = rename->second.first;
            if (line.compare(eq + 1, from.size(), from) != 0) {
                *problem = "unexpected value: " + line;
                // Returns the text as it came in, without the replacements already made in out.
                return text;
            }
            line.replace(eq + 1, from.size(), rename->second.second);
            renamed++;
        }
        out += line;
    }
    // Here, unlike above, the changed text is still returned: with five of six keys found, the
    // problem reads "5 of 6 keys renamed" and the five changes are in the result. Callers have to
    // look at problem before using it.
    if (renamed != renames.size())
        *problem = std::to_string(renamed) + " of " + std::to_string(renames.size()) + " keys renamed";
    return out;
}

}  // namespace samplewalk
