// The removal worker in-process, on a product prepared directly: what each option removes and
// keeps, the protection list, the data folders of both vendors, and records that were tampered
// with so that they name things outside the product.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "remove_support.h"
#include "runtime/quendal.h"
#include "resources/textids.h"
#include "setup/installreport.h"
#include "setup/outcome.h"
#include "setup/setupglobals.h"
#include "setup/uninstall.h"
#include "uidriver.h"

using namespace removetest;

namespace {

// Both hooks append here, so the calls of the two kinds keep their true order among each other.
// The hooks are plain functions without a context argument for the fixture, hence a global; SetUp
// empties it for each test.
std::vector<std::string> gHookCalls;

// A null text is written as "null", since building a string from a null pointer is undefined.
// Event 4 without text becomes "setup 4 null".
BOOL SETUPHOOK_CALL RecordSetupHook(int event, const char* text)
{
    gHookCalls.push_back("setup " + std::to_string(event) + " " + (text ? text : "null"));
    return TRUE;
}

// The meaning of data depends on the event: for NEWSETUPHOOK_REMOVINGDIR it is read as a pointer
// to the folder's name and must not be null, for other events as a number. So a folder shows as
// "new 14 0 <folder>" and a plain event as "new 11 0 0".
int SETUPHOOK_CALL RecordNewSetupHook(int event, int value, void* text1, void* text2, void* text3, void* data)
{
    std::string shown = event == NEWSETUPHOOK_REMOVINGDIR ? std::string(static_cast<const char*>(data))
                                                          : std::to_string((int)(INT_PTR)data);
    gHookCalls.push_back("new " + std::to_string(event) + " " + std::to_string(value) + " " + shown);
    return 1;
}

// Gives each test a folder tree, a record key and an installed product of its own, and leads the
// log and both hooks to places the test can read. A test prepares Product, calls Remove, then
// looks at files, registry, gHookCalls and Log. TearDown puts the hooks back and removes the tree.
class RemoveWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNoAssert = TRUE;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string id = std::to_string(GetCurrentProcessId());
        // The test's name and the process id keep tests apart, also when several test programs run
        // at once: test "A" in process 42 works in "qworker_A_42".
        Root = TempFolder() + "\\qworker_" + info->name() + "_" + id;
        RemoveTree(Root);
        // Making "outside" also makes Root, which the log file opened further down needs. The
        // folder lies beside the product folder, so a record that climbs out with ".." can reach
        // it.
        ASSERT_TRUE(MakeDirs(Root + "\\outside"));
        Outside = Root + "\\outside";
        Key = std::string("QRW") + info->name() + id;
        Product = new INSTALLEDPRODUCT(Key, Root + "\\Vex Product", "Vex");
        ASSERT_TRUE(LogitOption(("/LOGIT:" + Root + "\\remove.log").c_str()));
        gHookCalls.clear();
        // The hooks are process-wide pointers, so the old values are kept and TearDown restores
        // them for whatever runs next.
        SavedSetupHook = fpSetupHook;
        SavedNewSetupHook = fpNewSetupHook;
        fpSetupHook = RecordSetupHook;
        fpNewSetupHook = RecordNewSetupHook;
    }
    void TearDown() override
    {
        fpSetupHook = SavedSetupHook;
        fpNewSetupHook = SavedNewSetupHook;
        // The log file lies inside Root, so logging ends before the tree is removed.
        LogitOption("/LOGITCLOSE");
        // The product goes before Root: its destructor also clears traces outside the tree, such
        // as registry keys and shortcuts, which RemoveTree would not reach.
        delete Product;
        RemoveTree(Root);
    }

    // Runs the worker for the record as it stands now.
    void Remove(const char* option, const std::string& path = "")
    {
        gRemoveKey = Key.c_str();
        // Both operands are existing strings, so the conditional yields a reference and no
        // temporary copy. The characters belong to Product->Dir or to the caller's string, and
        // both outlast the call below.
        gUninstallPath = (path.empty() ? Product->Dir : path).c_str();
        gRemovalOption = option;
        SETUP::RemoveWindows(NULL, NULL, NULL);
    }
    // Everything logged so far; logging goes on.
    std::string Log()
    {
        // The log is closed so that all its text is in the file before it is read, then opened
        // again under the same name.
        LogitOption("/LOGITCLOSE");
        // Logged only grows during a test. To see one removal alone, tests keep the text from
        // before it and cut the later text with substr(before.size()).
        Logged += ReadFileText(Root + "\\remove.log");
        LogitOption(("/LOGIT:" + Root + "\\remove.log").c_str());
        return Logged;
    }
    std::string At(const std::string& name) const { return Product->Dir + "\\" + name; }
    // A file outside the product that no removal may touch.
    std::string Victim(const std::string& name)
    {
        // The name may contain a folder, as in "deep\\victim.txt". The tests that use this link to
        // that folder or name it in a record, so they count on WriteFileText having made it.
        std::string path = Outside + "\\" + name;
        WriteFileText(path, "keep me");
        return path;
    }

    std::string Root, Outside, Key, Logged;
    INSTALLEDPRODUCT* Product = nullptr;
    PFNSETUPHOOK SavedSetupHook = NULL;
    PFNNEWSETUPHOOK SavedNewSetupHook = NULL;
};

