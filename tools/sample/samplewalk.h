// Walks the wizard of a running setup.exe as a person would: keeps what each page
// preselects, accepts the licence, waits for the copy or the removal, answers the boxes that
// come up, and presses Finish. Pages are told apart by their controls, not by their texts,
// so the walk works in every language of the program.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uidriver.h"

namespace samplewalk {

enum PAGEKIND {
    PAGE_UNKNOWN,
    PAGE_TYPE,
    PAGE_LICENSE,
    PAGE_DIR,
    PAGE_COPY,
    PAGE_GROUP,
    PAGE_ADVERTISE,
    PAGE_FINISH,
    PAGE_FEEDBACK,
    PAGE_REMOVAL_OPTIONS,
    PAGE_REMOVING,
};

// "type", "licence", ... for logs and picture names.
const char* PageKindName(PAGEKIND kind);
// The kind of a page of the installation or the removal, by the controls its template holds.
PAGEKIND KindOfPage(HWND page);

// Frame and page control ids that the walk uses.
constexpr int kBack = 148;
constexpr int kNext = 149;
constexpr int kCancel = IDCANCEL;
constexpr int kLicenseAgree = 301;
constexpr int kDesktopIcon = 301;
constexpr int kRadioFirst = 401;
constexpr int kRadioSecond = 402;
constexpr int kRadioThird = 403;
constexpr int kDirEdit = 201;

// One page or box the walk met, and what the person did there.
struct WALKSTEP {
    bool IsBox = false;
    PAGEKIND Kind = PAGE_UNKNOWN;
    std::string Title;    // header title, or the box's title
    std::string Text;     // header subtitle, or the box's text
    std::string Action;   // "Next", "Finish", "Yes", ...
    std::string Picture;  // file name of its picture, empty when none was saved
};

struct WALKOPTIONS {
    // Folder (Windows path) that receives a picture of every page and box, each drawn by the
    // window itself in the program's own process; empty: none. A picture that cannot be drawn
    // fails the walk.
    std::string PicturesDir;
    // Number of the first picture; pictures are numbered in the order they are taken.
    int FirstPicture = 1;
    // The file name of the picture with that number of a step; unset: "NN-<title>.png".
    std::function<std::string(int number, const WALKSTEP& step)> PictureName;
    // Checks a picture of the step's window before it is saved; a text it returns is why the
    // picture is not that window's, and fails the walk.
    std::function<std::string(HWND window, const WALKSTEP& step, const uidriver::PICTURE& picture)>
        CheckPicture;
    // The person's answer when asked whether an existing file is to be replaced.
    int OverwriteAnswer = IDYES;
    // The longest time a page or the copy may take before the walk gives up.
    DWORD StepTimeout = 120000;
    // Whether the person leaves "Start <product>" ticked on the finish page. The readme
    // option is always unticked: it opens the system's text viewer, which stays open.
    bool StartProduct = false;
};

// The steps, one line each ("page type: Welcome ... -> Next").
std::string Report(const std::vector<WALKSTEP>& steps);

// Texts of the language modules in folder: one text in every language.
std::vector<std::string> ModuleTexts(const std::string& folder, int id);

// The process id of a program that the process parentId started, 0 when none was started
// within timeoutMs. The removal goes on in such a copy of setup.exe.
DWORD WaitChildProcess(DWORD parentId, DWORD timeoutMs);

class WALKER {
public:
    // The running setup program with process id processId, whose language modules lie in
    // moduleFolder (for the texts of the boxes it answers).
    WALKER(DWORD processId, const std::string& moduleFolder, const WALKOPTIONS& options);
    ~WALKER();
    WALKER(const WALKER&) = delete;
    WALKER& operator=(const WALKER&) = delete;

    // Called once per page when it is ready for the person, before the walk acts on it.
    std::function<void(PAGEKIND kind, HWND wizard, HWND page)> OnPage;

    // Tells that the program has passed its work on to another process and only waits for
    // that one now; the walk then ends at once.
    std::function<bool()> HandedOver;

