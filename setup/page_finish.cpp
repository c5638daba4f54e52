// The last two pages: the advertisement of a related product, described by its own
// key=value file, and the finish page with the program's picture.
#include <windows.h>
#include <commctrl.h>

#include "base/hash.h"
#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/unicode.h"
#include "gui/datadialogitems.h"
#include "gui/windraw_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "setup/install.h"
#include "setup/outcome.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"
#include "setup/unattended.h"

namespace {

const int kFinishBitmap = 2070;
// Pixels of this colour in the finish picture take the dialog's own background.
const COLORREF kTransparentColour = RGB(255, 0, 0);

// The text of a control of window with every "$PROG" replaced by with.
void ReplaceInText(HWND window, int id, const STRING& with)
{
    CONTROL control(window, id);
    STRING text = control.GetText();
    text.Replace("$PROG", UNICODE::InCodePage(with, text.CodePage).Printable(), 1);
    control.SetText(text);
}

// A control's font for the length of a page: the page's own font is given back and the
// object's font deleted at the end.
class PAGEFONT {
public:
    PAGEFONT(HWND dialog, int id, int points, BOOL bold)
        : Control(GetDlgItem(dialog, id)),
          Previous(Control ? (HFONT)SendMessageA(Control, WM_GETFONT, 0, 0) : NULL),
          Font(CreateDisplayFont("Arial", points, bold, FALSE, FALSE, 1252))
    {
        if (Control && Font) SendMessageA(Control, WM_SETFONT, (WPARAM)Font, TRUE);
    }
    ~PAGEFONT()
    {
        if (Control && IsWindow(Control)) SendMessageA(Control, WM_SETFONT, (WPARAM)Previous, TRUE);
        if (Font) DeleteObject(Font);
    }
    PAGEFONT(const PAGEFONT&) = delete;
    PAGEFONT& operator=(const PAGEFONT&) = delete;

private:
    HWND Control;
    HFONT Previous;
    HFONT Font;
};

}  // namespace

namespace SETUP {

int AdvertisePage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    int result = WIZARD_NEXT;
    STRING file = ConfigValue("Advertise");
    HASH advertisement;
    if (file.IsEmpty() || !advertisement.Load(file)) {
        Logit("SETUP::AdvertisePage no advertisement (%s)\n", file.Printable());
        return result;
    }
    ResolveConfigKeys(advertisement, OSYS::GetStringFromResource(IDS_LANGUAGE_SUFFIX));

    HWND frame = wizard->Hwnd();
    HWND dialog = page->Hwnd();
    STRING appname = ConfigValue("AppName");
    STRING product = advertisement["Product"];
    if (product.IsNull()) product = "";
    ReplaceInText(frame, IDC_WIZARD_TITLE, appname);
    ReplaceInText(frame, IDC_WIZARD_SUBTITLE, product);

    PAGEFONT teaser1font(dialog, IDC_ADV_TEASER1, 12, TRUE);
    PAGEFONT teaser2font(dialog, IDC_ADV_TEASER2, 9, TRUE);
    PAGEFONT descriptionfont(dialog, IDC_ADV_DESCRIPTION, 8, FALSE);

    STRING teaser1 = advertisement["Teaser1"];
    if (teaser1.IsEmpty())
        ReplaceInText(dialog, IDC_ADV_TEASER1, appname);
    else
        CONTROL(dialog, IDC_ADV_TEASER1).SetText(teaser1);
    STRING teaser2 = advertisement["Teaser2"];
    if (teaser2.IsEmpty())
        ReplaceInText(dialog, IDC_ADV_TEASER2, product);
    else
        CONTROL(dialog, IDC_ADV_TEASER2).SetText(teaser2);

    STRING description = advertisement["Description"];
    CONTROL(dialog, IDC_ADV_DESCRIPTION).SetText(description.IsNull() ? STRING("") : description);
    STRING url = advertisement["Url"];
    // The button keeps its own words; the address is what it opens.
    page->AddItem(new PUSHITEM(IDC_ADV_LINK, &url, PUSHITEM::OpenCallback));

    // The offer is on the side: Enter goes on with the installation.
    if (!ConfigFlag("InstallSkipAdvertise")) {
        wizard->KeepButtonFocus();
        result = wizard->RunPage();
    }
    Logit("SETUP::AdvertisePage result=%d\n", result);
    return result;
}

}  // namespace SETUP

namespace {

// A file that a finish option names, relative to the target directory unless it is a full
// name; null when the key is missing or the file is not there.
STRING FinishFile(const char* key)
{
    STRING value = SETUP::ConfigValue(key);
    if (value.IsEmpty()) return STRING();
    FILENAME file(value);
    if (!file.IsAbsolute()) file = FILENAME(gInstallDir, value);
    if (!file.IsFile()) {
        Logit("SETUP::FinishPage %s names %s, which is not there\n", key, file.Printable());
        return STRING();
    }
    return file;
}

// Shows the option with its text, ticked, when there is something to start.
void OfferOption(HWND dialog, int id, const STRING& file, const STRING& text)
{
    HWND box = GetDlgItem(dialog, id);
    if (!box || file.IsNull()) return;
    CONTROL(dialog, id).SetText(text);
    SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    ShowWindow(box, SW_SHOW);
}

BOOL Ticked(HWND dialog, int id)
{
    HWND box = GetDlgItem(dialog, id);
    return box && IsWindowVisible(box) && SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

namespace SETUP {

int FinishPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    HWND frame = wizard->Hwnd();
    HWND dialog = page->Hwnd();

    ReplaceInText(frame, IDC_WIZARD_SUBTITLE, ConfigValue("AppName"));
    STRING message = ConfigValue("FinishMsg");
    if (message.IsNull()) message = "";
    // The last page says what the run's outcome says.
    if (GetOutcome() == OUTCOME_RESTART) message.Append(OSYS::GetStringFromResource(IDS_FINISH_RESTART));
    CONTROL(dialog, IDC_FINISH_MESSAGE).SetText(message);

    wizard->SetPagePicture(IDC_FINISH_PICTURE, kFinishBitmap, kTransparentColour);

    STRING program = FinishFile("FinishRunProgram");
    STRING readme = FinishFile("FinishReadme");
    OfferOption(dialog, IDC_FINISH_START, program,
                FillPlaceholders(OSYS::GetStringFromResource(IDS_FINISH_START), "$PROGRAM", ConfigValue("AppName"),
                                 "$PROGRAM", ConfigValue("AppName")));
    OfferOption(dialog, IDC_FINISH_README, readme, OSYS::GetStringFromResource(IDS_FINISH_README));

    int result = wizard->RunPage();
    // Unattended, nothing is started or opened at the end.
    const BOOL person = !IsSilent();
    // Started once the user closed the wizard, and not waited for: the product keeps running
    // after Setup has ended.
    if (person && result == WIZARD_CANCEL && Ticked(dialog, IDC_FINISH_START)) {
        BOOL started = OSYS::StartProgram(program.Text(), NULL, FILENAME(program).DirPart().Text(), NULL, 0);
        Logit("SETUP::FinishPage start %s ok=%d\n", program.Printable(), started);
    }
    if (person && result == WIZARD_CANCEL && Ticked(dialog, IDC_FINISH_README)) {
        BOOL opened = OSYS::OpenDocument(readme.Text(), frame);
        Logit("SETUP::FinishPage readme %s ok=%d\n", readme.Printable(), opened);
    }
    return result;
}

}  // namespace SETUP
