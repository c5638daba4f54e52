// The work that the version-5 and version-6 hooks share.
#include "setup/hooks/vexhook.h"

#include <shellapi.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "gui/datadialogitems.h"
#include "gui/msgbox.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"
#include "setup/unattended.h"

namespace {

// Runs the product-specific part of a setup: HandleEvent receives the setup events and hands each
// to a step of the VEXHOOK, which reaches the version's own functions through Version. State
// gathered early steers later steps: the look-up of the earlier installation comes first, the
// directory page then sets ExistingData, and PagesShown uses that to show or skip the usage and
// data-folder pages. The choices made there end in "admin.ini" and the registry. TakeOver serves
// two events, first noting the earlier program group and then deleting the earlier entries, so
// these events must come in that order.
const int kCustomFolderMax = 64;
// Both pages number their radio buttons consecutively: button i has the first control id + i and
// the value i + 1, so the choices read "1" to "5".
const int kRadioCount = 5;

// Programs folders of the user (0) and of all users (10).
const int kProgramFolderCodes[] = {0, 10};

// The earlier program group is emptied only when it is a folder of its own inside one of the
// Programs folders: its path comes from a registry value that any program may have written,
// and every file directly in it is deleted.
BOOL IsProgramGroupFolder(const STRING& folder, STRING* why)
{
    char full[MAX_PATH];
    // The full path has "." and ".." resolved, so a name such as "Programs\..\Other" is judged by
    // where it really leads. When the buffer is too small the call returns the size it needs,
    // hence the test for n >= sizeof full.
    DWORD n = folder.NotEmpty() ? GetFullPathNameA(folder.Text(), sizeof full, full, NULL) : 0;
    if (n == 0 || n >= sizeof full) {
        *why = "no usable path";
        return FALSE;
    }
    // Without its trailing "\" the Programs folder itself is shorter than its own prefix and is
    // refused below; only a folder beneath it can pass.
    STRING path(full);
    while (path.Length() > 0 && path[path.Length() - 1] == '\\') path.DropRight(1);
    for (int code : kProgramFolderCodes) {
        STRING programs = OSYS::GetSystemPath(code);
        if (programs.IsEmpty()) continue;
        // The prefix ends in "\", so a neighbour such as "C:\Programs2\X" does not match
        // "C:\Programs\".
        STRING prefix = VEX::FolderPrefix(programs);
        if (path.Length() > prefix.Length() &&
            _strnicmp(path.Text(), prefix.Text(), (size_t)prefix.Length()) == 0)
            return TRUE;
    }
    *why = "not inside a Programs folder";
    return FALSE;
}

// Two checks come before anything is deleted: the folder must lie inside a Programs folder, and it
// must not be the group of the new installation. The files go first because Windows removes a
// directory only when it is empty; whether that worked is only logged.
void RemoveEarlierGroup(const STRING& folder)
{
    STRING why;
    if (!IsProgramGroupFolder(folder, &why)) {
        Logit("SETUP::NewSetupHookVEX program group %s left alone: %s\n", folder.Printable(), why.Printable());
        return;
    }
    // The new shortcuts were put into gProgramGroupDir just before; emptying that folder
    // would take them away again.
    if (VEX::SamePath(folder, gProgramGroupDir)) {
        Logit("SETUP::NewSetupHookVEX program group %s left alone: it holds the new shortcuts\n",
              folder.Printable());
        return;
    }
    FILENAME dir(folder);
    STRINGARRAY files;
    OSYS::ListFiles(dir, "*", &files, FALSE);
    for (int i = 0; i < files.NumItems(); i++) {
        FILENAME file;
        file = *files.Item(i);
        file.Delete();
    }
    BOOL removed = dir.RemoveDir();
    Logit("SETUP::NewSetupHookVEX program group %s: %d files deleted, removed= %d\n", dir.Printable(),
          files.NumItems(), removed);
}

}  // namespace

