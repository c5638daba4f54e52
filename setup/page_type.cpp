// The installation type page: compares an earlier installation's version with the one being
// installed, shows the product's welcome warning and lets the user choose the type.
#include <windows.h>

#include "base/osys_win32.h"
#include "gui/datadialogitems.h"
#include "gui/msgbox.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "setup/install.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"
#include "setup/outcome.h"
#include "setup/unattended.h"

namespace {

// Works out gInstallType, the text "0", "1" or "2" that the radio buttons edit and that the
// licence and group pages read later. The registry record of an earlier installation gives the
// first value, then the InstallType key and last the unattended switch may replace it.
// InstallTypeWithoutPage and InstallTypePage go through the same helpers in the same order, the
// second with a dialog around them. Detection has to come first, because the presets need its
// result and would otherwise be overwritten by it.
const int kShowOnlyLength = 9;  // "ShowOnly="

// A value of the uninstall record; null when it is missing or empty.
STRING ReadRecordValue(REGISTRY& record, const char* name)
{
    BINARY data;
    // On a first installation there is no record and the key is not open, so the handle is tested
    // before reading.
    if (!record.hKey || !record.Read(name, data)) return STRING();
    STRING value(data);
    if (value.IsEmpty()) return STRING();
    return value;
}

void ShowHeaderIcon(SETUPDIALOGBOX* wizard)
{
    // Without a choice of the product the header shows the installation's own icon.
    STRING number = SETUP::ConfigValue("IdIcon");
    // Without the key icon 1 is used. An icon that cannot be loaded is only logged.
    int id = number.IsEmpty() ? 1 : number.ToInt();
    BOOL loaded = wizard->SetHeaderIcon(id);
    Logit("SETUP::InstallTypePage icon %d %s\n", id, loaded ? "loaded" : "missing");
}

}  // namespace

namespace SETUP {

// An older installation gives "2" (update) and an equal one "1" (same version). A newer one gives
// null, and the caller then keeps the type it had.
STRING DetectInstallType(const STRING& installed, const STRING& current)
{
    if (installed < current) return STRING("2");
    if (installed == current) return STRING("1");
    return STRING();
}

STRING TodayString()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    STRING today;
    // Year first and padded with zeros, as in 2009-03-07, so that comparing two dates as text also
    // puts them in order of time. WelcomeWarningText depends on this.
    today.Format("%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    return today;
}

// A value that does not start with "ShowOnly=" is the warning itself. Otherwise its first line is
// a condition, "<" or ">" followed by a date, and the warning is the rest. With another sign or
// none, neither test applies and the warning is shown.
STRING WelcomeWarningText(const STRING& value, const STRING& today)
{
    if (value.IsEmpty()) return STRING("");
    if (value.iPos("ShowOnly=") != 0) return value;

    int linebreak = value.Pos("\n");
    STRING condition = linebreak < 0 ? value : value.Left(linebreak);
    // A condition without a second line has nothing to show, whatever the date.
    STRING warning = linebreak < 0 ? STRING("") : value.Mid(linebreak + 1);
    // In a value with "\r\n" line ends the "\r" would otherwise stay attached to the date and
    // upset the comparison.
    condition.Trim('R', "\r");
    STRING rule = condition.Mid(kShowOnlyLength);
    char comparison = rule.Length() > 0 ? rule[0] : 0;
    STRING date = rule.Mid(1);
    date.Trim('B', " \t");
    Logit("SETUP::WelcomeWarningText today=%s condition=%s\n", today.Printable(), condition.Printable());
    // The day itself still counts: "<2010-06-30" shows the warning on 2010-06-30 and no longer on
    // 2010-07-01.
    if (comparison == '<' && today > date) return STRING("");
    // Here the day itself does not count: ">2010-06-30" shows the warning from 2010-07-01 on.
    if (comparison == '>' && !(today > date)) return STRING("");
    return warning;
}

EARLIERINSTALLATION DetectEarlierInstallation()
{
    STRING appversion = ConfigValue("AppVersion");
    STRING inikey = ConfigValue("IniKey");
    BOOL found = FALSE;
    STRING installed;
    if (inikey.NotEmpty()) {
        REGISTRY record(HKEY_LOCAL_MACHINE, INSTALL_UNINSTALLKEY, inikey.Text(), REGISTRY_OPENREAD);
        STRING path = ReadRecordValue(record, "UninstallPath");
        installed = ReadRecordValue(record, "DisplayVersion");
        // The path decides whether there is an installation; a record without a version still
        // counts as one.
        found = path.NotEmpty();
    }
    // Only a null type is set to "0", so a type chosen earlier is kept when nothing is detected.
    if (gInstallType.IsNull()) gInstallType = "0";
    if (found) {
        STRING detected = DetectInstallType(installed, appversion);
        if (detected.NotEmpty()) gInstallType = detected;
    }
    Logit("SETUP::InstallTypePage found=%d installed=%s current=%s type=%s\n", found,
          installed.Printable(), appversion.Printable(), gInstallType.Printable());
    // An older version offers just the update, an equal one just the same-version type, and a
    // newer one both. Without an earlier installation neither is offered.
    EARLIERINSTALLATION earlier = {found, installed, found && !(installed < appversion),
                                   found && installed != appversion};
    return earlier;
}

void ShowWelcomeWarning(HWND owner)
{
    STRING warning = WelcomeWarningText(ConfigValue("WelcomeWarning"), TodayString());
    if (warning.NotEmpty()) DIDUZIVAZO::InfoMsgBox(owner, ConfigValue("AppName"), warning);
}

int ApplyInstallTypePresets(HWND owner, const EARLIERINSTALLATION& earlier)
{
    // Indexed by type number, in the order of the radio buttons. A new installation is possible in
    // every case.
    const BOOL offered[] = {TRUE, earlier.Same, earlier.Update};
    STRING preset = ConfigValue("InstallType");
    // The key counts from 1 and gInstallType from 0: "1" becomes "0" and "3" becomes "2".
    if (preset.NotEmpty()) gInstallType = STRING(preset.ToInt() - 1);
    const int wanted = gUnattended.Type;
    if (wanted == TYPESWITCH_NONE) return WIZARD_NEXT;
    if (!offered[wanted]) {
        Logit("SETUP::InstallTypePage /TYPE %d is not offered (found=%d installed=%s)\n", wanted, earlier.Found,
              earlier.Installed.Printable());
        DIDUZIVAZO::ErrorMsgBox(owner, OSYS::GetStringFromResource(IDS_SETUP_TITLE),
                                OSYS::GetStringFromResource(IDS_TYPE_REFUSED));
        // The outcome is recorded before the cancel, so that the run ends as failed with a reason.
        SetOutcome(OUTCOME_FAILED, "the installation type of /TYPE is not offered");
        return WIZARD_CANCEL;
    }
    gInstallType = STRING(wanted);
    return WIZARD_NEXT;
}

int InstallTypeWithoutPage(SETUPDIALOGBOX* wizard)
{
    // Leaves before doing anything, since InstallTypePage does all the steps itself; otherwise the
    // warning would appear twice.
    if (!ConfigFlag("InstallSkipInstallType")) return WIZARD_SHOWPAGE;
    HWND frame = wizard->Hwnd();
    ShowHeaderIcon(wizard);
    const EARLIERINSTALLATION earlier = DetectEarlierInstallation();
    ShowWelcomeWarning(frame);
    if (ApplyInstallTypePresets(frame, earlier) != WIZARD_NEXT) return WIZARD_CANCEL;
    CONTROL(frame, IDC_WIZARD_NEXT).Enable(TRUE);
    return WIZARD_NEXT;
}

int InstallTypePage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    HWND frame = wizard->Hwnd();
    ShowHeaderIcon(wizard);