TEST_F(RemoveWorker, KeepingTheDataRemovesInstalledFilesAndLeavesFoldersAndSettings)
{
    Product->AddFile("vex.exe");
    Product->AddFile("sub/data.txt");
    Product->AddFile("sub\\deeper\\more.txt");
    // Not listed in the record, so it stands for a file the user put there: option "0" has to
    // leave it.
    Product->AddFile("user.txt", "mine", false);
    // The report describes the files as they are at this moment, so the record is written after
    // the last AddFile. The settings, autostart value and file type may follow, as they do here.
    Product->WriteRecord();
    Product->MakeSettings("Quendal");
    Product->MakeAutostart();
    Product->MakeFileType();

    Remove("0");

    EXPECT_FALSE(Exists(At("vex.exe")));
    EXPECT_FALSE(Exists(At("sub\\data.txt")));
    EXPECT_FALSE(Exists(At("sub\\deeper\\more.txt")));
    // Its only file is gone, yet the folder stays: option "0" removes files, not folders.
    EXPECT_TRUE(IsDirectory(At("sub\\deeper")));
    EXPECT_EQ(ReadFileText(At("user.txt")), "mine");
    EXPECT_TRUE(Product->SettingsExist(HKEY_CURRENT_USER, "Quendal"));
    EXPECT_TRUE(Product->SettingsExist(HKEY_LOCAL_MACHINE, "Quendal"));
    EXPECT_FALSE(Product->RecordExists());
    EXPECT_FALSE(Product->AutostartExists());
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, Product->Extension));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, Product->ClassName));

    // Compared as a whole, so a missing, extra or reordered call fails. The two kinds interleave
    // between "new 11" and "new 12", and the calls that name the product folder come even though
    // option "0" leaves that folder in place.
    const std::vector<std::string> expected = {
        "new 11 0 0", "setup 3 " + Product->Dir, "new 14 0 " + Product->Dir, "setup 4 null", "new 12 0 0",
    };
    EXPECT_EQ(gHookCalls, expected);
}

TEST_F(RemoveWorker, SystemClassesInTheRecordAreNotDeleted)
{
    const std::string own = "QuendalRemove.Own" + Key;
    const std::string interfaces = "Interface\\{00000000-0000-0000-C000-000000000046}";
    ASSERT_TRUE(SetRegText(HKEY_CLASSES_ROOT, own, "", "own"));
    // The probes are put below the shared keys the record names. Were such a key deleted as a
    // tree, its probe would go with it, so reading the probe afterwards shows whether the key was
    // touched.
    ASSERT_TRUE(SetRegText(HKEY_CLASSES_ROOT, "exefile\\QuendalProbe" + Key, "", "keep"));
    ASSERT_TRUE(SetRegText(HKEY_CLASSES_ROOT, "CLSID\\{QuendalProbe" + Key + "}", "", "keep"));
    // This key may or may not be there beforehand, so the test compares with the state found here
    // instead of demanding that it exists.
    const bool hadinterface = RegKeyExists(HKEY_CLASSES_ROOT, interfaces);
    // The product's own class comes last, so its deletion also shows that the refused entries
    // before it do not end the work on the list.
    Product->WriteRecord({{"UninstallRootClasses", "CLSID|*|exefile|Directory|..\\CLSID|" + interfaces + "|" + own}});

    Remove("0");

    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "CLSID\\{QuendalProbe" + Key + "}", ""), "keep");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "exefile\\QuendalProbe" + Key, ""), "keep");
    EXPECT_EQ(RegKeyExists(HKEY_CLASSES_ROOT, interfaces), hadinterface);
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, "*"));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, own));
    // Only the probes are removed here; CLSID and exefile themselves belong to the system and must
    // remain.
    RegDeleteTreeAll(HKEY_CLASSES_ROOT, "CLSID\\{QuendalProbe" + Key + "}");
    RegDeleteTreeAll(HKEY_CLASSES_ROOT, "exefile\\QuendalProbe" + Key);
}

TEST_F(RemoveWorker, ProtectionTakesWholeFileNamesOnly)
{
    // The rules the table pins down: names are separated by "|", not ";"; case does not matter;
    // "*" is no wildcard; an entry with a folder matches nothing. A plain "vex.ini" protects the
    // file of that name in every folder, so all three copies stay or go together.
    const struct {
        const char* Protect;
        bool Kept;
    } cases[] = {
        {"vex.ini", true}, {"VEX.INI|other.txt", true}, {"vex.ini;Your settings", false},
        {"*.ini", false},  {"sub\\vex.ini", false},     {"", false},
    };
    for (const auto& c : cases) {
        // AddFile gathers names in Files, so without this the second round would list each file
        // twice. Files kept in the round before are simply written again.
        Product->Files.clear();
        Product->AddFile("vex.ini");
        Product->AddFile("sub\\vex.ini");
        Product->AddFile("sub\\deeper\\Vex.ini");
        Product->AddFile("vex.exe");
        Product->WriteRecord({{"UninstallProtect", c.Protect}});
        Remove("0");
        for (const char* name : {"vex.ini", "sub\\vex.ini", "sub\\deeper\\Vex.ini"})
            EXPECT_EQ(Exists(At(name)), c.Kept) << c.Protect << ": " << name;
        EXPECT_FALSE(Exists(At("vex.exe"))) << c.Protect;
    }
}

