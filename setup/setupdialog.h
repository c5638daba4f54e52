// The wizard engine: the step table and the wizard frame SETUPDIALOGBOX, which shows the
// pages of a step table one at a time below a header and above the Back, Next and Cancel
// buttons. Main thread only; a worker talks to the frame through posted messages.
#pragma once

#include <stddef.h>
#include <windows.h>

#include "base/strings.h"
#include "gui/datadialogs.h"
#include "gui/wincontrols_win32.h"
#include "sdk/setuphook.h"

class SETUPDIALOGBOX;

// Runs one page: fills the page's items, shows it with SETUPDIALOGBOX::RunPage or decides
// without showing it, and returns a page result (WIZARD_NEXT, WIZARD_BACK, WIZARD_CANCEL,
// WIZARD_REPEAT, anything else shows the step again).
typedef int (*PFNSETUPPAGE)(SETUPDIALOGBOX* wizard, DATADIALOG* page);

// One step of the wizard. Product hooks receive the table with event 0 as SETUPHOOKSTEP
// entries, so the layout is fixed by the public header.
struct SETUPSTEP {
    int idstep;            // 0 ends the table
    int idtitle;           // header title text
    int idsubtitle;        // header subtitle text
    int iddialog;          // page template
    HMODULE hmodule;       // module of the template; NULL: the language module
    PFNSETUPPAGE pfnPage;
    int hookparam;         // handed to the page hook's event 5
};

static_assert(sizeof(SETUPSTEP) == sizeof(SETUPHOOKSTEP), "step entry layout");
static_assert(offsetof(SETUPSTEP, idstep) == offsetof(SETUPHOOKSTEP, idstep), "idstep");
static_assert(offsetof(SETUPSTEP, idtitle) == offsetof(SETUPHOOKSTEP, idtitle), "idtitle");
static_assert(offsetof(SETUPSTEP, idsubtitle) == offsetof(SETUPHOOKSTEP, idsubtitle), "idsubtitle");
static_assert(offsetof(SETUPSTEP, iddialog) == offsetof(SETUPHOOKSTEP, iddialog), "iddialog");
static_assert(offsetof(SETUPSTEP, hmodule) == offsetof(SETUPHOOKSTEP, hmodule), "hmodule");
static_assert(offsetof(SETUPSTEP, pfnPage) == offsetof(SETUPHOOKSTEP, pfnPage), "pfnPage");
static_assert(offsetof(SETUPSTEP, hookparam) == offsetof(SETUPHOOKSTEP, hookparam), "hookparam");

// Entries of a step table, the end entry included: at most STEPMAX - 1 steps.
constexpr int STEPMAX = SETUPHOOK_MAXSTEPS;

constexpr int STEPTYPE = SETUPHOOK_STEP_TYPE;
constexpr int STEPLICENSE = SETUPHOOK_STEP_LICENSE;
constexpr int STEPDIR = SETUPHOOK_STEP_DIR;
constexpr int STEPCOPY = SETUPHOOK_STEP_COPY;
constexpr int STEPGROUP = SETUPHOOK_STEP_GROUP;
constexpr int STEPADV = SETUPHOOK_STEP_ADV;
constexpr int STEPFINISH = SETUPHOOK_STEP_FINISH;
// Steps that the version-5 and version-6 product hooks insert before STEPADV.
constexpr int STEPDATAFOLDER = 15;
constexpr int STEPUSAGE = 16;

// Page results.
constexpr int WIZARD_CANCEL = SETUPHOOK_PAGE_CANCEL;
constexpr int WIZARD_BACK = SETUPHOOK_PAGE_BACK;
constexpr int WIZARD_NEXT = SETUPHOOK_PAGE_NEXT;
constexpr int WIZARD_REPEAT = SETUPHOOK_PAGE_REPEAT;
// Returned by a step's decision without its page (SETUPDIALOGBOX::fpWithoutPage): the page
// is needed.
constexpr int WIZARD_SHOWPAGE = -2;

// Sent (or posted) to the frame by a page or its worker: wParam is the id of the frame
// control that is to get the focus. Only the frame's own thread may move the focus.
constexpr UINT WMU_WIZARDFOCUS = WM_USER + 9;

// Dots per inch of the screen, and of the screen that shows window (the screen's where the
// system cannot tell per window).
int SystemDpi();
int WindowDpi(HWND window);

// The installation's step table, zero-ended, filled by the install driver.
extern SETUPSTEP steps[STEPMAX];

class SETUPDIALOGBOX : public DATADIALOGBOX {
public:
    DATADIALOG* pSubDlg;             // the page alive now, or NULL
    PFNNEWSETUPHOOK fpPageHook;      // receives events 5 and 6; NULL: none
    // Decides a step whose page would not be shown, without making the page (a page made
    // and destroyed unseen costs a window of every control): a page result, or
    // WIZARD_SHOWPAGE. NULL, as whenever a page hook is to see every page: every step's
    // page is made.
    int (*fpWithoutPage)(SETUPDIALOGBOX* wizard, int idstep);

