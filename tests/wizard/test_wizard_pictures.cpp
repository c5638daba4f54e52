// Every page template of every language module shown inside the wizard frame, with the
// texts the program puts into it, and the program's message boxes: one picture each, drawn
// from the window itself, in the build tree's gallery ("pictures/gallery/templates/<dpi>"),
// which so also shows the pages and boxes that the real run of test_gallery_run.cpp does not
// meet (the usage type, the data folder, the mail dialog, the questions of a failure); each
// checked to show its own page; no static text or button whose text needs more room than
// the control has; the icons and the finish picture in the sizes of the screen's DPI.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/osys_win32.h"
#include "gui/msgbox.h"
#include "gui/windraw_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "uidriver.h"
#include "wizard_driver.h"

using namespace wizardtest;

namespace {

// One parameter of the suite. Module is the file name handed to LoadLanguageModule; Name goes into
// the test's name, the picture files and the reports of clipped texts.
struct LANGUAGE {
    const char* Module;
    const char* Name;
};

// Each row becomes a test of its own, so a failure in one language does not keep the others from
// running.
const LANGUAGE kLanguages[] = {
    {"setupenglish.dll", "english"},
    {"setupgerman.dll", "german"},
    {"setupfrench.dll", "french"},
    {"setuphungarian.dll", "hungarian"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// LANGUAGE; without it a failure would print the struct as raw bytes.
void PrintTo(const LANGUAGE& language, std::ostream* out)
{
    *out << language.Name;
}

// Title and Subtitle are text ids for the step table. Name must begin with the nine characters
// "IDD_PAGE_", which the test cuts off for the file name: "IDD_PAGE_COPY" becomes "COPY".
struct PICTUREPAGE {
    int Dialog;
    const char* Name;
    int Title;
    int Subtitle;
};

// In the order of the installation and the removal; the finish page ends the table.
const PICTUREPAGE kPages[] = {
    {IDD_PAGE_INSTALL_TYPE, "IDD_PAGE_INSTALL_TYPE", IDS_TYPE_TITLE, IDS_TYPE_SUBTITLE},
    {IDD_PAGE_LICENSE, "IDD_PAGE_LICENSE", IDS_LICENSE_TITLE, IDS_LICENSE_SUBTITLE},
    {IDD_PAGE_DIRECTORY, "IDD_PAGE_DIRECTORY", IDS_DIR_TITLE, IDS_DIR_SUBTITLE},
    {IDD_PAGE_COPY, "IDD_PAGE_COPY", IDS_COPY_TITLE, IDS_COPY_SUBTITLE},
    {IDD_PAGE_PROGRAM_GROUP, "IDD_PAGE_PROGRAM_GROUP", IDS_GROUP_TITLE, IDS_GROUP_SUBTITLE},
    {IDD_PAGE_USAGE_TYPE, "IDD_PAGE_USAGE_TYPE", IDS_USAGE_TITLE, IDS_USAGE_SUBTITLE},
    {IDD_PAGE_DATA_FOLDER, "IDD_PAGE_DATA_FOLDER", IDS_DATA_FOLDER_TITLE, IDS_DATA_FOLDER_SUBTITLE},
    {IDD_PAGE_ADVERTISEMENT, "IDD_PAGE_ADVERTISEMENT", IDS_ADV_TITLE, IDS_ADV_SUBTITLE},
    {IDD_PAGE_FEEDBACK, "IDD_PAGE_FEEDBACK", IDS_FEEDBACK_TITLE, IDS_FEEDBACK_SUBTITLE},
    {IDD_PAGE_REMOVAL_OPTIONS, "IDD_PAGE_REMOVAL_OPTIONS", IDS_REMOVAL_OPTIONS_TITLE,
     IDS_REMOVAL_OPTIONS_SUBTITLE},
    {IDD_PAGE_REMOVAL_PROGRESS, "IDD_PAGE_REMOVAL_PROGRESS", IDS_REMOVAL_PROGRESS_TITLE,
     IDS_REMOVAL_PROGRESS_SUBTITLE},
    {IDD_PAGE_FINISH, "IDD_PAGE_FINISH", IDS_FINISH_TITLE, IDS_FINISH_SUBTITLE},
};

// Long but realistic values of what the program puts into the texts.
const wchar_t kProductName[] = L"Vex";
// Appended to the title of the install type page twice: in FillTexts for the window and in the
// test for the title it expects. Both must use the same value, or the picture's title check fails.
const wchar_t kProductTitle[] = L"Vex 6.10";
const wchar_t kAdvertisedProduct[] = L"Vex Terminal Suite";
const wchar_t kDataFolderName[] = L"VEX6 Dateien";
// Begins with a blank because FillTexts appends it directly to the control's own text.
const wchar_t kProgramDataFolder[] = L" (C:\\Program Files (x86)\\VEX6\\Benutzerdateien)";

const char* gLanguageName = "";
// Problems found by Check on any page, in the mail dialog or elsewhere. The page procedures have a
// fixed signature and cannot reach the fixture, so the list is global; SetUp empties it and the
// test reports it once at its end.
std::vector<std::string> gClipped;

// Reads from whatever language module gResourceModule names at the moment. A missing text gives an
// empty string, and one longer than 2047 characters is cut.
std::wstring WideText(int id)
{
    wchar_t buffer[2048];
    int n = LoadStringW(gResourceModule, id, buffer, 2048);
    return std::wstring(buffer, n > 0 ? n : 0);
}

std::wstring ControlText(HWND control)
{
    wchar_t buffer[2048] = {};
    GetWindowTextW(control, buffer, 2048);
    return buffer;
}

// The search goes on behind the inserted text, so a replacement that itself contains the
// placeholder is not replaced again and the loop ends. A short placeholder also matches the start
// of a longer one: replacing "$PROG" in "$PROGRAM" leaves "RAM" behind the name.
void Replace(std::wstring& text, const wchar_t* what, const wchar_t* with)
{
    size_t length = wcslen(what);
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + wcslen(with)))
        text.replace(at, length, with);
}

// Works on the text the control shows now, so texts set earlier are kept. A text without the
// placeholder is written back unchanged.
void ReplaceInControl(HWND dialog, int id, const wchar_t* what, const wchar_t* with)
{
    HWND control = GetDlgItem(dialog, id);
    std::wstring text = ControlText(control);
    Replace(text, what, with);
    SetWindowTextW(control, text.c_str());
}

std::string Narrow(const std::wstring& text)
{
    // The first call only asks for the size in bytes, the second fills the string. The length is
    // passed explicitly, so no terminating zero is counted, and an empty text gives an empty
    // string.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], size, NULL, NULL);
    return out;
}

bool IsClass(HWND window, const char* name)
{
    char classname[64] = {};
    GetClassNameA(window, classname, sizeof(classname));
    // Window class names do not depend on case, so the comparison ignores it as well.
    return lstrcmpiA(classname, name) == 0;
}

// The room the control's text needs, measured in the control's own font the way the
// control draws it, and the room it has; false for controls without a text to measure.
bool Measure(HWND control, SIZE* need, SIZE* have)
{
    std::wstring text = ControlText(control);
    if (text.empty()) return false;
    LONG style = GetWindowLongA(control, GWL_STYLE);
    RECT client;
    GetClientRect(control, &client);
    int marginx = 0, marginy = 0;
    bool wrap = false;
    // With DT_CALCRECT nothing is drawn; DrawTextW only changes the rectangle to the size the text
    // takes.
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    if (IsClass(control, "Static")) {
        LONG type = style & SS_TYPEMASK;
        // Icon, bitmap, frame and owner-drawn statics have no text to fit and are left out.
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
            type != SS_LEFTNOWORDWRAP)
            return false;
        // Centring vertically or shortening with an ellipsis makes a static control draw a single
        // line, so such a control must not be measured as wrapped text.
        wrap = (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) &&
               !(style & (SS_CENTERIMAGE | SS_ELLIPSISMASK));
        // Without this style an "&" marks the access key and takes no room; with it the "&" is
        // drawn and has to be measured.
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    } else if (IsClass(control, "Button")) {
        LONG type = style & BS_TYPEMASK;
        switch (type) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            // The raised edge and the focus rectangle.
            marginx = 6;
            marginy = 4;
            break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE:
            // The check box or radio circle and the gap behind it.
            marginx = GetSystemMetrics(SM_CXMENUCHECK) + 4;
            break;
        case BS_GROUPBOX:
            // The frame line runs on both sides of the caption.
            marginx = 16;
            break;
        default:
            return false;
        }
        // A button's caption stays on one line unless the style asks for more, however high the
        // button is.
        wrap = (style & BS_MULTILINE) != 0;
    } else {
        return false;
    }
    // This decides where a lack of room shows. Wrapped text keeps the given width and grows in
    // height, except that a single word wider than the room widens it; text on one line grows only
    // in width.
    format |= wrap ? DT_WORDBREAK : DT_SINGLELINE;

    HDC dc = GetDC(control);
    HFONT font = (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
    // A control that answers WM_GETFONT with NULL uses the system font, which a fresh device
    // context already has selected.
    HGDIOBJ old = font ? SelectObject(dc, font) : NULL;
    // The margin is taken off before measuring and added again afterwards, so both sizes refer to
    // the whole control. A group box 200 wide offers 200 - 16 = 184; a caption of 190 then needs
    // 190 + 16 = 206 and is reported.
    RECT room = {0, 0, client.right - marginx, 0};
    DrawTextW(dc, text.c_str(), (int)text.size(), &room, format);
    // The control's font is taken out of the device context before that is released; the font
    // belongs to the control's side and is not deleted here.
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);

    need->cx = room.right + marginx;
    need->cy = room.bottom + marginy;
    have->cx = client.right;
    have->cy = client.bottom;
    return true;
}