TEST_F(RemoveWorker, RemovingEverythingTakesTheDataFolderOnlyWhereTheVendorKeepsIt)
{
    // The key's beginning decides the vendor: "postwarden" in any case goes with "Orlix", other
    // keys with "Quendal". Inside is set only where the data folder lies below that vendor's
    // folder; the other pairing, or a folder elsewhere, has to survive option "1".
    const struct {
        const char* KeyPrefix;
        const char* Vendor;
        bool AllUsers;
        bool Inside;
    } cases[] = {
        {"", "Quendal", false, true},
        {"", "Quendal", true, true},
        {"postwarden", "Orlix", false, true},
        {"PostWarden", "Orlix", true, true},
        {"postwarden", "Quendal", false, false},
        {"", "Orlix", false, false},
        {"", "", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The running number gives each case its own record, product folder and data folder, so
        // what one case leaves behind cannot sway the next.
        std::string key = c.KeyPrefix + Key + std::to_string(n++);
        INSTALLEDPRODUCT product(key, Root + "\\product " + key, "Vex");
        product.AddFile("vex.exe");
        product.AddFile("user.txt", "mine", false);
        product.WriteRecord();
        product.MakeSettings(c.Vendor[0] ? c.Vendor : "Quendal");
        // An empty vendor stands for a data folder in no vendor's place, here below Outside.
        // Otherwise the path is the user's or the common application data folder, then vendor,
        // then key.
        std::string base = c.Vendor[0] ? ShellFolder(c.AllUsers ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA) +
                                             "\\" + c.Vendor + "\\" + key
                                       : Outside + "\\" + key;
        product.MakeDataFolder(base);
        // Set by hand because Remove works on the fixture's key and this loop has a product of its
        // own per case. The product lives until the end of the round, past the call that uses
        // these strings.
        gRemoveKey = key.c_str();
        gUninstallPath = product.Dir.c_str();
        gRemovalOption = "1";
        SETUP::RemoveWindows(NULL, NULL, NULL);

        SCOPED_TRACE(key + " " + base);
        // The whole folder is gone, including user.txt, which the record does not list: that is
        // the difference between option "1" and option "0".
        EXPECT_FALSE(Exists(product.Dir));
        EXPECT_EQ(Exists(base + "\\admin.ini"), !c.Inside);
        EXPECT_EQ(Exists(base), !c.Inside);
        if (c.Inside) {
            EXPECT_FALSE(product.SettingsExist(HKEY_CURRENT_USER, c.Vendor));
            EXPECT_FALSE(product.SettingsExist(HKEY_LOCAL_MACHINE, c.Vendor));
        }
    }
}

TEST_F(RemoveWorker, FileEntriesThatLeaveTheProductAreSkipped)
{
    std::string victim = Victim("victim.txt");
    std::string unix = UnixName(victim);
    Product->AddFile("ok.txt");
    Product->AddFile("sub\\ok.txt");
    // Each entry is another way to write a path out of the product folder: climbing with either
    // slash, absolute, with the "\\\\?\\" prefix, from the drive's root, relative to the drive,
    // and through Wine's drive Z:. For a victim "C:\\t\\victim.txt" the pieces cut out below give
    // "\\t\\victim.txt" and "C:victim.txt".
    for (const std::string& entry :
         {std::string("..\\outside\\victim.txt"), std::string("sub\\..\\..\\outside\\victim.txt"),
          std::string("sub/../../outside/victim.txt"), std::string("...\\outside\\victim.txt"), victim,
          std::string("\\\\?\\") + victim, "\\" + victim.substr(3), victim.substr(0, 2) + "victim.txt",
          std::string("Z:") + unix})
        Product->ListFile(entry);
    Product->WriteRecord();

    Remove("0");

    EXPECT_EQ(ReadFileText(victim), "keep me");
    // The ordinary entries of the same record are still carried out; a bad entry costs only
    // itself.
    EXPECT_FALSE(Exists(At("ok.txt")));
    EXPECT_FALSE(Exists(At("sub\\ok.txt")));
    std::string log = Log();
    EXPECT_NE(log.find("SETUP::RemoveWorker skips the file entry ..\\outside\\victim.txt"),
              std::string::npos);
    EXPECT_NE(log.find("SETUP::RemoveWorker skips the file entry " + victim), std::string::npos);
}

TEST_F(RemoveWorker, LinksInsideTheProductAreNotFollowed)
{
    std::string victim = Victim("deep\\victim.txt");
    std::string datavictim = Victim("data\\admin.ini");
    Product->AddFile("vex.exe");
    Product->AddFile("sub\\data.txt");
    // The product's files come first because "sub" has to exist before a link can be made in it.
    // One link lies at the top and one a level down, so both the listed path and the sweep of the
    // whole folder meet a link.
    ASSERT_TRUE(MakeLink(At("link"), Outside + "\\deep"));
    ASSERT_TRUE(MakeLink(At("sub\\link"), Outside + "\\deep"));
    Product->ListFile("link\\victim.txt");
    Product->WriteRecord();
    // The data folder is where the vendor keeps it, but it is a link to elsewhere.
    std::string data = ShellFolder(CSIDL_APPDATA) + "\\Quendal\\" + Key;
    // The vendor's folder may be missing for this user, and the link below can only be made in an
    // existing folder.
    MakeDirs(ShellFolder(CSIDL_APPDATA) + "\\Quendal");
    ASSERT_TRUE(MakeLink(data, Outside + "\\data"));
    SetRegText(HKEY_CURRENT_USER, "Software\\Quendal\\" + Key, "ApplicationDataDir", data);

    Remove("1");

    EXPECT_EQ(ReadFileText(victim), "keep me");
    EXPECT_EQ(ReadFileText(datavictim), "keep me");
    // Wine cannot remove a link to a folder; nothing else of the product is left.
    EXPECT_FALSE(Exists(At("vex.exe")));
    EXPECT_FALSE(Exists(At("sub\\data.txt")));
    // Either the links could be removed and the folder is gone, or the links alone are left, with
    // "sub" staying only because it still holds one.
    if (Exists(Product->Dir)) {
        EXPECT_EQ(ListNames(Product->Dir), (std::vector<std::string>{"link", "sub"}));
        EXPECT_EQ(ListNames(At("sub")), (std::vector<std::string>{"link"}));
    }
    std::string log = Log();
    EXPECT_NE(log.find("skips the file entry link\\victim.txt: it leads outside the product"), std::string::npos);
    EXPECT_NE(log.find("SETUP::RemoveWorker leaves the data folder " + data + ": a link"), std::string::npos);
    // The link lies in the user's real application data folder, outside Root, so TearDown would
    // not reach it. RemoveTree takes it as a link and does not enter its target.
    RemoveTree(data);
}

// A link to a single file is deleted by some systems through to its target; it stays, and the
// rest of the product goes around it.
TEST_F(RemoveWorker, FileLinksToTheOutsideStay)
{
    std::string victim = Victim("single.txt");
    Product->AddFile("vex.exe");
    Product->AddFile("sub\\data.txt");
    ASSERT_TRUE(MakeLink(At("filelink"), victim));
    ASSERT_TRUE(MakeLink(At("sub\\filelink"), victim));
    // One link is listed in the record and the other is not, so the test covers a link met through
    // the file list as well as one found while the folder is swept.
    Product->ListFile("filelink");
    Product->WriteRecord();

    Remove("0");
    EXPECT_EQ(ReadFileText(victim), "keep me");
    EXPECT_FALSE(Exists(At("vex.exe")));

    Product->AddFile("other.txt", "x", false);
    // A fresh record for the second round. Files still holds the names from the first, so this
    // record also lists files that are already gone, and they must not hold up option "1".
    Product->WriteRecord();
    Remove("1");
    EXPECT_EQ(ReadFileText(victim), "keep me");
    EXPECT_EQ(ListNames(Product->Dir), (std::vector<std::string>{"filelink", "sub"}));
    EXPECT_EQ(ListNames(At("sub")), (std::vector<std::string>{"filelink"}));
    EXPECT_NE(Log().find("filelink leads outside"), std::string::npos);
}

TEST_F(RemoveWorker, GroupOutsideTheProgramsFoldersIsLeft)
{
    std::string outsidegroup = Outside + "\\Group";
    std::string victim = Victim("Group\\Vex.LNK");
    std::string programs = ShellFolder(CSIDL_PROGRAMS);
    // A shortcut directly in the real Programs folder. The second case names that folder itself as
    // the group and this shortcut as its content, so it would be lost if the folder were accepted.
    std::string own = programs + "\\" + Key + ".LNK";
    WriteFileText(own, "link");
    std::string below = Victim("escape.LNK");
    const struct {
        std::string Group;
        std::string Names;
        bool Refused;  // FALSE: the path names no folder at all, so there is no group to remove
    } cases[] = {
        {outsidegroup, "Vex", true},
        {programs, Key, true},
        {programs + "\\..\\..\\..\\..\\..\\..\\" + outsidegroup.substr(3), "Vex", false},
    };
    for (const auto& c : cases) {
        Product->WriteRecord({{"UninstallStartmenu", c.Group}, {"UninstallStartmenuFiles", c.Names}});
        Remove("0");
        EXPECT_EQ(ReadFileText(victim), "keep me") << c.Group;
        EXPECT_TRUE(IsDirectory(outsidegroup)) << c.Group;
        EXPECT_TRUE(Exists(own)) << c.Group;
        // A record that names such a group is not trusted with anything.
        EXPECT_EQ(Product->RecordExists(), c.Refused) << c.Group;
        // Log extends Logged, so the old text is copied first; what follows its length is the log
        // of this round alone.
        std::string before = Logged;
        EXPECT_EQ(Log().substr(before.size()).find("SETUP::RemoveWorker result " +
                                                   std::to_string(IDS_REMOVAL_REFUSED_GROUP)) != std::string::npos,
                  c.Refused)
            << c.Group;
    }

    // Inside the Programs folder the group goes, but its entries may not climb out of it.
    Product->MakeGroup({"Vex", "Web site"});
    // Cuts the drive and the extension off, since group entries are recorded without ".LNK":
    // "C:\\o\\escape.LNK" has 15 characters, and substr(3, 8) gives "o\\escape". The many "..\\"
    // lead up to the drive's root from any likely depth.
    std::string climb = "..\\..\\..\\..\\..\\..\\..\\..\\" + below.substr(3, below.size() - 7);
    // The extra values are written last and so replace the list MakeGroup gathered. The two honest
    // names stay in it, so the group can be emptied and removed although the third entry is
    // skipped.
    Product->WriteRecord({{"UninstallStartmenuFiles", "Vex|Web site|" + climb}});
    Remove("0");
    EXPECT_EQ(ReadFileText(below), "keep me");
    EXPECT_FALSE(Exists(Product->GroupDir));
    // This shortcut lies in the user's Programs folder and no removal here takes it, so the test
    // has to.
    DeleteFileA(own.c_str());
}

TEST_F(RemoveWorker, DesktopEntriesAreShortcutNamesOnly)
{
    std::string victim = Victim("desk.LNK");
    // The key in the name keeps the shortcut from meeting one that is really on the desktop.
    Product->MakeDesktop({"Vex " + Key});
    // Drive and ".LNK" are cut off, as a recorded shortcut name has no extension. The record gets
    // the victim twice, once by climbing and once as an absolute path.
    std::string climb = "..\\..\\..\\..\\..\\..\\..\\" + victim.substr(3, victim.size() - 7);
    Product->WriteRecord(
        {{"UninstallDesktopFiles", "Vex " + Key + "|" + climb + "|" + victim.substr(0, victim.size() - 4)}});
    Remove("0");
    EXPECT_FALSE(Exists(Product->DesktopLinks[0]));
    EXPECT_EQ(ReadFileText(victim), "keep me");
}

// A drive of the test's own, mapped to a folder of its own, stands for a drive root named as
// the product's directory: a mistake cannot reach a real drive.
class SANDBOXDRIVE {
public:
    // Under Wine a drive is a link named after its letter in the prefix's "dosdevices" folder, so
    // making that link maps the drive. Outside Wine, or when the prefix does not fit the buffer,
    // Root stays empty and the caller has to check it.
    explicit SANDBOXDRIVE(const std::string& folder)
    {
        char buffer[MAX_PATH];
        DWORD n = GetEnvironmentVariableA("WINEPREFIX", buffer, sizeof buffer);
        std::string unixfolder = UnixName(folder);
        if (n == 0 || n >= sizeof buffer || unixfolder.empty()) return;
        DWORD drives = GetLogicalDrives();
        for (char letter = 'Q'; letter <= 'Y'; letter++) {
            // GetLogicalDrives sets bit 0 for A:, so Q: is bit 16. Letters in use are passed over,
            // which keeps an existing drive's link from being replaced.
            if (drives & (1u << (letter - 'A'))) continue;
            Link = std::string(buffer, n) + "/dosdevices/" + (char)(letter - 'A' + 'a') + ":";
            Root = std::string(1, letter) + ":\\";
            // Written through the plain folder before the link exists; seeing the same file
            // through the new letter is the sign that the drive works.
            WriteFileText(folder + "\\marker.txt", "marker");
            if (RunUnix("Z:\\bin\\ln -s \"" + unixfolder + "\" \"" + Link + "\"", Marked, Root)) return;
            // An empty Root tells the caller that mapping failed. Link stays set, so the
            // destructor still removes a link that appears late. Only the first free letter is
            // tried.
            Root.clear();
            return;
        }
    }
    ~SANDBOXDRIVE()
    {
        // Removes the link itself and not the folder behind it, then waits until the marker can no
        // longer be seen through the drive.
        if (!Link.empty()) RunUnix("Z:\\bin\\rm -f \"" + Link + "\"", Unmarked, Root);
    }
    // Two copies would both remove the same link, the first while the other still uses the drive.
    SANDBOXDRIVE(const SANDBOXDRIVE&) = delete;
    SANDBOXDRIVE& operator=(const SANDBOXDRIVE&) = delete;

    std::string Root;  // "Q:\", empty when no drive could be mapped

private:
    static bool Marked(const std::string& root) { return Exists(root + "marker.txt"); }
    static bool Unmarked(const std::string& root) { return !Exists(root + "marker.txt"); }
    std::string Link;
};

TEST_F(RemoveWorker, DriveRootAsProductDirectoryDeletesNothing)
{
    std::string sandbox = Root + "\\drive";
    ASSERT_TRUE(MakeDirs(sandbox));
    WriteFileText(sandbox + "\\victim.txt", "keep me");
    WriteFileText(sandbox + "\\sub\\deep.txt", "keep me");
    WriteFileText(sandbox + "\\service.exe", "not a program");
    // Declared in the test body, so the drive is unmapped before TearDown removes the folder it
    // leads to.
    SANDBOXDRIVE drive(sandbox);
    ASSERT_FALSE(drive.Root.empty());
    Product->ListFile("victim.txt");
    Product->ListFile("sub\\deep.txt");
    Product->WriteRecord({{"UninstallPath", drive.Root}});
    Product->MakeAutostart();

    Remove("1", drive.Root);

    // Read once through the drive and once through the folder; both lead to the same files.
    EXPECT_EQ(ReadFileText(drive.Root + "victim.txt"), "keep me");
    EXPECT_EQ(ReadFileText(sandbox + "\\sub\\deep.txt"), "keep me");
    EXPECT_TRUE(Exists(sandbox + "\\service.exe"));
    // The record of a removal that was refused stays, and so does all it names.
    EXPECT_TRUE(Product->RecordExists());
    EXPECT_TRUE(Product->AutostartExists());
    // Only "Q:" of "Q:\\" is looked for, so the message matches with or without the trailing
    // backslash.
    EXPECT_NE(Log().find("SETUP::RemoveWorker refuses the product directory " + drive.Root.substr(0, 2)),
              std::string::npos);
}

}  // namespace

