// The version-6 product hook: carries an earlier installation of Vex forward to the layout in
// which a data folder of its own holds the user's settings, scripts and host directory.
#include <windows.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/hooks/vexhook.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"

namespace {

// Data-folder types of this version, as the radio buttons of dialog 2010 give them.
enum { TYPE_PROFILE = 1, TYPE_PROGRAM = 2, TYPE_ALLUSERS = 3, TYPE_CUSTOM = 4, TYPE_APPDATA = 5 };

// Version-5 files that are not carried over: logs and files the program makes again.
const char* const kSkippedExtensions[] = {".log", ".fee", ".vph", ".gid", ".hlp"};

// The tail of the name is compared without regard to case, so "Trace.LOG" with its nine characters
// is compared from offset 5 and skipped. The length test comes first because Length() - n must not
// fall below zero for a name shorter than the extension.
BOOL IsSkipped(const STRING& name)
{
    for (const char* extension : kSkippedExtensions) {
        STRING_SIZE_T n = (STRING_SIZE_T)strlen(extension);
        if (name.Length() >= n && _stricmp(name.CharPtr(name.Length() - n), extension) == 0) return TRUE;
    }
    return FALSE;
}

// Serves version 3 as well as version 4. The trees are copied first, because the later steps work
// on the copies in target; the earlier installation is only read.
void CopyVersion4Settings(VEXHOOK& hook, const FILENAME& target)
{
    // The work folder recorded by version 4 takes precedence over the program folder. The
    // version-3 lookup records no files folder, so its home folder is normally the source.
    STRING source = hook.PrevFiles.NotEmpty() ? hook.PrevFiles : hook.PrevHome;
    FILENAME from(source);
    const FILENAME backup(target, "Previous Version Files (Backup)");
    static const char* const trees[] = {"Options", "Script", "SSH"};
    const FILENAME* targets[] = {&backup, &target};
    // Each tree is copied twice from the old folder: "Script" goes to "Previous Version Files
    // (Backup)\Script" and to "Script" under target. Only the second copy is changed below, so the
    // backup keeps the old contents.
    for (const FILENAME* to : targets)
        for (const char* tree : trees)
            OSYS::CopyTree(FILENAME(from, tree), FILENAME(*to, tree), "*.*", TRUE, FALSE);

    // The tree copy has already brought Colortable.cfg along. It is set aside as .old only once
    // the copy under the new name has succeeded.
    if (VEX::CopyOneFile(FILENAME(from, "Options\\Colortable.cfg"), FILENAME(target, "Options\\Colortable.vexini")))
        FILENAME(target, "Options\\Colortable.cfg").Rename(FILENAME("Colortable.cfg.old"), FALSE);

    // Both sources end up under this one name, so the path rewriting below has a single file to
    // handle, whether the hosts came from VEXHOSTS.INI or from the older PHONEBK.
    FILENAME hosts(target, "Options\\VEXHOSTS.INI");
    if (!VEX::CopyOneFile(FILENAME(from, "Options\\VEXHOSTS.INI"), hosts))
        VEX::CopyOneFile(FILENAME(from, "PHONEBK"), hosts);

    // Trailing separators are dropped, so "C:\VEX\" is handed to RewritePaths as "C:\VEX". The
    // length is tested before the index, which also ends the loop for a string made of separators
    // alone.
    STRING old = source;
    while (old.Length() > 0 && (old[old.Length() - 1] == '\\' || old[old.Length() - 1] == '/')) old.DropRight(1);
    VEX::RewritePaths(FILENAME(target, "Options\\standard.cfg"), "Path=\"", old);
    VEX::RewritePaths(hosts, "script=\"", old);
}

void CopyVersion5Files(VEXHOOK& hook, const FILENAME& target)
{
    FILENAME from(hook.PrevFiles);
    STRINGARRAY found;
    // The list is complete before any target folder is created, so the copies made below cannot
    // turn up in it.
    OSYS::ListFiles(from, "*", &found, TRUE);
    STRINGARRAY kept;
    for (int i = 0; i < found.NumItems(); i++) {
        FILENAME item;
        item = *found.Item(i);
        // The extension filter applies to files only; a directory called "old.log" stays in the
        // list.
        if (!item.IsDirectory() && IsSkipped(item.NamePart())) continue;
        kept.AddItem(*found.Item(i));
    }
    const FILENAME backup(target, "VEX Files V5 Backup");
    const FILENAME* targets[] = {&backup, &target};
    for (const FILENAME* to : targets) {
        OSYS::CreateDirectoryPath(*to);
        OSYS::CopyFileList(from, *to, kept, FALSE);
    }
    // Only the live copy gets the new name. The backup, written by the loop above, keeps
    // colortable.ini.
    FILENAME(target, "options\\colortable.ini").Rename(FILENAME("ColorTable.vexini"), FALSE);
    Logit("SETUP::NewSetupHookVEX %d of %d version-5 files copied to %s\n", kept.NumItems(), found.NumItems(),
          target.Printable());
}

// The question is asked only when the earlier folder holds settings to take over.
BOOL AskMigration6(VEXHOOK& hook, HWND owner)
{
    // An empty home also means that no version was recognised, so the user is not asked.
    if (hook.PrevHome.IsEmpty()) return FALSE;
    static const char* const versions[] = {"V3", "V4", "V5"};
    BOOL answer = FALSE;
    for (const char* version : versions) {
        if (!(hook.PrevVersion == version)) continue;
        // Version 5 is judged by its files folder, the older versions by their home folder. When
        // that folder is the new program folder itself, no question is put.
        FILENAME earlier(strcmp(version, "V5") == 0 ? hook.PrevFiles : hook.PrevHome);
        if (earlier.IsDirectory() && !VEX::SamePath(earlier, gInstallDir) &&
            FILENAME(earlier, "Options").IsDirectory())
            answer = hook.AskMigration(owner);
    }
    return answer;
}

void InsertPages6(SETUPSTEP* steps)
{
    int idend = 0;
    int idadv = 0;
    // The two indexes are read only after PlacePages reports success; they must then point at the
    // row before the finish step and at the advertisement step.
    if (!VEXHOOK::PlacePages(steps, SETUP::VexUsagePage6, SETUP::VexDataFolderPage6, &idend, &idadv)) return;
    ASSERT(steps[idend+1].idstep==STEPFINISH);
    ASSERT(steps[idadv].idstep==STEPADV);
}

// The 3 in kVersion6 is the number of these entries and has to change with them.
const VEXTAKEOVER kTakeover6[] = {{"VEX", TRUE}, {"VEX4", TRUE}, {"VEX5", FALSE}};
const VEXVERSION kVersion6 = {"VEX6", IDS_DIR_NOTICE_V6, TRUE, TRUE, kTakeover6, 3,
                              InsertPages6, SETUP::FindEarlierVex6, AskMigration6, SETUP::MigrateVex6};

}  // namespace

