// The licence agreement page: the agreement in the user's language or nation, the check box
// that must be ticked before Next can be pressed, and printing of the agreement.
#include <windows.h>

#include "base/osys_win32.h"
#include "base/unicode.h"
#include "gui/datadialogitems.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "services/printer_win32.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"

namespace {

// Picks an agreement number from the user's nation and the language module, then turns that number
// into a text from a file or, failing that, from the program itself. LicenseText delivers the text
// ready for display, with the product's name filled in and Windows line ends, and the page and the
// printer share that one string. LicenseWithoutPage settles the cases that need no dialog, and
// LicensePage repeats the same tests for itself. Both depend on gInstallType, which the
// installation type page must have set before.
const int kGermanAgreement = 49;
const int kFrenchAgreement = 12;

// Nations whose users read the German agreement: Austria, Germany, Switzerland.
const int kGermanNations[] = {14, 94, 223};

// The agreement for every number but the German one. A line break stands only at the end of a
// paragraph or heading, so the width of the text field decides where lines wrap. LicenseText
// replaces $PROGRAM and turns the "\n" into "\r\n".
const char kEnglishLicense[] =
    "LICENSE AGREEMENT FOR $PROGRAM\n"
    "\n"
    "Please read this agreement carefully. By installing or using the software you accept its "
    "terms. If you do not accept them, do not install the software.\n"
    "\n"
    "1. Licence. Quendal grants you a non-exclusive, non-transferable right to install and "
    "use $PROGRAM on the computers of your organisation, in the number of copies for which "
    "you hold licences.\n"
    "\n"
    "2. Restrictions. You may not rent, lend or sublicense the software, and you may not "
    "remove copyright notices or other marks of ownership from it. You may not reverse "
    "engineer, decompile or disassemble the software except where the law expressly allows "
    "it.\n"
    "\n"
    "3. Ownership. The software is licensed, not sold. Quendal and its suppliers keep all "
    "rights in it that this agreement does not expressly grant.\n"
    "\n"
    "4. Warranty. Quendal warrants for ninety days from delivery that the software works "
    "substantially as its documentation describes. Beyond that, the software is provided "
    "as it is, without any further warranty.\n"
    "\n"
    "5. Limitation of liability. Quendal is liable only for damage caused intentionally or "
    "by gross negligence. Liability for lost profits, lost data or consequential damage is "
    "excluded as far as the law permits.\n"
    "\n"
    "6. Termination. The licence ends automatically when you break this agreement. You must "
    "then remove every copy of the software.\n"
    "\n"
    "7. General. This agreement is the whole agreement between you and Quendal about the "
    "software. Should one of its terms be invalid, the remaining terms stay in force.\n";

// Code page 1252, like every text of the language modules.
const char kGermanLicense[] =
    "LIZENZVERTRAG F\xDCR $PROGRAM\n"
    "\n"
    "Bitte lesen Sie diesen Vertrag sorgf\xE4ltig. Mit der Installation oder Nutzung der "
    "Software erkennen Sie seine Bedingungen an. Wenn Sie ihnen nicht zustimmen, "
    "installieren Sie die Software nicht.\n"
    "\n"
    "1. Lizenz. Quendal r\xE4umt Ihnen das nicht ausschlie\xDFliche, nicht \xFC" "bertragbare "
    "Recht ein, $PROGRAM auf den Computern Ihrer Organisation in der Anzahl von Kopien zu "
    "installieren und zu nutzen, f\xFCr die Sie Lizenzen besitzen.\n"
    "\n"
    "2. Einschr\xE4nkungen. Sie d\xFCrfen die Software weder vermieten noch verleihen oder "
    "unterlizenzieren und keine Urheberrechtsvermerke oder sonstigen Eigentumshinweise "
    "entfernen. Sie d\xFCrfen die Software nicht zur\xFC" "ckentwickeln, dekompilieren oder "
    "disassemblieren, soweit das Gesetz dies nicht ausdr\xFC" "cklich erlaubt.\n"
    "\n"
    "3. Eigentum. Die Software wird lizenziert, nicht verkauft. Alle Rechte, die dieser "
    "Vertrag nicht ausdr\xFC" "cklich einr\xE4umt, verbleiben bei Quendal und seinen "
    "Lieferanten.\n"
    "\n"
    "4. Gew\xE4hrleistung. Quendal gew\xE4hrleistet f\xFCr neunzig Tage ab Lieferung, dass "
    "die Software im Wesentlichen so arbeitet, wie ihre Dokumentation es beschreibt. "
    "Dar\xFC" "ber hinaus wird die Software ohne weitere Gew\xE4hrleistung \xFC" "berlassen, "
    "wie sie ist.\n"
    "\n"
    "5. Haftungsbeschr\xE4nkung. Quendal haftet nur f\xFCr vors\xE4tzlich oder grob "
    "fahrl\xE4ssig verursachte Sch\xE4" "den. Die Haftung f\xFCr entgangenen Gewinn, "
    "Datenverlust oder Folgesch\xE4" "den ist ausgeschlossen, soweit das Gesetz es "
    "zul\xE4sst.\n"
    "\n"
    "6. K\xFCndigung. Die Lizenz endet ohne weiteres, wenn Sie gegen diesen Vertrag "
    "versto\xDF" "en. Sie m\xFCssen dann alle Kopien der Software entfernen.\n"
    "\n"
    "7. Allgemeines. Dieser Vertrag ist die vollst\xE4ndige Vereinbarung zwischen Ihnen und "
    "Quendal \xFC" "ber die Software. Sollte eine seiner Bestimmungen unwirksam sein, bleiben "
    "die \xFC" "brigen in Kraft.\n";

// GetUserGeoID is looked up at run time because old versions of Windows do not have it; linking to
// it directly would keep the program from starting there.
typedef GEOID(WINAPI* PFNGETUSERGEOID)(GEOCLASS geoclass);

// Runs when the Print button is pressed. text is the address that LicensePage gave to the
// PUSHITEM, so what is printed is the agreement on the screen.
int PrintAgreement(int callbackdata, int value, HWND window, STRING* text)
{
    PRINTER printer;
    WINDOW owner(window);
    // Closing the printer dialog without a choice prints nothing and returns 0.
    if (!printer.PrinterDialog(&owner)) return 0;
    SETUP::PrintLicenseText(printer, text ? *text : STRING(""));
    return 1;
}

}  // namespace