    const EARLIERINSTALLATION earlier = DetectEarlierInstallation();
    ShowWelcomeWarning(page->Hwnd());

    STRING title = OSYS::GetStringFromResource(IDS_TYPE_TITLE);
    title.Append(gProductTitle);
    CONTROL(frame, IDC_WIZARD_TITLE).SetText(title);
    STRING subtitle = ConfigValue("WelcomeMsg");
    // Every "\r" becomes a line break, so the first line is found whether the message uses "\r\n",
    // "\n" or "\r" alone.
    subtitle.Replace("\r", "\n", 1);
    subtitle = subtitle.IsNull() ? STRING("") : subtitle.Line(0, TOKEN_NOTNULL);
    CONTROL(frame, IDC_WIZARD_SUBTITLE).SetText(subtitle);

    // The three items edit gInstallType directly, so detection and presets show up as the selected
    // button and the user's choice needs no copying back.
    page->AddItem(new RADIOITEM(IDC_TYPE_NEW, &gInstallType, 0));
    page->AddItem(new RADIOITEM(IDC_TYPE_SAME_VERSION, &gInstallType, 1));
    page->AddItem(new RADIOITEM(IDC_TYPE_UPDATE, &gInstallType, 2));
    HWND dialog = page->Hwnd();
    EnableWindow(GetDlgItem(dialog, IDC_TYPE_SAME_VERSION), earlier.Same);
    EnableWindow(GetDlgItem(dialog, IDC_TYPE_UPDATE), earlier.Update);
    // An option that cannot be chosen is greyed out down to its description.
    EnableWindow(GetDlgItem(dialog, IDC_TYPE_SAME_VERSION_INFO), earlier.Same);
    EnableWindow(GetDlgItem(dialog, IDC_TYPE_UPDATE_INFO), earlier.Update);

    if (ApplyInstallTypePresets(frame, earlier) != WIZARD_NEXT) return WIZARD_CANCEL;

    CONTROL(frame, IDC_WIZARD_NEXT).Enable(TRUE);
    if (ConfigFlag("InstallSkipInstallType")) return WIZARD_NEXT;
    return wizard->RunPage();
}

}  // namespace SETUP