namespace {

// A file or key that no removal may touch, and where it lives.
struct CANARY {
    std::string Path;
    bool Ours = false;  // made by the test in a folder of its own (removed as a tree afterwards)
};

// Adds canaries that may lie in real system or user folders. Each path is noted in Planted,
// because removing Root does not clear them away.
class RemoveProof : public RemoveWorker {
protected:
    void TearDown() override
    {
        for (const std::string& path : Planted) DeleteFileA(path.c_str());
        RemoveWorker::TearDown();
    }
    // A canary file in dir; removed at the end of the test.
    std::string Plant(const std::string& dir)
    {
        // The key in the name makes the canary unique, so neither planting nor deleting it can hit
        // a file that was there before.
        std::string path = dir + "\\qcanary_" + Key + ".txt";
        // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(WriteFileText(path, "keep me")) << path;
        Planted.push_back(path);
        return path;
    }
    // The mark of the product's installation copied into dir, as someone who tampers with a
    // record could do.
    void CopyMark(const std::string& dir)
    {
        INSTALLREPORT report;
        report.Id = Product->Id.c_str();
        ASSERT_TRUE(report.Write(dir.c_str())) << dir;
        // Noted like a canary, since the mark too may be put into a folder that outlives the test.
        Planted.push_back(dir + "\\" INSTALLREPORT_NAME);
    }
    std::vector<std::string> Planted;
};

TEST_F(RemoveProof, TamperedRecordsTouchNothingKeepTheRecordAndSaySo)
{
    Product->AddFile("vex.exe");
    Product->WriteRecord();
    // With an empty id a copied mark would match nothing, and the cases that rely on the right
    // mark would prove nothing.
    ASSERT_FALSE(Product->Id.empty());

    std::string share = Outside + "\\share";
    std::string longname = Outside + "\\A Folder With A Long Name";
    std::string real = Outside + "\\real";
    std::string target = Outside + "\\target";
    for (const std::string& dir : {share, longname, real + "\\product", target}) ASSERT_TRUE(MakeDirs(dir));
    // Here the link is a parent of the recorded folder; "outlink" below is itself the recorded
    // folder. The two need different checks, so both are tried.
    ASSERT_TRUE(MakeLink(Root + "\\parentlink", real));
    ASSERT_TRUE(MakeLink(Root + "\\outlink", target));
    char shortname[MAX_PATH];
    DWORD n = GetShortPathNameA(longname.c_str(), shortname, sizeof shortname);
    // On success the result is the length without the terminator; a value of the buffer's size or
    // more means the name did not fit.
    ASSERT_TRUE(n > 0 && n < sizeof shortname);
    // Where the file system keeps no short names the call returns the long one, and the case would
    // then test nothing.
    ASSERT_NE(std::string(shortname), longname);
    std::string windows = ShellFolder(CSIDL_WINDOWS);
    std::string favorites = ShellFolder(CSIDL_FAVORITES);
    if (favorites.empty()) favorites = ShellFolder(CSIDL_PROFILE) + "\\Favorites";
    ASSERT_TRUE(MakeDirs(favorites));
    std::string unmarked = Root + "\\unmarked";
    std::string othermark = Root + "\\othermark";
    ASSERT_TRUE(MakeDirs(unmarked));
    ASSERT_TRUE(MakeDirs(othermark));
    // A complete report with a foreign id: a mark being there is not enough, it has to be this
    // installation's.
    INSTALLREPORT other;
    other.Id = "00112233445566778899AABBCCDDEEFF";
    ASSERT_TRUE(other.Write(othermark.c_str()));

    // Where Mark is set the folder carries the right mark, so the refusal must come from the path
    // itself. Order matters for Favorites: a copied mark stays until TearDown, so the row without
    // it comes first. Options lists the options to try, one character each.
    const struct {
        const char* What;
        std::string Recorded;  // the record's "UninstallPath"
        std::string Folder;    // where the system really is
        bool Mark;             // the mark copied into Folder
        const char* Options;
    } cases[] = {
        {"administrative share", "\\\\localhost\\C$\\" + share.substr(3), share, true, "01"},
        {"short name", shortname, longname, true, "01"},
        {"link in a parent component", Root + "\\parentlink\\product", real + "\\product", true, "01"},
        {"Fonts", windows + "\\Fonts", windows + "\\Fonts", false, "01"},
        {"drivers", windows + "\\system32\\drivers", windows + "\\system32\\drivers", false, "01"},
        {"Favorites", favorites, favorites, false, "0"},
        {"Favorites with the mark", favorites, favorites, true, "1"},
        {"link out of the tree", Root + "\\outlink", target, true, "01"},
        {"folder without the mark", unmarked, unmarked, false, "01"},
        {"mark of another installation", othermark, othermark, false, "01"},
    };
    for (const auto& c : cases) {
        // Planted through the real location and not the recorded spelling, so the check after the
        // removal does not depend on how the worker resolves the path.
        std::string canary = Plant(c.Folder);
        if (c.Mark) CopyMark(c.Folder);
        for (const char* option = c.Options; *option; option++) {
            SCOPED_TRACE(std::string(c.What) + " option " + *option + ": " + c.Recorded);
            // The outcome is kept across removals; without the reset a failure from the previous
            // round could pass for this one's.
            SETUP::ResetOutcome();
            // The canary is listed by name, so it would be deleted if the folder were accepted.
            // The record is only adjusted, not rewritten, because a refusal has to leave it in
            // place for the next round.
            Product->SetRecordValue("UninstallFiles", "qcanary_" + Key + ".txt|vex.exe");
            Product->SetRecordValue("UninstallPath", c.Recorded);
            std::string before = Log();
            // The temporary string lives until the end of this statement, so the option stays
            // valid throughout the removal.
            Remove(std::string(1, *option).c_str(), c.Recorded);
            std::string log = Log().substr(before.size());

            EXPECT_EQ(ReadFileText(canary), "keep me");
            EXPECT_TRUE(Product->RecordExists());
            EXPECT_TRUE(Exists(At("vex.exe")));
            EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_FAILED);
            EXPECT_NE(log.find("SETUP::RemoveWorker refuses the product directory"), std::string::npos) << log;
            // The last page says why nothing was removed.
            int shown = 0;
            size_t at = log.find("SETUP::RemoveWorker result ");
            // 27 is the length of "SETUP::RemoveWorker result ", so atoi starts at the first digit
            // of the text id. Without the message shown stays 0.
            if (at != std::string::npos) shown = atoi(log.c_str() + at + 27);
            EXPECT_TRUE(shown == IDS_REMOVAL_REFUSED_PATH || shown == IDS_REMOVAL_REFUSED_MARK ||
                        shown == IDS_REMOVAL_REFUSED_SYSTEM)
                << log;
        }
    }
    // The last round ends as failed; this keeps that from reaching the tests that follow.
    SETUP::ResetOutcome();
}