namespace SETUP {

// The nation goes before the language: geoid 94 gives 49 even if the module says "12", while geoid
// -1 with "12" gives 12. The French agreement can therefore be reached only through the module's
// text. A missing text gives 0, which leads to LICENSE.TXT.
int LicenseNumber(const STRING& moduletext, int geoid)
{
    for (int nation : kGermanNations)
        if (geoid == nation) return kGermanAgreement;
    return moduletext.IsNull() ? 0 : moduletext.ToInt();
}

// Returns -1 when the function does not exist or no nation is set. That matches no entry of
// kGermanNations, so the language module decides.
int UserNation()
{
    DLLINTERFACE kernel;
    if (!kernel.Load("kernel32", "GetUserGeoID")) return -1;
    PFNGETUSERGEOID getusergeoid = (PFNGETUSERGEOID)(void*)kernel.GetFunction();
    GEOID nation = getusergeoid ? getusergeoid(GEOCLASS_NATION) : GEOID_NOT_AVAILABLE;
    return nation == GEOID_NOT_AVAILABLE ? -1 : (int)nation;
}

// Numbers without a file of their own, 0 included, fall back to LICENSE.TXT.
const char* LicenseFileName(int number)
{
    if (number == kGermanAgreement) return "LIZENZ.TXT";
    if (number == kFrenchAgreement) return "LICENSEFR.TXT";
    return "LICENSE.TXT";
}

// There is no French text in the program: if LICENSEFR.TXT cannot be read, number 12 gets the
// English agreement.
const char* BuiltinLicense(int number)
{
    return number == kGermanAgreement ? kGermanLicense : kEnglishLicense;
}

STRING LicenseText(int number, const STRING& program)
{
    STRING text;
    // A file beside the program takes precedence; the built-in text is the fallback, so the page
    // does not come up empty when the file cannot be read.
    if (!text.Load(LicenseFileName(number), "rt")) {
        Logit("SETUP::LicenseText %s not readable, built-in agreement %d\n", LicenseFileName(number), number);
        text = BuiltinLicense(number);
    } else {
        // Only a loaded file is decoded. The built-in texts are not UTF-8 and must not go through
        // here.
        UNICODE::DecodeUtf8File(text);
    }
    // The name is converted to the code page of the text, since otherwise its accented letters
    // would be wrong inside it. This has to follow the decoding, which settles the text's code
    // page.
    text.Replace("$PROGRAM", UNICODE::InCodePage(program, text.CodePage).Printable(), 1);
    // Existing pairs are reduced first, so that the next line cannot turn "\r\n" into "\r\r\n".
    // For example "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc", the line ends a Windows
    // edit control needs.
    text.Replace("\r\n", "\n", 1);
    text.Replace("\n", "\r\n", 1);
    return text;
}

// Only UTF-8 text is converted before printing; text in another code page is passed on unchanged.
// Characters that code page 1252 lacks cannot be printed as they are.
void PrintLicenseText(PRINTER& printer, const STRING& text)
{
    printer.SetFont("Courier New", 12, FALSE, FALSE, FALSE, 1252);
    printer.SetMargins(25, 25, 15, 20);
    printer.StartDoc("ORDER");
    printer.NewPage();
    // The printer is set up for code page 1252.
    STRING printed = text.CodePage == UNICODE_CPUTF8 ? STRING(WSTRING(text), 1252) : text;
    printer.WriteText(printed.Printable(), -1);
    printer.EndDoc();
}

// Decides before a dialog exists. The same version installed again gives WIZARD_REPEAT, a complete
// preset gives WIZARD_NEXT, and everything else asks for the page. BST_CHECKED is 1, so
// InstallLicenseAgree must be 1; another number does not skip the page.
int LicenseWithoutPage()
{
    if (gInstallType.ToInt() == 1) return WIZARD_REPEAT;
    // As the page's box would be ticked by the preset.
    if (ConfigFlag("InstallSkipLicense") && ConfigValue("InstallLicenseAgree").ToInt() == BST_CHECKED)
        return WIZARD_NEXT;
    return WIZARD_SHOWPAGE;
}

int LicensePage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    if (gInstallType.ToInt() == 1) return WIZARD_REPEAT;

