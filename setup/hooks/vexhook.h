// The built-in product hooks of the terminal emulator Vex. The version-5 and version-6 hooks
// follow one plan (earlier installation, usage and data-folder pages, "admin.ini", migration,
// takeover of the earlier uninstall entry, removal question, program start); each keeps its
// own VEXHOOK with the state of one run, and a VEXVERSION names what differs between them.
// The legacy hook only offers to copy a version-4 installation's settings.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "sdk/setuphook.h"
#include "setup/setupdialog.h"

// Registry places of the hooks: the maker's settings below HKEY_CURRENT_USER, the uninstall
// entries below HKEY_LOCAL_MACHINE, and the REXX engine's options below HKEY_CURRENT_USER.
#define VEX_SETTINGSKEY "Software\\Quendal"
#define VEX_VERSION3KEY "Software"
#define VEX_UNINSTALLKEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define VEX_REXXKEY "Software\\Vidorezovu Vudaravedavu\\REXX"
#define VEX_REXXOPTIONS "ExecOptions"

// An earlier uninstall entry that the hook takes over.
struct VEXTAKEOVER {
    const char* Key;          // below VEX_UNINSTALLKEY
    BOOL RemovesGroup;        // its program group goes with it
};

class VEXHOOK;

// What tells the version-5 hook from the version-6 one, apart from their own pages.
struct VEXVERSION {
    // Sub-key below VEX_SETTINGSKEY (HKEY_CURRENT_USER) and below VEX_UNINSTALLKEY that the
    // data-folder page writes to and the removal reads from.
    const char* ProductKey;
    int DirNotice;                      // text on the directory page
    BOOL CheckVfg;                      // the existing-data check looks for standard.vfg too
    BOOL UsageKeys;                     // the usage page reads its setup.cfg keys
    const VEXTAKEOVER* Takeover;        // in lookup order; the last match counts
    int TakeoverCount;
    // The version's own steps: event 0's page insertion, whose assertions name the version's
    // source file; event 1's look-up of the earlier installation; the migration question,
    // asked only when the earlier installation has settings to take over; the migration.
    void (*InsertPages)(SETUPSTEP* steps);
    void (*FindEarlier)(VEXHOOK& hook);
    BOOL (*OfferMigration)(VEXHOOK& hook, HWND owner);
    void (*Migrate)(VEXHOOK& hook, const STRING& folder, BOOL answer);
};

class VEXHOOK {
public:
    explicit VEXHOOK(const VEXVERSION& version);
    VEXHOOK(const VEXHOOK&) = delete;
    VEXHOOK& operator=(const VEXHOOK&) = delete;

    const VEXVERSION& Version;

    STRING PrevHome;            // program folder of the earlier installation; empty: none
    STRING PrevFiles;           // its user-files folder
    STRING PrevVersion;         // "V3", "V4", "V5" or empty
    int HookLocale;
    BOOL ExistingData;          // the target directory holds data of an installation
    STRING UsageType;           // "1" to "5"
    STRING SubsystemsA;
    STRING SubsystemsB;
    STRING SavedStartmenu;      // program group of the earlier installation
    STRING DataFolderType;      // the chosen radio button's value
    STRING CustomFolder;        // the custom data folder; null until the page first runs

    // Back to the state at program start.
    void Reset();
    BOOL German() const { return HookLocale == 7; }

    // The hook function of both versions (NewSetupHook); always returns 1.
    int HandleEvent(int event, int value, void* text1, void* text2, void* data);

    // TRUE for a fresh installation, on which the usage and data-folder pages are shown.
    BOOL PagesShown();
    // The usage-type page (dialog 2011).
    int UsagePage(SETUPDIALOGBOX* wizard, DATADIALOG* page);
    // What the data-folder page does when it is not shown: the short "admin.ini" unless one
    // exists. Returns the result of a page that was not shown.
    int SkipDataFolderPage();

    // The content of "admin.ini" for a data folder in written and recorded form.
    STRING AdminIniText(const STRING& written, const STRING& recorded, BOOL sharedinstall) const;
    // Saves text as gInstallDir\admin.ini in text mode; FALSE when it could not be written.
    static BOOL SaveAdminIni(const STRING& text);
    // The first steps after the data-folder page: the data folder in the uninstall entry
    // (unless custom), "admin.ini", the folder itself and the old "UserConfigFolder" value.
    void RecordDataFolder(const STRING& written, const STRING& recorded, BOOL custom, BOOL sharedinstall);
    // HKEY_CURRENT_USER VEX_SETTINGSKEY\ProductKey "SetupForceWorkdir".
    void SetForceWorkdir(DWORD value);
    // The end of the data-folder page once it has been left: RecordDataFolder, the version's
    // migration question and migration into the recorded folder, and "SetupForceWorkdir" 1
    // after Yes, 2 otherwise.
    void FinishDataFolderPage(const STRING& written, const STRING& recorded, BOOL custom, BOOL sharedinstall,
                              HWND owner);
    // Asks the migration question about PrevHome; TRUE after Yes.
    BOOL AskMigration(HWND owner);

