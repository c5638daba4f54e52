// The install driver's decisions, in-process: the step table, the target directory, the
// prerequisite probe, the mobile-device manager, the product hook and the clean-up.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hash.h"
#include "base/osys_win32.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/install.h"
#include "setup/setupglobals.h"
#include "tests/support/scratch.h"
#include "uidriver.h"

namespace {

// Calls the install driver's decision functions inside the test process instead of starting
// setup.exe. The functions read gSetupConfig and the registry and answer by return value or
// through globals such as gInstallDir and gCeAppMgrPath. A test therefore prepares registry
// values, files and configuration text first, then calls the function and checks the result. The
// fixture resets the shared globals and removes the test's folder and registered keys afterwards.
// Since the keys lie below HKEY_LOCAL_MACHINE, the process needs the right to write there.
const char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Pid() { return std::to_string(GetCurrentProcessId()); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Hides the Windows function of the same name inside this namespace, which is why the inner call
// needs its leading "::". A failed ASSERT_NE leaves only this helper; the calling test goes on,
// marked as failed.
void WriteFile(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    ::WriteFile(file, content.data(), (DWORD)content.size(), &written, NULL);
    CloseHandle(file);
}

using scratch::RemoveTree;

// Writes a REG_SZ value (name NULL: the default value) with its terminating zero, as
// Windows tools do.
void SetValue(const std::string& key, const char* name, const std::string& text) {
    HKEY hkey;
    // Creates missing parent keys as well and opens a key that already exists, so several values
    // can be written to one key by separate calls.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hkey, NULL),
              ERROR_SUCCESS)
        << key;
    RegSetValueExA(hkey, name, 0, REG_SZ, (const BYTE*)text.c_str(), (DWORD)text.size() + 1);
    RegCloseKey(hkey);
}

// Ends in a backslash, so callers append a name directly. The folder is read from the registry
// because the expected paths differ between machines.
std::string ProgramFiles() {
    char path[MAX_PATH] = "";
    DWORD size = sizeof path;
    RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                 RRF_RT_REG_SZ, NULL, path, &size);
    return std::string(path) + "\\";
}

class InstallDriver : public ::testing::Test {
protected:
    void SetUp() override {
        gNoAssert = TRUE;
        gSetupConfig = HASH();
        gInstallDir = STRING();
        gCeAppMgrPath = STRING();
        // With the dummy in place no hook module counts as loaded, and ChooseProductHook may pick
        // a built-in hook.
        fpNewSetupHook = SETUP::NewSetupHookDummy;
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        static int counter = 0;
        // Process id and counter keep names apart between processes and between tests: the third
        // test of process 1234 gets "QuendalDriverTest_1234_3". The name also serves for registry
        // keys and for a folder below Program Files.
        Name = "QuendalDriverTest_" + Pid() + "_" + std::to_string(++counter);
        Dir = std::string(temp) + Name;
        // A folder left by an earlier process with the same id would make CreateDirectoryA fail.
        RemoveTree(Dir);
        ASSERT_TRUE(CreateDirectoryA(Dir.c_str(), NULL));
    }
    void TearDown() override {
        for (const std::string& key : Keys) RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
        RemoveTree(Dir);
        gSetupConfig = HASH();
        fpNewSetupHook = SETUP::NewSetupHookDummy;
    }
    // A registry key of the test below HKEY_LOCAL_MACHINE, removed afterwards.
    std::string OwnKey(const std::string& path) {
        // TearDown deletes the whole tree below this path, so pass only keys that belong to the
        // test alone, never a shared parent.
        Keys.push_back(path);
        return path;
    }
    // Replaces the whole configuration; nothing of an earlier call remains. Backslashes in values
    // must come doubled.
    void Config(const std::string& text) { gSetupConfig = HASH(text.c_str()); }

    std::string Name;
    std::string Dir;
    std::vector<std::string> Keys;
};