TEST_F(RemoveProof, OnlyTheInstallationsOwnClassesGo)
{
    Product->AddFile("vex.exe");
    Product->MakeFileType();
    Product->WriteRecord();
    const std::string guid = "{51A4E0F2-" + std::to_string(GetCurrentProcessId() % 10000) + "-4D2E-9A77-0C0FFEE00018}";
    // The first two lie below keys the record names, to show whether those were deleted as trees;
    // the third is not named in the record at all.
    const std::vector<std::string> canaries = {"CLSID\\" + guid, "*\\qcanary" + Key, ".qcanary" + Key};
    for (const std::string& key : canaries) ASSERT_TRUE(SetRegText(HKEY_CLASSES_ROOT, key, "", "keep me")) << key;
    // Replaces the list MakeFileType recorded. Shared keys, a lone backslash and the extension
    // with a backslash before it stand around the product's own two entries, and only those two
    // may be carried out.
    Product->SetRecordValue("UninstallRootClasses", "CLSID|*|\\|\\" + Product->Extension + "|" + Product->Extension +
                                                        "|" + Product->ClassName + "|CLSID\\" + guid);

    Remove("1");

    for (const std::string& key : canaries) EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, key, ""), "keep me") << key;
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, Product->Extension));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, Product->ClassName));
    EXPECT_FALSE(Product->RecordExists());
    RegDeleteTreeAll(HKEY_CLASSES_ROOT, "CLSID\\" + guid);
    RegDeleteTreeAll(HKEY_CLASSES_ROOT, "*\\qcanary" + Key);
    RegDeleteTreeAll(HKEY_CLASSES_ROOT, ".qcanary" + Key);
}