    // Walks until the program ends (or hands over). True when it ended by itself with every
    // step answered in time; *exitCode then holds its exit code (untouched after a hand-over).
    // On false, Failure() says why.
    bool Run(DWORD* exitCode = nullptr);

    const std::vector<WALKSTEP>& Steps() const { return Done; }
    const std::string& Failure() const { return Why; }
    // The number the next picture would get.
    int NextPicture() const { return Options.FirstPicture + Pictures; }
    std::string Report() const { return samplewalk::Report(Done); }

private:
    DWORD ProcessId;
    HANDLE Process;
    std::string Modules;
    WALKOPTIONS Options;
    std::vector<WALKSTEP> Done;
    std::string Why;
    int Pictures = 0;
    // Set once the person has chosen to stop copying; the walk then leaves the wizard.
    bool Stopping = false;
    // Why the first picture that was asked for could not be drawn; the walk then fails.
    std::string PictureFailure;

    bool IsRunning() const;
    bool Going() const { return IsRunning() && !(HandedOver && HandedOver()); }
    HWND FindBox() const;
    HWND FindWizard() const;
    void Picture(HWND window, WALKSTEP& step);
    void AnswerBox(HWND box);
    bool ActOnPage(PAGEKIND kind, HWND wizard, HWND page, WALKSTEP& step);
};

// A text value of the uninstall record inikey; empty when it is missing.
std::string UninstallValue(const std::string& inikey, const char* name);
// A stored command split as Windows reads it: the program (in quotes, or up to the first
// blank) and the arguments after it. False when there is no program.
bool SplitCommand(const std::string& command, std::string* program, std::string* arguments);

// Runs the uninstall command of the record inikey as Windows does, and walks what it starts:
// the program in the product folder, which asks and hands the work to a copy of itself, and
// then the removal wizard of that copy. The steps of both go to *steps and the copy's path to
// *copy (empty when the removal ran in the product folder). True when everything went
// through; otherwise *failure says why. With byHand the person clicks: it only waits.
bool WalkRemoval(const std::string& inikey, const WALKOPTIONS& options, bool byHand, std::vector<WALKSTEP>* steps,
                 std::string* copy, std::string* failure);

// Shortcut files (".LNK", ".URL") in folder whose names (without extension) are listed in
// names ("a|b|c"), each as "name.LNK -> target arguments" or "name.URL -> address".
std::vector<std::string> DescribeShortcuts(const std::string& folder, const std::string& names);

// Closes the shell's windows of folder (an existing program group that the installation
// opened), as a person closes them after a look; waits a bounded time for them to open and
// to close again. Returns the titles of the windows it closed.
std::vector<std::string> CloseFolderWindows(const std::string& folder);

// Copies the files (not the folders) of the folder from into the folder to, which exists; the
// name of the first file that could not be copied, or of from when it cannot be listed; empty
// when all went well.
std::string CopyFolderFiles(const std::string& from, const std::string& to);
// The path of a scratch folder in the temporary folder: "quendal_<stem>_<process id>".
std::string ScratchFolder(const std::string& stem);
// Makes the new folder dist and copies the files of the distribution folder from into it; as
// CopyFolderFiles, or dist when it cannot be made.
std::string NewDistribution(const std::string& from, const std::string& dist);

// Values of a setup.cfg text to change: key -> (the value's start as the sample ships it, what
// takes its place).
using SETTINGRENAMES = std::map<std::string, std::pair<std::string, std::string>>;
// text with the start of each named key's value replaced, every other line as it was; problem
// (empty when all went well) names a line whose value does not start as expected, or keys
// that were not found.
std::string RenameSettings(const std::string& text, const SETTINGRENAMES& renames, std::string* problem);
// The renames that install the sample into target (an "InstallPath" value of a full path) and
// give its program group and the group's shortcut, in every language, the name group.
SETTINGRENAMES OwnPlaceRenames(const std::string& target, const std::string& group);

}  // namespace samplewalk