TEST_F(InstallDriver, StepTableHoldsTheSevenStepsAndZeroesTheRest) {
    // Fills the table with a nonzero pattern, so that a field BuildInstallSteps fails to set
    // cannot pass as zero.
    memset(steps, 0x5A, sizeof steps);
    SETUP::BuildInstallSteps(steps, STEPMAX);
    // The columns are idstep, idtitle, idsubtitle and iddialog. Row i must land in steps[i], so
    // the order is tested too; the numbers do not follow it, as the license step with dialog 2003
    // precedes the directory step with 2002.
    const int expected[][4] = {
        {STEPTYPE, 2912, 2913, 2001}, {STEPLICENSE, 2904, 2905, 2003}, {STEPDIR, 2902, 2903, 2002},
        {STEPCOPY, 2906, 2907, 2004}, {STEPGROUP, 2916, 2917, 2005},   {STEPADV, 2914, 2915, 2006},
        {STEPFINISH, 2918, 2919, 2009},
    };
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].idstep, expected[i][0]);
        EXPECT_EQ(steps[i].idtitle, expected[i][1]);
        EXPECT_EQ(steps[i].idsubtitle, expected[i][2]);
        EXPECT_EQ(steps[i].iddialog, expected[i][3]);
        EXPECT_EQ(steps[i].hmodule, nullptr);
        EXPECT_NE(steps[i].pfnPage, nullptr);
        EXPECT_EQ(steps[i].hookparam, 0);
    }
    const SETUPSTEP zero = {};
    for (int i = 7; i < STEPMAX; i++) EXPECT_EQ(memcmp(&steps[i], &zero, sizeof zero), 0) << i;
}

TEST_F(InstallDriver, TargetDirectoryFromEarlierRecordOrInstallPath) {
    std::string earlier = Dir + "\\Earlier";
    std::string deleted = Dir + "\\Deleted";
    ASSERT_TRUE(CreateDirectoryA(earlier.c_str(), NULL));
    const std::string programfiles = ProgramFiles();
    // A record counts only if its folder exists: "Earlier" was created above, "Deleted" was not. A
    // leading "*" marks InstallPath as a full path; without it the path goes below Program Files.
    const struct {
        const char* name;
        const char* record;     // UninstallPath of the earlier installation; NULL: no record
        const char* installpath;
        std::string expected;
    } cases[] = {
        {"existing record wins", earlier.c_str(), "*D:\\Apps\\Tool", earlier},
        {"record of a deleted folder", deleted.c_str(), "*D:\\Apps\\Tool", "D:\\Apps\\Tool"},
        {"star and absolute path", NULL, "*D:\\Apps\\Tool", "D:\\Apps\\Tool"},
        {"plain folder name", NULL, "Tool Folder", programfiles + "Tool Folder"},
        {"no InstallPath", NULL, NULL, programfiles},
        {"empty record value", "", "Sub\\Tool", programfiles + "Sub\\Tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the address of c, which must therefore stay a reference. A separate
        // key for each case keeps one case's record out of the next.
        std::string inikey = Name + "_" + std::to_string(&c - cases);
        if (c.record) SetValue(OwnKey(kUninstall + inikey), "UninstallPath", c.record);
        std::string file = "IniKey=" + inikey + "\n";
        if (c.installpath) {
            std::string escaped;
            // Doubles each backslash for the configuration text: Sub\Tool is written as Sub\\Tool
            // and read back as Sub\Tool.
            for (const char* p = c.installpath; *p; ++p) escaped += *p == '\\' ? "\\\\" : std::string(1, *p);
            file += "InstallPath=" + escaped + "\n";
        }
        Config(file);
        SETUP::ChooseInstallDir();
        ASSERT_FALSE(gInstallDir.IsNull());
        EXPECT_EQ(std::string(gInstallDir.Text()), c.expected);
    }
}

TEST_F(InstallDriver, TargetDirectoryWithoutIniKeyIgnoresRecords) {
    // Without a product key the uninstall key itself would be read; a value there is no
    // product's record.
    const std::string uninstall(kUninstall, sizeof kUninstall - 2);
    // This key is deliberately not passed to OwnKey: TearDown would delete it with the uninstall
    // records of all installed programs. Only the one value is deleted, at the end of the test.
    SetValue(uninstall, "UninstallPath", Dir);
    Config("InstallPath=*C:\\\\Target\n");
    SETUP::ChooseInstallDir();
    EXPECT_STREQ(gInstallDir.Text(), "C:\\Target");
    HKEY hkey;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, uninstall.c_str(), 0, KEY_SET_VALUE, &hkey), ERROR_SUCCESS);
    RegDeleteValueA(hkey, "UninstallPath");
    RegCloseKey(hkey);
}