    HWND frame = wizard->Hwnd();
    HWND dialog = page->Hwnd();
    int number = LicenseNumber(OSYS::GetStringFromResource(IDS_LICENSE_NUMBER), UserNation());
    // Name and version together replace $PROGRAM: "Editor" and "2.1" give "Editor 2.1".
    STRING program = ConfigValue("AppName");
    program.Append(" ");
    program.Append(ConfigValue("AppVersion"));
    STRING agreement = LicenseText(number, program);
    Logit("SETUP::LicensePage agreement %d, %d bytes\n", number, agreement.Length());

    // The item keeps the address of a local string. That holds because the page runs inside this
    // function, before agreement is destroyed.
    page->AddItem(new PUSHITEM(IDC_LICENSE_PRINT, &agreement, PrintAgreement));
    ENTRYFIELD text(dialog, IDC_LICENSE_TEXT);
    text.SetText(agreement);
    // Puts the caret at the start with nothing selected, so the agreement is shown from its first
    // line.
    text.SetSelRange(0, 0);

    // Next stays disabled while the agreement is not accepted.
    page->AddDependency(frame, IDC_WIZARD_NEXT, dialog, IDC_LICENSE_AGREE, DEPEND_CLEAR);
    HWND next = GetDlgItem(frame, IDC_WIZARD_NEXT);
    // Takes the look of a default button away from Next while it is disabled.
    SendMessageA(next, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    // Sets the starting state by hand, and must stay ahead of the preset below: disabling Next
    // afterwards would leave it grey although the box is ticked.
    EnableWindow(next, FALSE);
    InvalidateRect(next, NULL, TRUE);

    CONTROL agree(dialog, IDC_LICENSE_AGREE);
    STRING preset = ConfigValue("InstallLicenseAgree");
    // Without the key the box stays as the dialog made it; "0" clears it explicitly.
    if (preset.NotEmpty()) agree.SetCheck(preset.ToInt());

    // Asks the box and not the key. InstallSkipLicense alone is not enough: with the box unticked
    // the page is still shown.
    if (ConfigFlag("InstallSkipLicense") && agree.GetCheck() == BST_CHECKED) return WIZARD_NEXT;
    return wizard->RunPage();
}

}  // namespace SETUP