namespace VEX {

STRING ReadText(HKEY hive, const char* base, const char* key, const char* value)
{
    REGISTRY reg(hive, base, key, REGISTRY_OPENREAD);
    BINARY data;
    if (!reg.hKey || !reg.Read(value, data) || data.IsNull()) return STRING();
    // A REG_SZ may carry its terminator; the text ends at the first zero.
    STRING text(data.Buffer);
    return text.IsEmpty() ? STRING() : text;
}

void SetRexxOption()
{
    REGISTRY options(HKEY_CURRENT_USER, VEX_REXXKEY, VEX_REXXOPTIONS, REGISTRY_CREATE);
    BOOL ok = options.Write("GlobalSCBs", 0);
    Logit("SETUP::NewSetupHookVEX GlobalSCBs= 0 ok= %d\n", ok);
}

BOOL SamePath(const STRING& a, const STRING& b)
{
    // Two empty paths count as the same and an empty one never equals a real one, so a caller for
    // whom "no path" must not match has to test for that itself, as TakeOver does.
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    FILENAME fa(a), fb(b);
    return _stricmp(fa.Printable(), fb.Printable()) == 0;
}

STRING FolderPrefix(const STRING& folder)
{
    // A null or empty folder gives just "\"; "C:/Data//" gives "C:\Data\".
    STRING prefix(folder.IsNull() ? STRING("") : folder);
    prefix.Replace("/", "\\", 1);
    while (prefix.Length() > 0 && prefix[prefix.Length() - 1] == '\\') prefix.DropRight(1);
    prefix.Append("\\");
    return prefix;
}

BOOL LiesIn(const STRING& folder, const STRING& outer)
{
    // Both sides end in "\", so a folder lies in itself, while "C:\Data2\" fails against
    // "C:\Data\" at the eighth character.
    STRING inner = FolderPrefix(FILENAME(folder));
    STRING prefix = FolderPrefix(FILENAME(outer));
    return inner.Length() >= prefix.Length() &&
           _strnicmp(inner.Text(), prefix.Text(), (size_t)prefix.Length()) == 0;
}

BOOL CopyOneFile(const STRING& from, const STRING& to)
{
    FILENAME source(from), target(to);
    BOOL ok = source.IsFile() && source.Copy(target, TRUE);
    Logit("SETUP::NewSetupHookVEX copy %s to %s ok= %d\n", source.Printable(), target.Printable(), ok);
    return ok;
}

void RewritePaths(const STRING& file, const char* key, const STRING& old)
{
    STRING content;
    // With an empty old the search text would be key alone, and "%VEXFILES%" would be inserted
    // after each place where key occurs.
    if (old.IsEmpty() || !content.Load(file, "rb")) return;
    STRING from(key);
    from.Append(old);
    STRING to(key);
    to.Append("%VEXFILES%");
    // With key "Dir=" and old "C:\Vex", the text "Dir=C:\Vex\a.txt" becomes
    // "Dir=%VEXFILES%\a.txt". The key in front keeps the same path untouched where it follows
    // something else.
    content.Replace(from.Text(), to.Text(), 0);
    BOOL ok = content.Save(file, "wb");
    Logit("SETUP::NewSetupHookVEX %s: %s -> %s ok= %d\n", file.Printable(), from.Printable(), to.Printable(), ok);
}

STRING Text(int id) { return OSYS::GetStringFromResource(id); }

int Number(const STRING& text) { return text.IsEmpty() ? 0 : text.ToInt(); }

}  // namespace VEX

// Version is kept as a reference, so the VEXVERSION must live as long as the hook.
VEXHOOK::VEXHOOK(const VEXVERSION& version) : Version(version) { Reset(); }

void VEXHOOK::Reset()
{
    PrevHome = "";
    PrevFiles = "";
    PrevVersion = "";
    HookLocale = 0;
    ExistingData = FALSE;
    UsageType = "5";
    SubsystemsA = "111";
    SubsystemsB = "111";
    SavedStartmenu = "";
    DataFolderType = "1";
    // Null, not "", is the mark by which PrepareDataFolderPage knows that it still has to fill in
    // the default.
    CustomFolder = STRING();
    BrowseTitle = STRING();
}

int VEXHOOK::HandleEvent(int event, int value, void* text1, void* text2, void* data)
{
    Logit("SETUP::NewSetupHookVEX %d %d %p\n", event, value, data);
    switch (event) {
    case NEWSETUPHOOK_STEPTABLE:
        if (data) Version.InsertPages(static_cast<SETUPSTEP*>(data));
        break;
    case NEWSETUPHOOK_CONFIG:
        HookLocale = value;
        Version.FindEarlier(*this);
        break;
    case NEWSETUPHOOK_PAGEBEFORE:
        if (value == STEPDIR) CheckDirPage((HWND)text2);
        break;
    case NEWSETUPHOOK_PAGEAFTER:
        // The answer is kept for PagesShown, so it must be taken when the directory page is left
        // and before the product pages run.
        if (value == STEPDIR) ExistingData = CheckExistingData((HWND)text2);
        break;
    case NEWSETUPHOOK_GROUPFOLDER:
    case NEWSETUPHOOK_SHORTCUTSRECORDED:
        TakeOver(event);
        break;
    case NEWSETUPHOOK_REMOVESTART:
        if (data) OfferDataRemoval((HWND)text1);
        break;
    case NEWSETUPHOOK_INSTALLEND:
        if (!SETUP::IsSilent()) StartProgram();
        break;
    default:
        break;
    }
    return 1;
}