    // Event 0: moves the last STEPADV entry and every entry behind it two places on and puts
    // the usage-type and data-folder steps with these page procedures into the two entries
    // that become free. idend receives the index of the end entry before the move, idadv the
    // index of the entry after the two new ones. FALSE, with the table unchanged, when it has
    // no STEPADV or no room.
    static BOOL PlacePages(SETUPSTEP* table, PFNSETUPPAGE usagepage, PFNSETUPPAGE datafolderpage, int* idend,
                           int* idadv);

    // The data-folder page's captions, items and rules, for the ids that mean the user's
    // profile, the program folder, all users and the custom folder on this version's page.
    void PrepareDataFolderPage(DATADIALOG* page, const STRING& foldername, const STRING& programfolder,
                               int userid, int programid, int allusersid, int customid);

private:
    STRING BrowseTitle;         // title of the folder dialog; lives as long as the page

    void CheckDirPage(HWND page);
    BOOL CheckExistingData(HWND page);
    void TakeOver(int event);
    void OfferDataRemoval(HWND owner);
    void StartProgram();
};

namespace VEX {

// A registry text; null when the key or the value is missing or the value is empty.
STRING ReadText(HKEY hive, const char* base, const char* key, const char* value);
// The REXX engine's option "GlobalSCBs" = 0, the key created when missing.
void SetRexxOption();
// Paths compared after bringing both to normal form, letter case ignored.
BOOL SamePath(const STRING& a, const STRING& b);
// The folder with "/" turned into "\" and exactly one "\" at its end.
STRING FolderPrefix(const STRING& folder);
// TRUE when folder is outer or lies inside it (both in normal form, letter case ignored).
BOOL LiesIn(const STRING& folder, const STRING& outer);
// Copies a file, replacing the target; TRUE on success.
BOOL CopyOneFile(const STRING& from, const STRING& to);
// Replaces every occurrence of key + old (letter case ignored) by key + "%VEXFILES%" in the
// file, which is read and written whole; nothing when the file cannot be read.
void RewritePaths(const STRING& file, const char* key, const STRING& old);
// A text of the language module.
STRING Text(int id);
// The number in a text; 0 for a null or empty one.
int Number(const STRING& text);

}  // namespace VEX

extern VEXHOOK gVexHook5;
extern VEXHOOK gVexHook6;

// State of the legacy hook.
struct VEXLEGACYHOOK {
    STRING PrevHome;        // program folder of the version-4 installation; empty: none
    STRING NewDir;          // the directory chosen on the directory step
    BOOL Migrate = FALSE;   // the user agreed to copy the earlier settings
    void Reset();
};
extern VEXLEGACYHOOK gVexLegacyHook;

namespace SETUP {

// The hook functions (NewSetupHook) of the legacy, version-5 and version-6 hooks.
int SETUPHOOK_CALL NewSetupHookVEX(int event, int value, void* text1, void* text2, void* text3, void* data);
int SETUPHOOK_CALL NewSetupHookVEX5(int event, int value, void* text1, void* text2, void* text3, void* data);
int SETUPHOOK_CALL NewSetupHookVEX6(int event, int value, void* text1, void* text2, void* text3, void* data);

// The pages the version-5 and version-6 hooks insert.
int VexUsagePage5(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int VexDataFolderPage5(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int VexUsagePage6(SETUPDIALOGBOX* wizard, DATADIALOG* page);
int VexDataFolderPage6(SETUPDIALOGBOX* wizard, DATADIALOG* page);

// Event 1 of each version: the earlier installation from the registry.
void FindEarlierVex5(VEXHOOK& hook);
void FindEarlierVex6(VEXHOOK& hook);
// The migration of the earlier settings into data folder (recorded form) after answer.
void MigrateVex5(VEXHOOK& hook, const STRING& folder, BOOL answer);
void MigrateVex6(VEXHOOK& hook, const STRING& folder, BOOL answer);

}  // namespace SETUP