TEST_F(InstallDriver, DatabaseEngineIsLoadedOnlyByFullPathFromSystemFolders) {
    // The stand-in library in a folder below Program Files, one outside it, and one in the
    // current directory that a bare name would reach through the search order.
    const std::string pfroot = ProgramFiles() + Name;
    // The probe adds "DAO\dao360.dll" to the shared folder, so this value needs its closing
    // backslash to lead to the library.
    const std::string shared = pfroot + "\\";
    const std::string dao = pfroot + "\\DAO";
    const std::string library = dao + "\\dao360.dll";
    const std::string outside = Dir + "\\dao360.dll";
    const std::string standin = uidriver::StandinsFolder() + "\\dao360.dll";
    ASSERT_TRUE(CreateDirectoryA(pfroot.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(dao.c_str(), NULL));
    ASSERT_TRUE(CopyFileA(standin.c_str(), library.c_str(), FALSE)) << standin;
    ASSERT_TRUE(CopyFileA(standin.c_str(), outside.c_str(), FALSE));
    char olddir[MAX_PATH];
    GetCurrentDirectoryA(sizeof olddir, olddir);
    // Makes the bare name and ".\dao360.dll" lead to a file that exists, so FALSE in those cases
    // means the path was refused, not that the file was missing.
    ASSERT_TRUE(SetCurrentDirectoryA(Dir.c_str()));

    // A dao350.dll path stands for its neighbour: DAO\dao350.dll becomes DAO\dao360.dll, which
    // exists. In the "only one tried" case that fallback would succeed, so FALSE proves it was not
    // used.
    const struct {
        const char* name;
        std::string shareddir, path360, path350, pathold;
        BOOL expected;
    } cases[] = {
        {"nothing registered", "", "", "", "", FALSE},
        {"shared files folder", shared, "", "", "", TRUE},
        {"shared folder without it, then dao360.dll path", pfroot + "\\None\\", library, "", "", TRUE},
        {"dao350.dll path renamed", "", "", dao + "\\dao350.dll", "", TRUE},
        {"DAO350 path renamed ignoring case", "", "", "", dao + "\\DAO350.DLL", TRUE},
        {"a set dao360.dll path is the only one tried", "", dao + "\\gone.dll", dao + "\\dao350.dll", "", FALSE},
        {"empty dao360.dll path falls back", "", "", "", library, TRUE},
        {"bare name is never searched", "", "dao360.dll", "", "", FALSE},
        {"relative path is refused", "", ".\\dao360.dll", "", "", FALSE},
        {"path outside the system folders", "", outside, "", "", FALSE},
        {"registered file missing", "", dao + "\\gone.dll", "", "", FALSE},
    };
    const std::string tools = "Software\\" + Name + "\\Shared Tools";
    OwnKey("Software\\" + Name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a SharedFilesDir from an earlier case would still lead to the library and
        // turn later cases TRUE.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\" + Name).c_str());
        if (!c.shareddir.empty()) SetValue(tools, "SharedFilesDir", c.shareddir);
        // Written even when empty, unlike the others, so the dao350.dll and DAO350 cases also show
        // that an empty path does not stop the fallback.
        SetValue(tools + "\\dao360.dll", "Path", c.path360);
        if (!c.path350.empty()) SetValue(tools + "\\dao350.dll", "Path", c.path350);
        if (!c.pathold.empty()) SetValue(tools + "\\DAO350", "Path", c.pathold);
        EXPECT_EQ(SETUP::ProbeDatabaseEngine(tools.c_str()), c.expected);
        // A library that loaded is released at once.
        EXPECT_EQ(GetModuleHandleA(library.c_str()), nullptr);
        EXPECT_EQ(GetModuleHandleA(outside.c_str()), nullptr);
    }

    // Windows does not remove a process's current directory, so the test must leave Dir before
    // TearDown deletes it.
    SetCurrentDirectoryA(olddir);
    // This folder lies below Program Files, out of reach of TearDown, which removes only Dir.
    RemoveTree(pfroot);
}

TEST_F(InstallDriver, DatabaseEngineIsNotNeededOnThisWindowsVersion) {
    ASSERT_GE(OSYS::GetWinVersion(), 4);
    // Nothing is registered: on Windows XP or older this would block the installation.
    Config("CheckDll=other|dao360|DAO360\n");
    // Neither an unknown name nor the engine listed twice in different case may block the
    // installation.
    EXPECT_TRUE(SETUP::CheckPrerequisites());
    Config("CheckDll=\n");
    EXPECT_TRUE(SETUP::CheckPrerequisites());
}

TEST_F(InstallDriver, DeviceManagerMustBeRegisteredAndExist) {
    const std::string apppaths = OwnKey("Software\\" + Name) + "\\App Paths";
    const std::string manager = Dir + "\\CEAppMgr.exe";
    // Two bytes are enough, because the lookup tests that the file exists and does not start it.
    WriteFile(manager, "MZ");
    const struct {
        const char* name;
        const char* value;    // NULL: not registered
        BOOL expected;
    } cases[] = {
        {"not registered", NULL, FALSE},
        {"empty value", "", FALSE},
        {"missing file", "C:\\Nowhere\\CEAppMgr.exe", FALSE},
        {"a directory", Dir.c_str(), FALSE},
        {"existing file", manager.c_str(), TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, apppaths.c_str());
        // The NULL name writes the key's default value, where App Paths keeps a program's full
        // path.
        if (c.value) SetValue(apppaths + "\\CEAppMgr.exe", NULL, c.value);
        // A leftover path, so that the successful case proves the global was really overwritten.
        gCeAppMgrPath = STRING("stale");
        EXPECT_EQ(SETUP::FindDeviceManager(apppaths.c_str(), "CEAppMgr.exe"), c.expected);
        if (c.expected) {
            EXPECT_STREQ(gCeAppMgrPath.Text(), c.value);
        }
    }
}

int SETUPHOOK_CALL ModuleHook(int, int, void*, void*, void*, void*) { return 1; }

TEST_F(InstallDriver, ProductHookChosenByNameAndVersion) {
    // The limits are 4.8 and 5.6, compared as decimal numbers: 4.79 lies below 4.8, and 12.1 above
    // 5.6 although it sorts before it as text. The name is matched ignoring case. The default
    // "4.00" is stored for Vex only; another product's missing version stays null.
    const struct {
        const char* file;
        PRODUCTHOOK expected;
        const char* version;    // "AppVersion" afterwards; NULL: null
    } cases[] = {
        {"AppName=VEX\nAppVersion=5.6\n", PRODUCTHOOK_VERSION6, "5.6"},
        {"AppName=Vex\n", PRODUCTHOOK_LEGACY, "4.00"},
        {"AppName=vex\nAppVersion=4.79\n", PRODUCTHOOK_LEGACY, "4.79"},
        {"AppName=Vex\nAppVersion=4.8\n", PRODUCTHOOK_VERSION5, "4.8"},
        {"AppName=Vex\nAppVersion=5.59\n", PRODUCTHOOK_VERSION5, "5.59"},
        {"AppName=Vex\nAppVersion=12.1\n", PRODUCTHOOK_VERSION6, "12.1"},
        {"AppName=Other\nAppVersion=5.6\n", PRODUCTHOOK_NONE, "5.6"},
        {"AppName=Other\n", PRODUCTHOOK_NONE, NULL},
        {"AppVersion=5.6\n", PRODUCTHOOK_NONE, "5.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Config(c.file);
        EXPECT_EQ(SETUP::ChooseProductHook(), c.expected);
        // Read after the call, because ChooseProductHook itself stores the default.
        const STRING& version = gSetupConfig["AppVersion"];
        if (c.version)
            EXPECT_STREQ(version.Text(), c.version);
        else
            EXPECT_TRUE(version.IsNull());
    }
}

TEST_F(InstallDriver, HookModuleKeepsTheBuiltInHooksOut) {
    // NULL is tried as well: whatever differs from the dummy keeps the built-in hooks out, even
    // for a product named Vex.
    for (PFNNEWSETUPHOOK module : {(PFNNEWSETUPHOOK)ModuleHook, (PFNNEWSETUPHOOK)NULL}) {
        fpNewSetupHook = module;
        Config("AppName=Vex\n");
        EXPECT_EQ(SETUP::ChooseProductHook(), PRODUCTHOOK_NONE);
        // The version is still read, and its default stored, for the hook module.
        EXPECT_STREQ(gSetupConfig["AppVersion"].Text(), "4.00");
    }
}

TEST_F(InstallDriver, CleanUpDeletesTheListedFilesOnly) {
    ASSERT_TRUE(CreateDirectoryA((Dir + "\\sub").c_str(), NULL));
    for (const char* name : {"a.txt", "sub\\b.txt", "keep.txt", "c.txt"}) WriteFile(Dir + "\\" + name, "x");
    // The listed names are relative to this folder, so it must be set before the clean-up.
    gInstallDir = STRING(Dir.c_str());
    // The empty entry between the two bars and the missing file must not end the work: c.txt
    // stands after both and still has to go.
    Config("DeleteAfterExtract=a.txt||sub\\\\b.txt|missing.txt|c.txt\n");
    SETUP::DeleteExtractedFiles();
    EXPECT_FALSE(Exists(Dir + "\\a.txt"));
    EXPECT_FALSE(Exists(Dir + "\\sub\\b.txt"));
    EXPECT_FALSE(Exists(Dir + "\\c.txt"));
    EXPECT_TRUE(Exists(Dir + "\\keep.txt"));
    // The folder stays even though its only file was deleted.
    EXPECT_TRUE(Exists(Dir + "\\sub"));
}

}  // namespace