void VEXHOOK::CheckDirPage(HWND page)
{
    // Number turns an empty gInstallType into 0, so a type that was never set counts as type 0
    // here and in the other tests.
    if (PrevHome.IsEmpty() || VEX::Number(gInstallType) != 0) return;
    CONTROL(page, IDC_DIR_NOTICE).SetText(VEX::Text(Version.DirNotice));
}

BOOL VEXHOOK::CheckExistingData(HWND page)
{
    STRING dir = CONTROL(page, IDC_DIR_EDIT).GetText();
    // Without a directory the answer is TRUE, which makes PagesShown skip the product pages.
    if (dir.IsEmpty()) return TRUE;
    FILENAME admin(dir, "admin.ini");
    // For install type 0 an old "admin.ini" is moved aside, so that it counts neither in the
    // search below nor in PagesShown. An existing backup is not replaced, and "admin.ini" is
    // deleted only when a backup exists; if the copy fails, the file stays and counts as existing
    // data.
    if (VEX::Number(gInstallType) == 0 && admin.Exists()) {
        FILENAME backup(dir, "admin.ini.bak");
        if (!backup.Exists()) admin.Copy(backup, FALSE);
        if (backup.Exists()) admin.Delete();
    }
    static const char* const names[] = {"phonebk", "admin.ini", "options\\standard.cfg", "options\\standard.vfg",
                                        "options\\standard.vex"};
    BOOL found = FALSE;
    for (const char* name : names) {
        if (!Version.CheckVfg && strcmp(name, "options\\standard.vfg") == 0) continue;
        if (FILENAME(dir, name).Exists()) found = TRUE;
    }
    Logit("SETUP::NewSetupHookVEX existing data in %s: %d\n", dir.Printable(), found);
    return found;
}

BOOL VEXHOOK::PagesShown()
{
    // "admin.ini" is looked up anew at each call, so the answer turns to FALSE as soon as
    // SaveAdminIni has written the file.
    return VEX::Number(gInstallType) == 0 && !ExistingData && !FILENAME(gInstallDir, "admin.ini").Exists();
}

int VEXHOOK::UsagePage(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    if (!PagesShown()) return WIZARD_REPEAT;

    // The list item works on this local text, which is read back after the page has run. Unlike
    // UsageType, the choice therefore starts at "2" again on each visit.
    STRING listindex("2");
    STRINGARRAY entries(VEX::Text(IDS_USAGE_LIST), "|");
    for (int i = 0; i < kRadioCount; i++) page->AddItem(new RADIOITEM(IDC_USAGE_TYPE1 + i, &UsageType, i + 1));
    page->AddItem(new LISTITEM(IDC_USAGE_LIST, &listindex, &entries));

    BOOL skip = FALSE;
    if (Version.UsageKeys) {
        if (SETUP::ConfigValue("InstallVexUsageType").NotEmpty())
            UsageType = STRING(SETUP::ConfigNumber("InstallVexUsageType"));
        // The configured number counts from 1 and the list index from 0: a configured 3 selects
        // index 2.
        if (SETUP::ConfigValue("InstallVexUsageTypeMisc").NotEmpty())
            listindex = STRING(SETUP::ConfigNumber("InstallVexUsageTypeMisc") - 1);
        skip = SETUP::ConfigFlag("InstallSkipVexUsageType");
    }
    // A skipped page goes on through the code below as well, so the subsystem texts are also
    // worked out for configured values.
    int result = skip ? WIZARD_NEXT : wizard->RunPage();
    // After a cancel the subsystem texts keep their former values.
    if (result == WIZARD_CANCEL) return result;

    int type = VEX::Number(UsageType);
    // The "#" holds the third place for the level set below. Type 4 with list index 0 gives "210"
    // and "110"; type 2 with index 2 gives "122" and "112".
    SubsystemsA = type >= 1 && type <= 3 ? "12#" : type == 4 ? "21#" : "11#";
    SubsystemsB = "11#";
    int index = VEX::Number(listindex);
    // An index other than 0 and 2, such as the -1 from a configured 0, ends as level 1.
    char level = index == 0 ? '0' : index == 2 ? '2' : '1';
    SubsystemsA[2] = level;
    SubsystemsB[2] = level;
    Logit("SETUP::NewSetupHookVEX usage type %s, subsystems %s %s\n", UsageType.Printable(), SubsystemsA.Printable(),
          SubsystemsB.Printable());
    return result;
}