    // Builds the hidden frame with the window title title. cancelquestion is asked when
    // the user cancels; subtitlesize is the subtitle's point size, -1 for the template's
    // font.
    SETUPDIALOGBOX(const STRING& title, const STRING& cancelquestion, int ignored, int subtitlesize);
    ~SETUPDIALOGBOX() override;

    // Walks the step table from its first entry. 1 when the user closed the step whose id is
    // finish, 0 when the wizard was cancelled or ran past the table's end.
    int Run(SETUPSTEP* steps, int finish);
    // Shows the current page and waits until a button or the page ends it; the page's
    // controls are copied into its data items before and back after. Returns the result.
    // Unattended, nothing is shown: Next, or Finish on the last page.
    int RunPage();
    // A page whose work runs on a worker thread: before the worker starts, the focus goes to
    // the page's first control (or the frame) and Back, Next and Cancel are disabled (the
    // worker enables them when it is done); Escape and the close box do nothing meanwhile.
    void DisableButtonsForWorker();
    // Then runs the page and waits for the worker, delivering the messages it still sends.
    // worker NULL: it could not be started, and Cancel (with Back when backonfailure) is
    // enabled again so the user is not stuck. Unattended, the page ends with the worker:
    // Cancel when the run failed or was cancelled, else Next (Finish on the last page). With
    // cancel, the /SILENT progress window's Cancel stays usable and calls it.
    int RunWorkerPage(HANDLE worker, BOOL backonfailure, void (*cancel)() = NULL);

    // Sets the header texts and creates the page from template dialog of module (NULL: the
    // language module) over the page area. pSubDlg is set even when the template could
    // not be created; the page then has no window.
    void CreatePage(int dialog, HMODULE module, const STRING& title, const STRING& subtitle);
    void DestroyPage();
    // Gives control the focus; while the frame is inactive it gets it when the frame is
    // activated, so a wizard started or shown behind another window keeps its choice.
    void FocusControl(HWND control);
    // For the next RunPage only: the page's controls do not take the first focus, which stays
    // on the frame's default button (a page that only offers something on the side).
    void KeepButtonFocus() { ButtonFocus = TRUE; }
    // For the next RunPage only: Cancel asks there, and "go on" stays on the page instead of
    // showing its step anew, which would do the page's work again (the copy page).
    void AskCancelOnPage() { CancelOnPage = TRUE; }
    // The control that has the focus, or gets it when the frame is next activated.
    HWND FocusedControl() const { return hFocus; }
    // The caption's and task bar's icons (small and large) from the program's icon id, in the
    // sizes of the frame's screen; again whenever the frame moves to a screen of another DPI.
    void SetWindowIcon(int id);
    // The header band's icon from the program's icon id in the header's size; 0 removes it.
    // FALSE when the program has no such icon (the header then shows none).
    BOOL SetHeaderIcon(int id);
    // The picture of the current page's static control id: of the program's bitmaps first,
    // first + 1 and first + 2, drawn for 100, 150 and 200 %, the one closest to the frame's
    // scaling, shown as drawn; chosen again whenever the frame moves to a screen of another
    // DPI. Pixels of colour transparent take the dialog's background. The frame owns the
    // picture until the page goes; id 0 removes it.
    void SetPagePicture(int id, int first, COLORREF transparent);
    // The DPI of the frame's screen, as the last move to another screen told it.
    int FrameDpi() const;

    HWND GetDialogWindow() override { return DIALOG::hWnd; }
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL IsDialogMessage(HWND hwnd, MSG* msg) override;

private:
    HFONT hTitleFont;
    HFONT hSubtitleFont;
    int SubtitleSize;
    STRING CancelQuestion;
    HLINE3D* pHeaderLine;
    HLINE3D* pButtonLine;
    HWND hFocus;    // the control that has, or gets on activation, the focus
    BOOL ButtonFocus = FALSE;
    BOOL CancelOnPage = FALSE;
    BOOL CancelAsked = FALSE;    // the page asked, and the user quits
    int WindowIconId;
    int HeaderIconId;
    HICON hBigIcon;
    HICON hSmallIcon;
    HICON hHeaderIcon;
    int Dpi = 0;             // from the last WM_DPICHANGED; 0: the window's
    int PictureId = 0;
    int PictureFirst = 0;
    COLORREF PictureTransparent = 0;
    HBITMAP hPicture = NULL;

    BOOL LastPage;

    void SetupButtons(BOOL first, BOOL last);
    // The worker page of an unattended run: no page to press, only the worker to wait for.
    int RunUnattendedWorkerPage(HANDLE worker, void (*cancel)());
    void MakeDefaultButton(int id);
    // Draws the default frame on the one push button that Enter presses now.
    void DrawDefaultButton();
    BOOL RestoreFocus();
    // TRUE when the user chose to go on with the wizard after Cancel.
    BOOL AskCancel();
};