TEST_F(RemoveProof, ChangedFilesAreTheUsers)
{
    for (const char* option : {"0", "1"}) {
        SCOPED_TRACE(option);
        Product->Files.clear();
        Product->AddFile("vex.exe");
        Product->AddFile("notes\\note.txt", "installed text");
        Product->AddFile("Setup.exe", "program");
        Product->WriteRecord();
        // Changed after the record was written, so the file no longer matches the report made at
        // installation.
        WriteFileText(At("notes\\note.txt"), "edited by the user");
        std::string before = Log();

        Remove(option);

        std::string log = Log().substr(before.size());
        EXPECT_FALSE(Exists(At("vex.exe")));
        EXPECT_FALSE(Exists(At("Setup.exe")));
        EXPECT_FALSE(Exists(At(INSTALLREPORT_NAME)));
        EXPECT_FALSE(Product->RecordExists());
        // Option "0" keeps the edited file and says so, both in the log and in the result. Option
        // "1" asks for everything, and the edited file goes with the folder.
        if (*option == '0') {
            EXPECT_EQ(ReadFileText(At("notes\\note.txt")), "edited by the user");
            EXPECT_NE(log.find("SETUP::RemoveWorker keeps the changed file " + At("notes\\note.txt")),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("SETUP::RemoveWorker result " + std::to_string(IDS_REMOVAL_KEPT_CHANGED)),
                      std::string::npos)
                << log;
        } else {
            EXPECT_FALSE(Exists(Product->Dir));
        }
        // Option "1" takes the product folder away; it is put back so that the fixture is whole
        // again after either round.
        MakeDirs(Product->Dir);
    }
}