// Makes up to two entries in gClipped for one control, one for its text and one for its position.
// It does not look at whether the control is shown; CheckChildren does that.
void Check(HWND control, const char* dialog)
{
    SIZE need, have;
    int id = GetDlgCtrlID(control);
    std::string where = std::string(gLanguageName) + " " + dialog + " control " + std::to_string(id);
    // The sizes are set only when Measure returns true, so its result has to be tested first. Text
    // that fits exactly is accepted.
    if (Measure(control, &need, &have) && (need.cx > have.cx || need.cy > have.cy))
        gClipped.push_back(where + ": text needs " + std::to_string(need.cx) + "x" + std::to_string(need.cy) +
                           ", control has " + std::to_string(have.cx) + "x" + std::to_string(have.cy) + ": \"" +
                           Narrow(ControlText(control)) + "\"");

    // A control that reaches past its dialog is cut off by it.
    HWND parent = GetParent(control);
    RECT inside, rect;
    GetClientRect(parent, &inside);
    GetWindowRect(control, &rect);
    // GetWindowRect gives screen coordinates. The rectangle is converted as two points into the
    // parent's client area, where it can be compared with the client rectangle.
    MapWindowPoints(NULL, parent, (POINT*)&rect, 2);
    // Touching an edge is allowed, since right and bottom lie one past the last pixel: in a dialog
    // 300 wide, right = 300 passes and 301 is reported.
    if (rect.left < inside.left || rect.top < inside.top || rect.right > inside.right || rect.bottom > inside.bottom)
        gClipped.push_back(where + ": reaches outside its dialog");
}

