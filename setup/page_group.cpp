// The program-group page: where the program group goes and whether the main program gets a
// desktop icon; after Next it makes the shortcuts, records them for the removal and adds the
// firewall exceptions. A product that installs onto a mobile device hands all of that to the
// device's application manager instead.
#include <windows.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "gui/wincontrols_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"
#include "setup/shortcuts.h"
#include "setup/unattended.h"

namespace {

// Settles the user's choice in a GROUPCHOICE and then turns it into folders, shortcuts and
// records. The choice passes through layers in a fixed order, a later one winning: defaults from
// the installation type, configuration keys, unattended settings, and the buttons as they stand
// when the page ends. Nothing is created unless the page result is WIZARD_NEXT. After that the
// path is stored in gProgramGroupDir, which the hook, the shortcut creation and the removal record
// all read, so the order of those calls matters.
const int kProgramsFolder = 0;
const int kDesktopFolder = 8;
const int kCommonProgramsFolder = 10;

const int kGroupButtons[] = {IDC_GROUP_USER, IDC_GROUP_ALL_USERS, IDC_GROUP_NONE};

// What the page decides: the selected group button and the desktop check box.
struct GROUPCHOICE {
    // Holds a control id from kGroupButtons, or 0 when no button is selected. Later code compares
    // it with IDC_GROUP_NONE and IDC_GROUP_ALL_USERS, so 0 is handled like the user's own group.
    int Group;
    BOOL Desktop;
};

STRING OrEmpty(const STRING& text) { return text.IsNull() ? STRING("") : text; }

// A shell folder without its trailing "\"; null when it cannot be read.
STRING ShellFolder(int code)
{
    STRING folder = OSYS::GetSystemPath(code);
    if (folder.NotEmpty()) folder.Trim('R', "\\");
    return folder;
}

BOOL IsAccessibleFolder(const STRING& folder)
{
    // ShellFolder can return null, so an empty name is refused before a path is built from it.
    if (folder.IsEmpty()) return FALSE;
    FILENAME path;
    path = folder;
    return path.IsDirectory();
}

// Both ways out return WIZARD_NEXT: a missing manager or a failed start is logged and does not
// stop the wizard.
int StartDeviceManager()
{
    if (gCeAppMgrPath.IsEmpty()) {
        Logit("SETUP::ProgramGroupPage no application manager\n");
        return WIZARD_NEXT;
    }
    // The quotes keep a path with spaces together as one argument: for C:\Program Files\App the
    // argument is "C:\Program Files\App\pcinstall.ini".
    STRING arguments = "\"" || OrEmpty(gInstallDir) || "\\pcinstall.ini\"";
    STRING title = OSYS::GetStringFromResource(IDS_SETUP_TITLE);
    BOOL ok = OSYS::StartProgram(gCeAppMgrPath.Text(), arguments.Text(), NULL, title.Text(), STARTPROGRAM_SYNC);
    Logit("SETUP::ProgramGroupPage application manager %s %s, ok=%d\n", gCeAppMgrPath.Printable(),
          arguments.Printable(), ok);
    return WIZARD_NEXT;
}

// Selects exactly the group button id. notify: tell the page as a click would.
void SelectGroup(HWND dialog, GROUPCHOICE& choice, int id, BOOL notify)
{
    // The choice is stored before the window test, so presets also take effect when there is no
    // page window.
    choice.Group = id;
    if (!dialog) return;
    // All three buttons are written, the unselected ones too, so that an earlier selection does
    // not stay ticked. An id of 0 matches none of them and clears them all.
    for (int button : kGroupButtons) {
        CONTROL control(dialog, button);
        if (notify)
            control.SetCheck(button == id);
        else
            SendMessageA(control.Hwnd(), BM_SETCHECK, button == id ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void SetDesktop(HWND dialog, GROUPCHOICE& choice, BOOL set, BOOL notify)
{
    choice.Desktop = set;
    if (!dialog) return;
    CONTROL control(dialog, IDC_GROUP_DESKTOP_ICON);
    if (notify)
        control.SetCheck(set);
    else
        SendMessageA(control.Hwnd(), BM_SETCHECK, set ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The user's choice after the page ran; without a page window the preset stands.
void ReadChoice(HWND dialog, GROUPCHOICE& choice)
{
    if (!dialog || !IsWindow(dialog)) return;
    // Starts from nothing selected, so that a preset cannot survive when the user's buttons say
    // otherwise.
    choice.Group = 0;
    for (int button : kGroupButtons)
        if (SendDlgItemMessageA(dialog, button, BM_GETCHECK, 0, 0) == BST_CHECKED) choice.Group = button;
    choice.Desktop = SendDlgItemMessageA(dialog, IDC_GROUP_DESKTOP_ICON, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

namespace SETUP {

int ProgramGroupPage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    if (ConfigNumber("ActiveSyncInstall") != 0) return StartDeviceManager();

    STRING opts = OrEmpty(ConfigValue("StartmenuOpts"));
    STRING desktopentry = MakeDesktopEntry(opts);
    // DesktopIcon 0 hides the check box, 1 shows it unticked, and 2 or more shows it ticked unless
    // the same version is being installed again. Without a desktop entry the value counts as 0.
    int offer = desktopentry.IsNull() ? 0 : ConfigNumber("DesktopIcon");
    STRING userprograms = ShellFolder(kProgramsFolder);
    STRING commonfolder = ShellFolder(kCommonProgramsFolder);
    // A copy, because commonprograms may be replaced by the user's folder below, while
    // MoveEarlierGroup still needs the folder as it was read.
    STRING commonprograms = commonfolder;

    HWND dialog = page ? page->Hwnd() : NULL;
    GROUPCHOICE choice = {IDC_GROUP_USER, FALSE};
    // DetectInstallType gives "1" when the same version is already installed; the page then starts
    // with no group and no desktop icon selected.
    BOOL sametype = gInstallType == "1";
    SelectGroup(dialog, choice, sametype ? IDC_GROUP_NONE : IDC_GROUP_USER, FALSE);
    if (dialog) SetFocus(GetDlgItem(dialog, choice.Group));
    if (dialog) ShowWindow(GetDlgItem(dialog, IDC_GROUP_DESKTOP_ICON), offer != 0 ? SW_SHOW : SW_HIDE);
    SetDesktop(dialog, choice, offer >= 2 && !sametype, FALSE);
    if (!IsAccessibleFolder(commonprograms)) {
        Logit("SETUP::ProgramGroupPage no common program folder (%s)\n", commonprograms.Printable());
        if (dialog) EnableWindow(GetDlgItem(dialog, IDC_GROUP_ALL_USERS), FALSE);
        commonprograms = userprograms;
    }
    STRING presetgroup = ConfigValue("InstallProgramGroup");
    if (presetgroup.NotEmpty()) {
        int n = presetgroup.ToInt();
        // The key counts from 1: 1 is the user's group, 2 the group for all users, 3 no group.
        // Another number, such as 4, selects nothing.
        SelectGroup(dialog, choice, n >= 1 && n <= 3 ? kGroupButtons[n - 1] : 0, TRUE);
    }
    STRING presetdesktop = ConfigValue("InstallDesktopIcon");
    if (presetdesktop.NotEmpty()) SetDesktop(dialog, choice, presetdesktop.ToInt() != 0, TRUE);
    // These settings come after the configuration keys and so override them. A value of AllUsers
    // other than 0 or 1 leaves the selection alone.
    if (gUnattended.AllUsers == 0) SelectGroup(dialog, choice, IDC_GROUP_USER, TRUE);
    if (gUnattended.AllUsers == 1) SelectGroup(dialog, choice, IDC_GROUP_ALL_USERS, TRUE);
    if (gUnattended.NoIcons) {
        SelectGroup(dialog, choice, IDC_GROUP_NONE, TRUE);
        SetDesktop(dialog, choice, FALSE, TRUE);
    }

    int result = ConfigFlag("InstallSkipStartMenu") || !wizard ? WIZARD_NEXT : wizard->RunPage();
    Logit("SETUP::ProgramGroupPage result=%d\n", result);
    // With another result, such as going back or cancelling, the globals and the disk are left as
    // they were.
    if (result != WIZARD_NEXT) return result;
    ReadChoice(dialog, choice);

    BOOL groupwanted = choice.Group != IDC_GROUP_NONE;
    BOOL desktopwanted = choice.Desktop;
    STRING base = userprograms;
    if (choice.Group == IDC_GROUP_ALL_USERS) {
        base = commonprograms;
        gCommonGroup = "1";
    }
    STRING inikey = ConfigValue("IniKey");
    STRING groupname = gUnattended.Group.NotEmpty() ? gUnattended.Group : OrEmpty(ConfigValue("StartmenuName"));
    // base can be null when the shell folder could not be read, hence OrEmpty.
    gProgramGroupDir = FILENAME(OrEmpty(base), groupname);
    if (!IsFolderBelow(gProgramGroupDir, base)) {
        // The group must be a folder of its own inside the start menu: the removal deletes it.
        Logit("SETUP::ProgramGroupPage no program group: %s is not a folder below %s\n",
              gProgramGroupDir.Printable(), base.Printable());
        gProgramGroupDir = "";
        // Giving up the group does not touch desktopwanted, so a desktop icon can still be made.
        groupwanted = FALSE;
    }
    Logit("SETUP::ProgramGroupPage group=%d (%s) desktop=%d common=%s\n", groupwanted,
          gProgramGroupDir.Printable(), desktopwanted, gCommonGroup.Printable());
    MoveEarlierGroup(inikey, gProgramGroupDir, userprograms, commonfolder);
    // The hook receives the address of the global itself. The lines below read gProgramGroupDir
    // again instead of using a copy, so a folder set by the hook is the one used.
    if (fpNewSetupHook) fpNewSetupHook(NEWSETUPHOOK_GROUPFOLDER, 0, NULL, NULL, NULL, &gProgramGroupDir);

    // Starts empty and not as opts: when only the desktop icon is wanted, the list must not
    // contain the entries of the group.
    STRING list("");
    if (groupwanted) {
        FILENAME folder;
        folder = gProgramGroupDir;
        folder.MakeDir();
        list = opts;
        if (ConfigFlag("StartmenuUninstall"))
            AppendShortcutEntry(list, MakeRemovalEntry(OSYS::GetStringFromResource(IDS_UNINSTALL_SHORTCUT),
                                                       ConfigValue("AppName"), inikey));
    }
    if (desktopwanted) AppendShortcutEntry(list, desktopentry);

    SHORTCUTPLACES places = {gProgramGroupDir, ShellFolder(kDesktopFolder), gInstallDir, groupwanted};
    STRING grouplist(""), desktoplist("");
    CreateShortcuts(places, list, grouplist, desktoplist);

    // Written even if both lists are empty. It has to follow CreateShortcuts, which receives the
    // two lists before they are recorded, and precede the hook that announces the record.
    WriteShortcutRecord(inikey, gProgramGroupDir, grouplist, desktoplist);
    if (fpNewSetupHook)
        fpNewSetupHook(NEWSETUPHOOK_SHORTCUTSRECORDED, 0, NULL, NULL, NULL, (void*)inikey.Text());
    // Takes opts and not list, so the exceptions do not depend on which shortcuts the user wanted.
    AddFirewallExceptions(gInstallDir, opts, ConfigValue("AppName"));
    return WIZARD_NEXT;
}

}  // namespace SETUP