// A file is read only when its time moved since the installation; its size and then its
// content decide. The times are set a minute away from the installed ones, or put back.
TEST_F(RemoveProof, SizeAndContentDecideWhateverTheTime)
{
    const struct {
        const char* Name;
        const char* Text;
        int Minutes;  // moved from the installed time
        bool Kept;
    } cases[] = {
        {"same.txt", "installed text", 1, false},          // touched, the same bytes
        {"edited.txt", "Installed text", 1, true},         // the same size, other bytes
        {"grown.txt", "installed text!", 0, true},         // another size, the old time put back
        {"notes\\same.txt", "installed text", -1, false},
        {"notes\\edited.txt", "installed TEXT", -1, true},
        {"notes\\grown.txt", "installed", 0, true},
    };
    // All files start with the same text, so each difference from the report comes from the
    // changes made below, after the record is written.
    for (const auto& c : cases) Product->AddFile(c.Name, "installed text");
    // Named on disk in another spelling than in the record: not found in its folder's listing
    // under the record's name, and looked up by itself.
    Product->AddFile("notes\\spelled.TXT", "installed text", false);
    Product->ListFile("notes\\Spelled.txt");
    Product->WriteRecord();
    for (const auto& c : cases) {
        FILETIME time = {};
        HANDLE file = CreateFileA(At(c.Name).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.Name;
        // Read before the file is rewritten, as writing sets a new time and the installed one
        // would be lost.
        GetFileTime(file, NULL, NULL, &time);
        CloseHandle(file);
        ASSERT_TRUE(WriteFileText(At(c.Name), c.Text)) << c.Name;
        ULARGE_INTEGER moved = {{time.dwLowDateTime, time.dwHighDateTime}};
        // File times count in units of 100 nanoseconds, so one minute is 60 * 10000000 = 600000000
        // units. For -1 the unsigned addition wraps around and so subtracts a minute; for 0 the
        // installed time is put back exactly.
        moved.QuadPart += (ULONGLONG)((LONGLONG)c.Minutes * 60 * 10000000);
        time = {moved.LowPart, moved.HighPart};
        // Set after the writing handle is closed, so that no later write moves the time again. The
        // right to write attributes is enough for SetFileTime.
        file = CreateFileA(At(c.Name).c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.Name;
        EXPECT_TRUE(SetFileTime(file, NULL, NULL, &time)) << c.Name;
        CloseHandle(file);
    }
    std::string before = Log();

    Remove("0");

    std::string log = Log().substr(before.size());
    for (const auto& c : cases) {
        EXPECT_EQ(Exists(At(c.Name)), c.Kept) << c.Name;
        if (c.Kept) {
            EXPECT_EQ(ReadFileText(At(c.Name)), c.Text) << c.Name;
        }
        EXPECT_EQ(log.find("SETUP::RemoveWorker keeps the changed file " + At(c.Name)) != std::string::npos, c.Kept)
            << c.Name << "\n" << log;
    }
    // Also shows that "spelled.TXT" is gone: it was found and removed although the record spells
    // it "Spelled.txt".
    EXPECT_EQ(ListNames(At("notes")), (std::vector<std::string>{"edited.txt", "grown.txt"}));
    EXPECT_FALSE(Product->RecordExists());
}

// Archives list their folders as entries of their own ("data/"): such an entry is no changed
// file of the user's; the folders stay, as the folders of the files always do.
TEST_F(RemoveProof, FolderEntriesAreNoChangedFiles)
{
    Product->AddFile("vex.exe");
    // ListFile makes nothing on disk; the folder comes from the file added below it. The record
    // thus holds a folder entry that the worker meets as an existing folder, not as a file.
    Product->ListFile("data/");
    Product->AddFile("data/deep/a.txt");
    Product->ListFile("data/deep/");
    Product->ListFile("notes/");
    Product->AddFile("notes/mine.txt", "the user's own", false);
    Product->WriteRecord();
    std::string before = Log();

    Remove("0");

    std::string log = Log().substr(before.size());
    EXPECT_FALSE(Exists(At("data\\deep\\a.txt")));
    EXPECT_TRUE(IsDirectory(At("data\\deep")));
    EXPECT_EQ(ReadFileText(At("notes\\mine.txt")), "the user's own");
    // A folder has no content to compare with the report; counted as a changed file it would bring
    // up this line and the result about kept files for an ordinary removal.
    EXPECT_EQ(log.find("keeps the changed file"), std::string::npos) << log;
    EXPECT_EQ(log.find("SETUP::RemoveWorker result " + std::to_string(IDS_REMOVAL_KEPT_CHANGED)), std::string::npos)
        << log;
}

TEST_F(RemoveProof, VerifyListsMissingAndChangedFiles)
{
    Product->AddFile("vex.exe");
    Product->AddFile("sub\\data.txt", "data");
    Product->AddFile("note.txt", "installed text");
    Product->WriteRecord();
    STRING listing;
    // 0 means intact, with an empty listing; 1 means that something is missing or changed, or that
    // there is no such installation.
    EXPECT_EQ(SETUP::VerifyInstallation(Key.c_str(), &listing), 0);
    EXPECT_EQ(std::string(listing.Printable()), "");

    DeleteFileA(At("sub\\data.txt").c_str());
    WriteFileText(At("note.txt"), "edited");
    // Touched but unchanged is still intact.
    WriteFileText(At("vex.exe"), "x");
    EXPECT_EQ(SETUP::VerifyInstallation(Key.c_str(), &listing), 1);
    EXPECT_EQ(std::string(listing.Printable()),
              "missing\t" + At("sub\\data.txt") + "\r\nchanged\t" + At("note.txt") + "\r\n");

    EXPECT_EQ(SETUP::VerifyInstallation(("QRWNoSuchKey" + Key).c_str(), &listing), 1);
    // rfind with position 0 tests for a beginning. The listing still held two lines from the call
    // before, so this also shows that each call replaces it.
    EXPECT_EQ(std::string(listing.Printable()).rfind("no installation\t", 0), 0u);
}

}  // namespace

namespace {

TEST_F(RemoveWorker, AFileInUseGoesAtTheRestartAndTheRecordWaitsForIt)
{
    Product->AddFile("vex.exe");
    Product->AddFile("held.dll");
    Product->WriteRecord();
    // A share mode of 0 refuses every other opening, including one for deletion, for as long as
    // the handle is open. It is closed only after the removal, so the worker meets a file in use.
    HANDLE lock = CreateFileA(At("held.dll").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    SETUP::ResetOutcome();

    Remove("0");
    CloseHandle(lock);

    EXPECT_FALSE(Exists(At("vex.exe")));
    EXPECT_TRUE(Exists(At("held.dll")));
    bool pending = false;
    // The list belongs to the whole system and may hold names from others, so the test looks for
    // its own file, without regard to case.
    for (const std::string& name : PendingDeletions())
        pending = pending || _stricmp(name.c_str(), At("held.dll").c_str()) == 0;
    EXPECT_TRUE(pending);
    // The record has to outlast the first removal: the second one finds through it what was left
    // waiting.
    EXPECT_TRUE(Product->RecordExists());
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, Product->RecordKey(), "UninstallPendingRestart"), "held.dll");
    EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_RESTART);

    ASSERT_TRUE(Restart());
    EXPECT_FALSE(Exists(At("held.dll")));
    SETUP::ResetOutcome();
    // The same call on the same record now finds the file gone, so it only finishes: the record
    // goes and the outcome changes from restart to finished.
    Remove("0");

    EXPECT_FALSE(Product->RecordExists());
    EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_FINISHED);
    EXPECT_NE(Log().find("completes a removal that waited for a restart"), std::string::npos);
}