// One object serves the event function and both pages, so what FindEarlierVex6 stores is still
// there when the question is asked and the files are copied.
VEXHOOK gVexHook6(kVersion6);

namespace SETUP {

// Looks for the newest version first and goes on to an older one only while PrevHome is empty.
void FindEarlierVex6(VEXHOOK& hook)
{
    hook.PrevHome = VEX::ReadText(HKEY_CURRENT_USER, VEX_SETTINGSKEY, "VEX5", "%VEX%");
    hook.PrevFiles = VEX::ReadText(HKEY_CURRENT_USER, VEX_SETTINGSKEY, "VEX5", "%VEXFILES%");
    // Version 5 counts only with both folders recorded. With "%VEX%" alone PrevHome is cleared
    // again, which lets the version-4 lookup run.
    if (hook.PrevHome.NotEmpty() && hook.PrevFiles.NotEmpty())
        hook.PrevVersion = "V5";
    else
        hook.PrevHome = "";

    if (hook.PrevHome.IsEmpty()) {
        hook.PrevHome = VEX::ReadText(HKEY_CURRENT_USER, VEX_SETTINGSKEY, "VEX4", "HomePath");
        if (hook.PrevHome.IsNull()) hook.PrevHome = "";
        STRING work = VEX::ReadText(HKEY_CURRENT_USER, VEX_SETTINGSKEY, "VEX4", "WorkPath");
        if (work.NotEmpty()) {
            hook.PrevFiles = work;
            hook.PrevVersion = "V4";
        } else {
            hook.PrevFiles = hook.PrevHome;
        }
    }
    if (hook.PrevHome.IsEmpty()) {
        hook.PrevHome = VEX::ReadText(HKEY_CURRENT_USER, VEX_VERSION3KEY, "Vexterm", "HomePath");
        if (hook.PrevHome.NotEmpty())
            hook.PrevVersion = "V3";
        else
            hook.PrevHome = "";
    }
    // Without a home no version may remain: a version-4 WorkPath without HomePath has set "V4"
    // above, and this takes it back.
    if (hook.PrevHome.IsEmpty()) {
        hook.PrevHome = "";
        hook.PrevVersion = "";
    }
    if (hook.PrevVersion.IsNull()) hook.PrevVersion = "";
    Logit("SETUP::NewSetupHookVEX earlier installation %s in %s, files %s\n", hook.PrevVersion.Printable(),
          hook.PrevHome.Printable(), hook.PrevFiles.Printable());
}

void MigrateVex6(VEXHOOK& hook, const STRING& folder, BOOL answer)
{
    BOOL version4 = hook.PrevVersion == "V3" || hook.PrevVersion == "V4";
    BOOL version5 = hook.PrevVersion == "V5";
    // A target inside the old folder is refused below, such as "C:\VEX\Data" for "C:\VEX", since
    // the copy would then land in its own source. Without a known version this stays null and
    // neither copy branch applies.
    STRING old = version4 ? hook.PrevHome : version5 ? hook.PrevFiles : STRING();
    FILENAME target(folder);
    if (folder.IsEmpty()) {
        // An empty custom folder would send the copies to the current directory.
        Logit("SETUP::NewSetupHookVEX no data folder, nothing copied\n");
    } else if (old.NotEmpty() && VEX::LiesIn(target, old)) {
        Logit("SETUP::NewSetupHookVEX data folder %s lies in %s, nothing copied\n", target.Printable(),
              old.Printable());
    } else if (answer && version4) {
        CopyVersion4Settings(hook, target);
    } else if (answer && version5) {
        CopyVersion5Files(hook, target);
    }
    // Runs on every path, also when nothing was copied.
    VEX::SetRexxOption();
}

int VexUsagePage6(SETUPDIALOGBOX* wizard, DATADIALOG* page) { return gVexHook6.UsagePage(wizard, page); }

int VexDataFolderPage6(SETUPDIALOGBOX* wizard, DATADIALOG* page)
{
    VEXHOOK& hook = gVexHook6;
    if (!hook.PagesShown()) return hook.SkipDataFolderPage();

    STRING foldername(hook.German() ? "VEX6 Dateien" : "VEX6 Files");
    STRING subfolder(hook.German() ? "Benutzerdateien" : "Userfiles");
    FILENAME programfolder(gInstallDir, subfolder);
    hook.PrepareDataFolderPage(page, foldername, programfolder, IDC_DATA_USER_PROFILE, IDC_DATA_PROGRAM_FOLDER,
                               IDC_DATA_ALL_USERS, IDC_DATA_CUSTOM);
    // The configuration is read after PrepareDataFolderPage, so its values replace whatever that
    // call has put in the fields, and before the page runs, so the user can still change them.
    if (ConfigValue("InstallVexDataFolderType").NotEmpty())
        hook.DataFolderType = STRING(ConfigNumber("InstallVexDataFolderType"));
    const STRING& custom = ConfigValue("InstallVexCustomDirectory");
    if (!custom.IsNull()) hook.CustomFolder = custom;

    // With the skip flag the page is not run and counts as answered with Next; the folder is still
    // worked out below.
    int result = ConfigFlag("InstallSkipVexDataFolder") ? WIZARD_NEXT : wizard->RunPage();
    if (result == WIZARD_CANCEL) return result;

    int type = VEX::Number(hook.DataFolderType);
    // The two differ only for the program folder: written is then "%VEX%\Userfiles", recorded the
    // full path below gInstallDir. In the other cases recorded stays null and takes over written.
    STRING written, recorded;
    switch (type) {
    case TYPE_PROGRAM:
        written = "%VEX%\\";
        written.Append(subfolder);
        recorded = programfolder;
        break;
    case TYPE_ALLUSERS:
        written = "%ALLUSERPROFILE%\\VEX6";
        break;
    case TYPE_CUSTOM:
        written = hook.CustomFolder.IsNull() ? STRING("") : hook.CustomFolder;
        break;
    case TYPE_APPDATA:
        written = "%APPDATA%\\VEX6";
        break;
    // Covers TYPE_PROFILE and any number outside the known types.
    default:
        written = "%USERPROFILE%\\";
        written.Append(foldername);
        break;
    }
    if (recorded.IsNull()) recorded = written;

    hook.FinishDataFolderPage(written, recorded, type == TYPE_CUSTOM, FALSE, wizard->Hwnd());
    return result;
}

int SETUPHOOK_CALL NewSetupHookVEX6(int event, int value, void* text1, void* text2, void* text3, void* data)
{
    return gVexHook6.HandleEvent(event, value, text1, text2, data);
}

}  // namespace SETUP