// Every shown control of dialog; child dialogs are checked on their own.
void CheckChildren(HWND dialog, const char* name)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Tests the control's own style bit, because IsWindowVisible would also be false for a
        // shown control whose dialog is still hidden. "#32770" is the system's dialog class, so a
        // page lying in the frame is not measured as a control of the frame.
        if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) || IsClass(child, "#32770")) continue;
        Check(child, name);
    }
}

// Returns NULL for a dialog that is not in kPages; the result points into the table and needs no
// freeing.
const PICTUREPAGE* PageOf(int dialog)
{
    for (const PICTUREPAGE& page : kPages)
        if (page.Dialog == dialog) return &page;
    return NULL;
}

// Puts in the texts that the program's page procedures put in.
void FillTexts(HWND frame, HWND page, int dialog)
{
    switch (dialog) {
    case IDD_PAGE_INSTALL_TYPE:
        // The title belongs to the frame, not to the page, hence the different window. The test
        // builds the same text for its Picture action.
        SetDlgItemTextW(frame, IDC_WIZARD_TITLE, (WideText(IDS_TYPE_TITLE) + kProductTitle).c_str());
        break;
    case IDD_PAGE_DIRECTORY:
        SetDlgItemTextW(page, IDC_DIR_NOTICE, WideText(IDS_DIR_NOTICE_V6).c_str());
        break;
    case IDD_PAGE_COPY:
        SetDlgItemTextW(page, IDC_COPY_STATUS, WideText(IDS_COPY_DONE).c_str());
        break;
    case IDD_PAGE_DATA_FOLDER: {
        ReplaceInControl(page, IDC_DATA_USER_PROFILE, L"$(PATH)", kDataFolderName);
        HWND program = GetDlgItem(page, IDC_DATA_PROGRAM_FOLDER);
        SetWindowTextW(program, (ControlText(program) + kProgramDataFolder).c_str());
        break;
    }
    case IDD_PAGE_ADVERTISEMENT:
        // Header and teasers hold the same placeholder but receive different names: the short one
        // in the title and first teaser, the long one in the subtitle and second teaser.
        ReplaceInControl(frame, IDC_WIZARD_TITLE, L"$PROG", kProductName);
        ReplaceInControl(frame, IDC_WIZARD_SUBTITLE, L"$PROG", kAdvertisedProduct);
        ReplaceInControl(page, IDC_ADV_TEASER1, L"$PROG", kProductName);
        ReplaceInControl(page, IDC_ADV_TEASER2, L"$PROG", kAdvertisedProduct);
        break;
    case IDD_PAGE_FINISH: {
        ReplaceInControl(frame, IDC_WIZARD_SUBTITLE, L"$PROG", kProductName);
        std::wstring message = WideText(IDS_INSTALL_DONE);
        Replace(message, L"$PROGRAM", kProductTitle);
        SetDlgItemTextW(page, IDC_FINISH_MESSAGE, message.c_str());
        break;
    }
    default:
        break;
    }
}