TEST_F(RemoveWorker, RemovingEverythingLeavesAFileInUseAndItsFoldersToTheRestart)
{
    // The held file as the record lists it, and as one the product made itself.
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        // Each round has its own key and folder, so pending deletions of the first cannot be taken
        // for those of the second.
        const std::string key = Key + (listed ? "L" : "U");
        INSTALLEDPRODUCT product(key, Root + "\\product " + key, "Vex");
        auto at = [&](const std::string& name) { return product.Dir + "\\" + name; };
        product.AddFile("vex.exe");
        product.AddFile("lib\\deep\\held.dll", "x", listed);
        product.AddFile("lib\\other.dll");
        product.AddFile("lib\\notes.txt", "mine", false);
        product.WriteRecord();
        HANDLE lock = CreateFileA(at("lib\\deep\\held.dll").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        gRemoveKey = key.c_str();
        gUninstallPath = product.Dir.c_str();
        gRemovalOption = "1";
        SETUP::ResetOutcome();

        SETUP::RemoveWindows(NULL, NULL, NULL);
        CloseHandle(lock);

        EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_RESTART);
        EXPECT_TRUE(product.RecordExists());
        EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, product.RecordKey(), "UninstallPendingRestart"), "lib\\deep\\held.dll");
        EXPECT_TRUE(Exists(at("lib\\deep\\held.dll")));
        // The neighbours in the same folder are gone, the listed one and the user's alike; only
        // the way down to the held file is left.
        EXPECT_EQ(ListNames(at("lib")), std::vector<std::string>{"deep"});
        EXPECT_EQ(ListNames(at("lib\\deep")), std::vector<std::string>{"held.dll"});
        EXPECT_FALSE(Exists(at("vex.exe")));
        // The file once, then its folders from the deepest, and nothing else of the product.
        std::vector<std::string> ours;
        for (const std::string& name : PendingDeletions())
            if (_strnicmp(name.c_str(), product.Dir.c_str(), product.Dir.size()) == 0) ours.push_back(name);
        // Order counts, because a folder can only be deleted once it is empty: first the file,
        // then "deep", then "lib". The product folder itself is not on the list; it goes when the
        // removal is completed after the restart.
        EXPECT_EQ(ours, (std::vector<std::string>{at("lib\\deep\\held.dll"), at("lib\\deep"), at("lib")}));

        ASSERT_TRUE(Restart());
        EXPECT_FALSE(Exists(at("lib")));
        SETUP::ResetOutcome();
        // The globals still name this round's product, so the call resumes the removal from the
        // record that was kept.
        SETUP::RemoveWindows(NULL, NULL, NULL);

        EXPECT_FALSE(product.RecordExists());
        EXPECT_FALSE(Exists(product.Dir));
        EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_FINISHED);
    }
}

}  // namespace