int VEXHOOK::SkipDataFolderPage()
{
    // An "admin.ini" that is already there is left as it is, and then "SetupForceWorkdir" is not
    // touched either.
    if (!FILENAME(gInstallDir, "admin.ini").Exists()) {
        SaveAdminIni("ConfigDataFolder=\"%VEX%\"\nInstallerConfig=yes\n");
        SetForceWorkdir(1);
    }
    return WIZARD_REPEAT;
}

STRING VEXHOOK::AdminIniText(const STRING& written, const STRING& recorded, BOOL sharedinstall) const
{
    STRING text("ConfigDataFolder=\"");
    text.Append(written.Printable());
    text.Append("\"\n");
    FILENAME scripts(gInstallDir, "Script");
    // The script folder is named only when the data folder is the program folder itself and a
    // "Script" directory exists in it. The recorded form is compared, while the written form goes
    // into the file.
    if (VEX::SamePath(recorded, gInstallDir) && scripts.IsDirectory()) {
        text.Append("DefaultScriptFolder=\"");
        text.Append(scripts);
        text.Append("\"\n");
    }
    if (sharedinstall) text.Append("SharedInstall=yes\n");
    text.Append("SetupCreatedConfig=yes\n");
    text.Append("SetupDefaultConfig=\"");
    text.Append(UsageType.Printable());
    text.Append("\"\n");
    text.Append("SetupSubsystems=\"");
    // Each text contributes three digits, padded with five zeros: "122" and "112" give
    // "12200000.11200000".
    text.Append(SubsystemsA.Left(3));
    text.Append("00000.");
    text.Append(SubsystemsB.Left(3));
    text.Append("00000\"");
    return text;
}

BOOL VEXHOOK::SaveAdminIni(const STRING& text)
{
    FILENAME file(gInstallDir, "admin.ini");
    // Text mode turns each "\n" into CR LF, so the callers build their text with a plain "\n".
    BOOL ok = text.Save(file, "w");
    Logit("SETUP::NewSetupHookVEX %s written ok= %d\n", file.Printable(), ok);
    return ok;
}

void VEXHOOK::RecordDataFolder(const STRING& written, const STRING& recorded, BOOL custom, BOOL sharedinstall)
{
    Logit("SETUP::NewSetupHookVEX data folder type %s: %s (%s)\n", DataFolderType.Printable(), written.Printable(),
          recorded.Printable());
    if (!custom) {
        REGISTRY entry(HKEY_LOCAL_MACHINE, VEX_UNINSTALLKEY, Version.ProductKey, REGISTRY_CREATE);
        entry.Write("%VEXFILES%", recorded.Printable());
    }
    SaveAdminIni(AdminIniText(written, recorded, sharedinstall));
    if (recorded.NotEmpty()) OSYS::CreateDirectoryPath(FILENAME(recorded));
    const STRING& inikey = SETUP::ConfigValue("IniKey");
    if (inikey.NotEmpty()) {
        REGISTRY settings(HKEY_CURRENT_USER, VEX_SETTINGSKEY, inikey.Text(), REGISTRY_CREATE);
        settings.DeleteValue("UserConfigFolder");
    }
}

void VEXHOOK::SetForceWorkdir(DWORD value)
{
    REGISTRY settings(HKEY_CURRENT_USER, VEX_SETTINGSKEY, Version.ProductKey, REGISTRY_CREATE);
    settings.WriteDword("SetupForceWorkdir", value);
}

void VEXHOOK::FinishDataFolderPage(const STRING& written, const STRING& recorded, BOOL custom, BOOL sharedinstall,
                                   HWND owner)
{
    // This comes first because it creates the data folder that the migration then fills.
    RecordDataFolder(written, recorded, custom, sharedinstall);
    BOOL answer = Version.OfferMigration(*this, owner);
    // Called after a No too; the version's function gets the answer and decides what is left to
    // do.
    Version.Migrate(*this, recorded, answer);
    SetForceWorkdir(answer ? 1 : 2);
}