// The step procedure of the pages before the finish page. It completes texts and fonts, measures
// them, and only then tells the driver and runs the page; its result goes back to the engine,
// which chooses the next step by it.
int PicturePage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    HWND frame = wizard->Hwnd();
    HWND pagewindow = page->Hwnd();
    const PICTUREPAGE* info = PageOf(page->Id);
    const char* name = info ? info->Name : "unknown page";
    FillTexts(frame, pagewindow, page->Id);

    // The advertisement page shows its teasers and description in fonts of its own.
    HFONT teaser1 = NULL, teaser2 = NULL, description = NULL;
    if (page->Id == IDD_PAGE_ADVERTISEMENT) {
        teaser1 = CreateDisplayFont("Arial", 12, TRUE, FALSE, FALSE, 1252);
        teaser2 = CreateDisplayFont("Arial", 9, TRUE, FALSE, FALSE, 1252);
        description = CreateDisplayFont("Arial", 8, FALSE, FALSE, FALSE, 1252);
        // The fonts must be in the controls before CheckChildren runs, because Measure asks each
        // control for its font.
        SendDlgItemMessageA(pagewindow, IDC_ADV_TEASER1, WM_SETFONT, (WPARAM)teaser1, TRUE);
        SendDlgItemMessageA(pagewindow, IDC_ADV_TEASER2, WM_SETFONT, (WPARAM)teaser2, TRUE);
        SendDlgItemMessageA(pagewindow, IDC_ADV_DESCRIPTION, WM_SETFONT, (WPARAM)description, TRUE);
    }

    // The frame is checked again for each page, since its title and subtitle change with the page.
    CheckChildren(frame, (std::string("IDD_WIZARD_FRAME with ") + name).c_str());
    CheckChildren(pagewindow, name);
    if (page->Id == IDD_PAGE_REMOVAL_PROGRESS) {
        // Shown in place of the status line once the data are removed as well.
        HWND removed = GetDlgItem(pagewindow, IDC_REMOVE_DATA_STATUS);
        // Measured by a direct call to Check, which works on a hidden control too, while
        // CheckChildren would pass over it.
        SetWindowTextW(removed, WideText(IDS_REMOVAL_DATA_REMOVED).c_str());
        Check(removed, name);
    }

    // The icons are changed on the install type and feedback pages, and the script runs
    // IconProblem on just these two.
    if (page->Id == IDD_PAGE_INSTALL_TYPE) wizard->SetHeaderIcon(1);
    if (page->Id == IDD_PAGE_FEEDBACK) {
        wizard->SetHeaderIcon(2);
        wizard->SetWindowIcon(2);
    }

    // From here on the driver's thread may take the picture and click, so everything the picture
    // is to show must be in place before this call.
    SignalPageShown();
    int result = wizard->RunPage();

    // The controls get the dialog's own font back before the display fonts are deleted; otherwise
    // they would go on holding handles of deleted fonts. On other pages the three fonts are NULL
    // and both loops do nothing.
    HFONT dialogfont = (HFONT)SendMessageA(pagewindow, WM_GETFONT, 0, 0);
    for (int id : {IDC_ADV_TEASER1, IDC_ADV_TEASER2, IDC_ADV_DESCRIPTION})
        if (teaser1) SendDlgItemMessageA(pagewindow, id, WM_SETFONT, (WPARAM)dialogfont, FALSE);
    for (HFONT font : {teaser1, teaser2, description})
        if (font) DeleteObject(font);
    return result;
}

