// The page procedures of the installation wizard's steps and the decisions behind the type,
// licence, directory, copy, advertisement and finish pages, which they take from
// gSetupConfig, the earlier installation's uninstall record and the user's nation.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "setup/setupdialog.h"

class PRINTER;

namespace SETUP {

// Page procedures of the installation's step table (PFNSETUPPAGE), in wizard order.
int InstallTypePage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int LicensePage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int InstallDirPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int CopyPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int ProgramGroupPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int AdvertisePage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int FinishPage(SETUPDIALOGBOX* wizard, DATADIALOG* page);

// The steps whose page is not to be shown, decided without making the page: a page result,
// or WIZARD_SHOWPAGE when the page is needed.
int InstallTypeWithoutPage(SETUPDIALOGBOX* wizard);
int LicenseWithoutPage();
int InstallDirWithoutPage();

// The decisions of the pages, for the pages and for a run without the wizard's windows
// (owner NULL); the program-group page takes a NULL wizard and page for that run itself.
struct EARLIERINSTALLATION {
    BOOL Found;         // the record names an installation
    STRING Installed;   // its version
    BOOL Same;          // the same version may be installed again
    BOOL Update;        // it may be updated
};
// Reads the record of an earlier installation and sets gInstallType to the type it implies.
EARLIERINSTALLATION DetectEarlierInstallation();
// The product's "WelcomeWarning", when it applies today.
void ShowWelcomeWarning(HWND owner);
// "InstallType" and "/TYPE" applied to gInstallType: WIZARD_NEXT, or WIZARD_CANCEL with the
// failed outcome after the box when "/TYPE" asks for a type that is not offered.
int ApplyInstallTypePresets(HWND owner, const EARLIERINSTALLATION& earlier);
// The directory before the page: the device's folder for a product installed onto a device
// (TRUE; nothing is left to choose), else "InstallDirectory" and "/DIR" for a new
// installation (FALSE).
BOOL PresetInstallDir();
// The directory page unattended: the preset folder completed and checked, WIZARD_CANCEL with
// the failed outcome after the box when it cannot take the installation.
int ChooseInstallDirUnattended();
// The copy step on the calling thread without windows; WIZARD_NEXT when it finished.
int CopyUnattended();

// The installation type that an installed version implies against the version being
// installed (texts compared ignoring letter case, not as numbers): "2" when installed sorts
// before current, "1" when they are equal, a null STRING otherwise.
STRING DetectInstallType(const STRING& installed, const STRING& current);

// The warning of a "WelcomeWarning" value on the day today ("YYYY-MM-DD"): the value itself,
// or, when its first line is a "ShowOnly=<date" or "ShowOnly=>date" condition, the text after
// that line if the condition lets it through. Empty when nothing is to be shown.
STRING WelcomeWarningText(const STRING& value, const STRING& today);
// Today's local date as "YYYY-MM-DD".
STRING TodayString();

// The agreement number: the number of the language module's text, or 49 for a user whose
// nation (geoid, -1 when unknown) is Austria, Germany or Switzerland.
int LicenseNumber(const STRING& moduletext, int geoid);
// The user's nation from the system (GetUserGeoID, looked up at run time); -1 when the
// system offers none.
int UserNation();
// "LIZENZ.TXT" for 49, "LICENSEFR.TXT" for 12, otherwise "LICENSE.TXT".
const char* LicenseFileName(int number);
// The agreement to show: the agreement file in the current directory, else the built-in
// German (49) or English one, with "$PROGRAM" replaced by program and "\r\n" line ends.
STRING LicenseText(int number, const STRING& program);
// The built-in agreements, with "$PROGRAM" where the product name and version go.
const char* BuiltinLicense(int number);
// Lays out text on a printer that the print dialog has given: Courier New 12 points, the
// agreement's margins, one document named "ORDER".
void PrintLicenseText(PRINTER& printer, const STRING& text);

// The target directory after the directory page: one trailing "\" removed, and a bare drive
// (anything shorter than five characters) extended by "\" and the product name.
STRING CompleteInstallDir(const STRING& dir, const STRING& appname);

}  // namespace SETUP