BOOL VEXHOOK::AskMigration(HWND owner)
{
    STRING question = VEX::Text(IDS_MIGRATE_QUESTION);
    question.Replace("%s", PrevHome.Printable(), 1);
    BOOL yes = DIDUZIVAZO::YesNoMsgBox(owner, VEX::Text(IDS_SETUP_TITLE), question);
    Logit("SETUP::NewSetupHookVEX migrate from %s: %d\n", PrevHome.Printable(), yes);
    return yes;
}

BOOL VEXHOOK::PlacePages(SETUPSTEP* table, PFNSETUPPAGE usagepage, PFNSETUPPAGE datafolderpage, int* idend,
                         int* idadv)
{
    int end = 0;
    while (end < STEPMAX && table[end].idstep != 0) end++;
    int adv = -1;
    // The loop has no break, so the last STEPADV entry wins.
    for (int i = 0; i < end; i++)
        if (table[i].idstep == STEPADV) adv = i;
    // The last step moves to end + 1, which leaves the end position at end + 2; that index must
    // still lie within the table.
    if (adv < 0 || end + 2 >= STEPMAX) {
        Logit("SETUP::NewSetupHookVEX no room for the product pages (end %d, advertisement %d)\n", end, adv);
        return FALSE;
    }
    // Moving from the back keeps an entry from being overwritten before it has been moved. With
    // adv 5 and end 8, 7 goes to 9, 6 to 8 and 5 to 7; entries 5 and 6 become free and idadv is 7.
    for (int i = end - 1; i >= adv; i--) table[i + 2] = table[i];
    memset(&table[adv], 0, 2 * sizeof(SETUPSTEP));
    table[adv] = {STEPUSAGE, IDS_USAGE_TITLE, IDS_USAGE_SUBTITLE, IDD_PAGE_USAGE_TYPE, NULL, usagepage, 0};
    table[adv + 1] = {STEPDATAFOLDER, IDS_DATA_FOLDER_TITLE, IDS_DATA_FOLDER_SUBTITLE, IDD_PAGE_DATA_FOLDER, NULL,
                      datafolderpage, 0};
    *idend = end;
    *idadv = adv + 2;
    return TRUE;
}

void VEXHOOK::PrepareDataFolderPage(DATADIALOG* page, const STRING& foldername, const STRING& programfolder,
                                    int userid, int programid, int allusersid, int customid)
{
    HWND dialog = page->Hwnd();
    CONTROL user(dialog, userid);
    STRING caption = user.GetText();
    caption.Replace("$(PATH)", foldername.Printable(), 1);
    user.SetText(caption);
    CONTROL program(dialog, programid);
    caption = program.GetText();
    caption.Append(" (");
    caption.Append(programfolder);
    caption.Append(")");
    program.SetText(caption);
    CONTROL(dialog, allusersid).Enable(VEX::Number(gCommonGroup) != 0);

    // Filled only on the first run, so a folder the user typed is still there when the page is
    // shown again.
    if (CustomFolder.IsNull()) CustomFolder = FILENAME("%USERPROFILE%");
    BrowseTitle = VEX::Text(IDS_DATA_FOLDER_TITLE);
    for (int i = 0; i < kRadioCount; i++)
        page->AddItem(new RADIOITEM(IDC_DATA_USER_PROFILE + i, &DataFolderType, i + 1));
    page->AddItem(new ENTRYITEM(IDC_DATA_CUSTOM_EDIT, &CustomFolder, kCustomFolderMax));
    page->AddItem(new PUSHITEM(IDC_DATA_BROWSE, &BrowseTitle, PUSHITEM::BrowseCallback, 0, IDC_DATA_CUSTOM_EDIT));

    page->AddDependency(0, IDC_DATA_CUSTOM_EDIT, 0, customid, DEPEND_CLEAR);
    page->AddDependency(0, IDC_DATA_BROWSE, 0, customid, DEPEND_CLEAR);
    // From Vista on the program folder is not writable for the user who runs the program.
    if (OSYS::GetWinVersion() >= 5) page->AddDependency(0, programid, 0, 0, DEPEND_ALWAYS);
}