// The finish page as the program fills it, with its picture for the frame's DPI.
int FinishPicturePage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    gSetupConfig["AppName"] = "Vex";
    gSetupConfig["FinishMsg"] = "Vex 6.10 is ready to use.";
    CheckChildren(page->Hwnd(), "IDD_PAGE_FINISH");
    SignalPageShown();
    // Here the program's own page procedure runs the page and returns only when it has ended, so
    // the signal to the driver has to come first.
    return SETUP::FinishPage(wizard, page);
}

// Returns 0 for a missing icon or a failed query, which IconProblem then reports as a wrong size.
int IconWidth(HICON icon)
{
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap = {};
    // An icon without colours has only a mask bitmap. Its width is still the icon's width, though
    // its height is doubled, so only the width is used.
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    // GetIconInfo creates new bitmaps that belong to the caller; without these deletions every
    // call would leak two GDI objects.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

// The header icon in the size of the frame's DPI, and the caption's icons.
std::string IconProblem(HWND frame)
{
    // The header icon is 32 pixels at 96 dpi and grows in proportion: at 144 dpi 32 * 144 / 96 =
    // 48.
    int want = MulDiv(32, WindowDpi(frame), 96);
    int header = IconWidth((HICON)SendDlgItemMessageA(frame, IDC_WIZARD_HEADER_ICON, STM_GETICON, 0, 0));
    int big = IconWidth((HICON)SendMessageA(frame, WM_GETICON, ICON_BIG, 0));
    int small = IconWidth((HICON)SendMessageA(frame, WM_GETICON, ICON_SMALL, 0));
    // The header must match exactly. For the caption it is enough that a small icon exists and
    // that the big one is wider.
    if (header != want || small == 0 || big <= small)
        return "icons: header " + std::to_string(header) + " (want " + std::to_string(want) + "), caption " +
               std::to_string(small) + " and " + std::to_string(big);
    return "";
}

std::string FinishPictureProblem(HWND frame)
{
    HWND picture = GetDlgItem(uidriver::CurrentPage(frame), IDC_FINISH_PICTURE);
    BITMAP bitmap = {};
    HBITMAP shown = (HBITMAP)SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0);
    if (!shown || !GetObjectA(shown, sizeof(bitmap), &bitmap)) return "the finish page shows no picture";
    int dpi = WindowDpi(frame);
    // The picture comes in three widths chosen by threshold, not scaled freely: 96 dpi expects
    // 150, 120 and 144 dpi expect 225, and 168 dpi or more expects 300.
    int want = dpi >= 168 ? 300 : dpi >= 120 ? 225 : 150;
    if (bitmap.bmWidth != want)
        return "finish picture " + std::to_string(bitmap.bmWidth) + " wide at " + std::to_string(dpi) + " dpi";
    return "";
}

// DRIVER::While passes its function a single untyped pointer, so what ShowBox needs travels in
// this struct, which must live until While returns.
struct BOXSHOW {
    HWND Owner;
    int Text;
    bool Question;
};

// Runs on the test's thread and blocks there until the driver, on its own thread, presses a button
// of the box. The answer is not used.
void ShowBox(void* context)
{
    const BOXSHOW* box = (const BOXSHOW*)context;
    STRING title = OSYS::GetStringFromResource(IDS_SETUP_TITLE);
    STRING text = OSYS::GetStringFromResource(box->Text);
    if (box->Question)
        DIDUZIVAZO::YesNoMsgBox(box->Owner, title, text);
    else
        DIDUZIVAZO::ErrorMsgBox(box->Owner, title, text);
}

void RunMail(void* context)
{
    DIALOG* mail = (DIALOG*)context;
    mail->RunModal();
}

// Points the program's globals for texts and for icons at the language module and at setup.exe for
// the length of one test, and holds the folder its pictures go to.
class WizardPictures : public ::testing::TestWithParam<LANGUAGE> {
protected:
    void SetUp() override
    {
        Saved = gResourceModule;
        Module = LoadLanguageModule(GetParam().Module);
        ASSERT_NE(Module, (HMODULE)NULL) << GetParam().Module;
        gResourceModule = Module;
        gLanguageName = GetParam().Name;
        gClipped.clear();
        ResetPages();
        Folder = BuildPath(QUENDAL_PICTURE_DIR);
        // CreateDirectoryA makes one level at a time, so the path is built step by step. Its
        // failure is not tested because the folder may exist from an earlier run.
        CreateDirectoryA(Folder.c_str(), NULL);
        Folder += "\\gallery";
        CreateDirectoryA(Folder.c_str(), NULL);
        Folder += "\\templates";
        CreateDirectoryA(Folder.c_str(), NULL);
        // A folder for each DPI keeps runs at different screen settings from overwriting each
        // other's pictures.
        Folder += "\\" + std::to_string(SystemDpi());
        CreateDirectoryA(Folder.c_str(), NULL);
        // The program's own icons and pictures, as setup.exe holds them.
        SavedInstance = gInstance;
        // Loaded as a data file, setup.exe only supplies its resources; none of its code runs.
        Program = LoadLibraryExA((BuildPath(QUENDAL_BIN_DIR) + "\\setup.exe").c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(Program, (HMODULE)NULL);
        gInstance = Program;
    }
    void TearDown() override
    {
        // The globals are put back before the modules are freed, so that neither is left naming an
        // unloaded module.
        gResourceModule = Saved;
        gInstance = SavedInstance;
        if (Module) FreeLibrary(Module);
        if (Program) FreeLibrary(Program);
    }

    // Pictures sort in the order the user meets them; the name says what they show.
    std::string PictureFile(int order, const std::string& name) const
    {
        char number[8];
        // Two digits keep the order when sorted by name, with 10 after 09. The fourth page in
        // English becomes "english-04-COPY.png".
        snprintf(number, sizeof number, "%02d", order);
        return Folder + "\\" + GetParam().Name + "-" + number + "-" + name + ".png";
    }

    HMODULE Saved = NULL;
    HINSTANCE SavedInstance = NULL;
    HMODULE Program = NULL;
    HMODULE Module = NULL;
    std::string Folder;
};

// Goes through three stages over one wizard frame: all pages in one run of the engine, then the
// mail dialog, then the message boxes. Clipped texts and picture names are gathered throughout and
// judged at the end.
TEST_P(WizardPictures, EveryDialogShowsUnclippedInsideTheWizardFrame)
{
    SETUPDIALOGBOX wizard(OSYS::GetStringFromResource(IDS_SETUP_TITLE),
                          OSYS::GetStringFromResource(IDS_CANCEL_INSTALL_QUESTION), 0, -1);
    ASSERT_TRUE(wizard.IsValid());

    SETUPSTEP table[STEPMAX];
    // Rows behind the last page stay zero. The table has STEPMAX rows, so kPages must not outgrow
    // it.
    memset(table, 0, sizeof(table));
    std::vector<ACTION> script;
    int count = 0;
    std::vector<std::string> files;
    for (const PICTUREPAGE& page : kPages) {
        bool last = page.Dialog == IDD_PAGE_FINISH;
        // Pages get the step numbers 100, 101 and so on by their place in kPages; the last one
        // gets STEPFINISH, the number that Run is told to finish with.
        table[count] = {last ? STEPFINISH : 100 + count, page.Title,       page.Subtitle, page.Dialog,
                        NULL, last ? FinishPicturePage : PicturePage, 0};
        // The expected title is put together as FillTexts does it for the window; a new
        // placeholder in a title has to be handled in both places.
        std::wstring title = WideText(page.Title);
        if (page.Dialog == IDD_PAGE_INSTALL_TYPE) title += kProductTitle;
        Replace(title, L"$PROG", kProductName);
        files.push_back(PictureFile(count + 1, std::string(page.Name).substr(9)));
        count++;
        script.push_back(Page());
        script.push_back(Picture(files.back(), title));
        if (page.Dialog == IDD_PAGE_INSTALL_TYPE || page.Dialog == IDD_PAGE_FEEDBACK) script.push_back(Probe(IconProblem));
        if (last) script.push_back(Probe(FinishPictureProblem));
        // The click comes last in each page's actions, because it ends the page that the picture
        // and the probes look at. The finish page is closed with the cancel button, the others
        // with Next.
        script.push_back(Click(last ? IDC_WIZARD_CANCEL : IDC_WIZARD_NEXT));
    }
    DRIVER driver(wizard, script);
    // The engine runs on this thread, which owns the windows, while the script plays on the
    // driver's thread.
    EXPECT_EQ(driver.Run(table, STEPFINISH), 1);
    EXPECT_TRUE(driver.Failures.empty()) << Describe(driver);

    // The mail dialog of the feedback page opens over the frame.
    STRING mailtitle = OSYS::GetStringFromResource(IDS_FEEDBACK_MAIL_TITLE).Token(0, "|");
    DIALOG mail(IDD_MAIL, wizard.Hwnd());
    ASSERT_TRUE(mail.IsValid());
    mail.SetText(mailtitle);
    // Measured before the driver starts, while the dialog exists but is not yet running modally.
    CheckChildren(mail.Hwnd(), "IDD_MAIL");
    files.push_back(PictureFile(count + 1, "MAIL"));
    // The mail dialog is a window of its own, so the script first has to find it by one of its
    // controls; Page would wait for a wizard page. It is left by Cancel, not by the send button.
    DRIVER maildriver(wizard, {WindowWith(IDC_MAIL_SEND), Picture(files.back()), Click(IDCANCEL)});
    maildriver.While(RunMail, &mail);
    EXPECT_TRUE(maildriver.Failures.empty()) << Describe(maildriver);

    // The boxes of the installation and the removal, over the frame.
    const struct {
        int Text;
        bool Question;
        const char* Name;
    } kBoxes[] = {
        {IDS_CANCEL_INSTALL_QUESTION, true, "BOX-CANCEL-INSTALL"},
        {IDS_OVERWRITE_QUESTION, true, "BOX-OVERWRITE"},
        {IDS_EXTRACT_FAILED_QUESTION, true, "BOX-EXTRACT-FAILED"},
        {IDS_CONFIG_UNREADABLE, false, "BOX-CONFIG-UNREADABLE"},
        {IDS_REMOVE_QUESTION, true, "BOX-REMOVE"},
        {IDS_REMOVE_ALL_QUESTION, true, "BOX-REMOVE-ALL"},
        {IDS_DELETE_DATA_QUESTION, true, "BOX-DELETE-DATA"},
        {IDS_CANCEL_REMOVAL_QUESTION, true, "BOX-CANCEL-REMOVAL"},
    };
    // The mail picture took number count + 1, so the boxes follow it: with 12 pages the mail
    // dialog is 13 and the boxes are 14 to 21.
    int order = count + 2;
    for (const auto& box : kBoxes) {
        files.push_back(PictureFile(order++, box.Name));
        BOXSHOW show = {wizard.Hwnd(), box.Text, box.Question};
        // The button must be one the box has: No for a question, OK for an error message. Each box
        // gets a fresh driver, so its failures are reported on their own.
        DRIVER boxdriver(wizard, {BoxPicture(files.back(), box.Question ? IDNO : IDOK)});
        boxdriver.While(ShowBox, &show);
        EXPECT_TRUE(boxdriver.Failures.empty()) << Describe(boxdriver);
    }

    // All findings go into one message, so a single run shows every text that has to be shortened
    // or given more room.
    std::string report;
    for (const std::string& line : gClipped) report += line + "\n";
    EXPECT_TRUE(gClipped.empty()) << report;
    for (const std::string& file : files)
        EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
}

// The last argument names each test after its language instead of a running number. googletest
// accepts only letters, digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Languages, WizardPictures, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LANGUAGE>& info) { return std::string(info.param.Name); });

}  // namespace