void VEXHOOK::TakeOver(int event)
{
    BOOL matches[8] = {};
    STRING startmenu[8];
    // The cap keeps the index within the two local arrays of eight.
    int count = Version.TakeoverCount < 8 ? Version.TakeoverCount : 8;
    int matching = -1;
    for (int i = 0; i < count; i++) {
        const char* key = Version.Takeover[i].Key;
        STRING path = VEX::ReadText(HKEY_LOCAL_MACHINE, VEX_UNINSTALLKEY, key, "UninstallPath");
        startmenu[i] = VEX::ReadText(HKEY_LOCAL_MACHINE, VEX_UNINSTALLKEY, key, "UninstallStartmenu");
        // The test for an empty path is needed because SamePath calls two empty paths equal, and
        // an entry without "UninstallPath" could otherwise match an empty gInstallDir.
        matches[i] = path.NotEmpty() && VEX::SamePath(path, gInstallDir);
        // Later matches replace earlier ones, so the order of the Takeover table decides whose
        // program group is saved.
        if (matches[i]) matching = i;
    }

    // The first event only notes the group, in a member because the local arrays are gone by the
    // second event. The matches themselves are looked up afresh each time.
    if (event == NEWSETUPHOOK_GROUPFOLDER) {
        if (matching >= 0) SavedStartmenu = startmenu[matching].IsNull() ? STRING("") : startmenu[matching];
        Logit("SETUP::NewSetupHookVEX earlier entry %s, program group %s\n",
              matching >= 0 ? Version.Takeover[matching].Key : "none", SavedStartmenu.Printable());
        return;
    }

    BOOL removegroup = FALSE;
    REGISTRY uninstall(HKEY_LOCAL_MACHINE, VEX_UNINSTALLKEY, NULL, REGISTRY_OPENWRITE);
    // All matching entries are deleted, not just the last one, and a single one with RemovesGroup
    // is enough to have the saved group removed.
    for (int i = 0; i < count; i++) {
        if (!matches[i]) continue;
        BOOL deleted = uninstall.DeleteKey(Version.Takeover[i].Key, TRUE);
        Logit("SETUP::NewSetupHookVEX earlier entry %s deleted= %d\n", Version.Takeover[i].Key, deleted);
        if (Version.Takeover[i].RemovesGroup) removegroup = TRUE;
    }
    if (removegroup && SavedStartmenu.NotEmpty()) RemoveEarlierGroup(SavedStartmenu);
}

void VEXHOOK::OfferDataRemoval(HWND owner)
{
    STRING folder = VEX::ReadText(HKEY_CURRENT_USER, VEX_SETTINGSKEY, Version.ProductKey, "%VEXFILES%");
    if (folder.IsEmpty()) return;
    FILENAME dir(folder);
    // The path comes from the registry and the whole tree below it would be deleted, so the
    // question is asked only for an existing directory with "VEX" in its name.
    if (!dir.IsDirectory() || dir.NamePart().Pos("VEX") < 0) {
        Logit("SETUP::NewSetupHookVEX data folder %s not offered for deletion\n", dir.Printable());
        return;
    }
    STRING question = VEX::Text(IDS_DELETE_DATA_WARNING);
    question.Append(VEX::Text(IDS_DELETE_DATA_QUESTION));
    question.Replace("$PROGRAM", "VEX", 1);
    question.Replace("$DIR", dir.Printable(), 1);
    // Unattended, "/REMOVEALL" on the command line is the answer.
    BOOL yes = SETUP::IsSilent() ? SETUP::gUnattended.RemoveAll
                                 : DIDUZIVAZO::DestructiveYesNoMsgBox(owner, VEX::Text(IDS_UNINSTALL_TITLE), question);
    // Unattended without "/REMOVEALL", the data folder stays.
    if (!yes) return;
    OSYS::DeleteTree(dir, "*", TRUE);
    Logit("SETUP::NewSetupHookVEX data folder %s deleted, gone= %d\n", dir.Printable(), !dir.Exists());
}

void VEXHOOK::StartProgram()
{
    FILENAME program(gInstallDir, "vex.exe");
    // ShellExecute reports success with a value above 32. The result is only logged, so a failed
    // start does not affect the finished installation.
    HINSTANCE rc = ShellExecuteA(NULL, "open", program.Printable(), NULL, gInstallDir.Printable(), SW_SHOWNORMAL);
    Logit("SETUP::NewSetupHookVEX start %s rc= %d\n", program.Printable(), (int)(INT_PTR)rc);
}

void VEXLEGACYHOOK::Reset()
{
    PrevHome = "";
    NewDir = "";
    // Left at TRUE, the consent given in one run would carry over into the next.
    Migrate = FALSE;
}
