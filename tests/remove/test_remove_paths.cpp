// The checks that keep the removal inside the product: names from the record, the folders
// that are never deleted as trees, links, and the private folder of the copy in TEMP.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <string>

#include "remove_support.h"
#include "runtime/quendal.h"
#include "setup/singleinstance.h"
#include "setup/uninstall.h"

using namespace removetest;

namespace {

// Gives each test a folder of its own under TEMP, named from the test's name and the process id,
// so that tests and test programs running at the same time do not meet. Links, folders and private
// copies are all made below Root.
class RemovePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNoAssert = TRUE;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Root = TempFolder() + "\\qpaths_" + info->name() + "_" + std::to_string(GetCurrentProcessId());
        // A process id can come round again, so a tree left behind under the same name is cleared
        // first; the test then starts from an empty folder.
        RemoveTree(Root);
        ASSERT_TRUE(MakeDirs(Root));
    }
    // Root may hold links that a test planted. RemoveTree takes them as links, so their targets go
    // only where they lie in Root themselves.
    void TearDown() override { RemoveTree(Root); }

    std::string Root;
};

std::string Dacl(const std::string& path)
{
    DWORD need = 0;
    // Called with no buffer, the function fails and reports the size it needs in need; its result
    // is ignored for that reason.
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, NULL, 0, &need);
    std::string buffer(need, 0);
    // need is tested first: when it is still 0 the buffer is empty and the second call is not
    // made.
    if (need == 0 || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, &buffer[0], need, &need))
        return "<none>";
    char* text = NULL;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(&buffer[0], SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, NULL))
        return "<none>";
    // The converter allocates text, so it is copied before LocalFree releases it.
    std::string result = text;
    LocalFree(text);
    return result;
}

// Each row gives a name, whether it may have subfolders, and the expected answer. The flag decides
// for plain paths: "sub\data\vex.ini" passes with it, "sub\vex.lnk" fails without it.
TEST(RemoveNames, ContainedNamesStayBelowTheirFolder)
{
    // The rows mark where a rule ends. Dots within a name are fine ("a..b.txt"), a component of
    // dots alone is not ("sub\...\victim.txt"). A device name counts up to its extension or
    // trailing blank ("CON.txt", "aux .lnk"), but not as the start of a longer name
    // ("console.txt", "COM10"). One separator at the end is accepted, a doubled one inside is
    // refused.
    const struct {
        const char* Name;
        bool Subfolders;
        bool Contained;
    } cases[] = {
        {"vex.exe", true, true},
        {"sub\\data\\vex.ini", true, true},
        {"sub/data/vex.ini", true, true},
        {"sub\\.hidden", true, true},
        {"a..b.txt", true, true},
        {"Web site", false, true},
        {"", true, false},
        {".", true, false},
        {"..", true, false},
        {"..\\outside\\victim.txt", true, false},
        {"sub\\..\\..\\victim.txt", true, false},
        {"sub/../../victim.txt", true, false},
        {"sub\\...\\victim.txt", true, false},
        {"C:\\Windows\\win.ini", true, false},
        {"C:victim.txt", true, false},
        {"vex.exe:stream", true, false},
        {"\\Windows\\win.ini", true, false},
        {"/etc/passwd", true, false},
        {"\\\\server\\share\\victim.txt", true, false},
        {"\\\\?\\C:\\victim.txt", true, false},
        {"line\nbreak", true, false},
        {"sub\\vex.lnk", false, false},
        {"sub/vex.lnk", false, false},
        // Devices with any extension, names of blanks and dots, the folder itself.
        {"CON", false, false},
        {"CON.txt", true, false},
        {"sub\\NUL.LNK", true, false},
        {"com1", false, false},
        {"LPT9.dat", true, false},
        {"aux .lnk", false, false},
        {"CONOUT$", false, false},
        {"COM\xb9.txt", false, false},
        {"lpt\xc2\xb3", false, false},
        {"console.txt", false, true},
        {"COM10", false, true},
        {"   ", false, false},
        {". .", false, false},
        {"./", true, false},
        {".\\vex.exe", true, false},
        {"sub\\ \\vex.exe", true, false},
        {"sub\\", true, true},
        {"sub\\\\vex.exe", true, false},
        {"a*b.txt", false, false},
    };
    // The comparison with FALSE turns the BOOL into a bool, so that any nonzero answer equals
    // true.
    for (const auto& c : cases)
        EXPECT_EQ(SETUP::IsContainedName(STRING(c.Name), c.Subfolders) != FALSE, c.Contained)
            << "\"" << c.Name << "\" subfolders=" << c.Subfolders;
}

// TreeRefusal returns a reason as text, or null when the tree may be deleted. The first list must
// give some reason, the second none; which reason it is does not matter here.
TEST_F(RemovePaths, SystemAndUserFoldersAreNeverDeletedAsTrees)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    std::string profile = ShellFolder(CSIDL_PROFILE);
    std::string profiles = profile.substr(0, profile.find_last_of('\\'));
    // Several entries are other spellings of one folder: "C:", "c:\." and the Program Files folder
    // followed by ".." all lead to a drive root. Comparing the raw text with a list of folders
    // would miss them. Network roots, relative paths and the empty path are refused too.
    const std::string refused[] = {
        "C:\\",
        "C:",
        "c:\\.",
        windows,
        std::string(windows) + "\\",
        system,
        ShellFolder(CSIDL_PROGRAM_FILES),
        ShellFolder(CSIDL_PROGRAM_FILES) + "\\..",
        profiles,
        profile,
        profiles + "\\Public",
        profiles + "\\Someone Else",
        ShellFolder(CSIDL_DESKTOPDIRECTORY),
        ShellFolder(CSIDL_PERSONAL),
        ShellFolder(CSIDL_APPDATA),
        ShellFolder(CSIDL_LOCAL_APPDATA),
        ShellFolder(CSIDL_COMMON_APPDATA),
        ShellFolder(CSIDL_PROGRAMS),
        ShellFolder(CSIDL_STARTUP),
        TempFolder(),
        "\\\\server\\share",
        "\\\\server\\share\\",
        "\\\\?\\C:\\Vex",
        "relative\\Vex",
        "",
    };
    for (const std::string& dir : refused)
        EXPECT_NE(SETUP::TreeRefusal(STRING(dir.c_str())), nullptr) << "\"" << dir << "\"";

    // One step below a refused folder is enough to be allowed: Program Files is refused, "Vex" in
    // it is not. Root shows the same for TEMP, which is itself in the refused list.
    const std::string allowed[] = {
        ShellFolder(CSIDL_PROGRAM_FILES) + "\\Vex",
        ShellFolder(CSIDL_APPDATA) + "\\Quendal\\Vex6",
        ShellFolder(CSIDL_PROGRAMS) + "\\Vex",
        Root + "\\Vex Product",
    };
    for (const std::string& dir : allowed)
        EXPECT_EQ(SETUP::TreeRefusal(STRING(dir.c_str())), nullptr) << "\"" << dir << "\"";
}

// CrossesLink takes a base folder and a name relative to it and looks at the components below the
// base. A base that is reached through a link is left to TreeRefusal, which names it "a link".
TEST_F(RemovePaths, LinksAreFoundOnTheWayButNotAtTheBase)
{
    std::string outside = Root + "\\outside";
    std::string product = Root + "\\product";
    ASSERT_TRUE(MakeDirs(outside + "\\deep"));
    ASSERT_TRUE(MakeDirs(product + "\\sub"));
    ASSERT_TRUE(MakeLink(product + "\\link", outside));
    // This link leads to the product itself, so "sub" below it is the same real folder as before
    // and only the base differs.
    ASSERT_TRUE(MakeLink(Root + "\\productlink", product));

    EXPECT_TRUE(SETUP::CrossesLink(STRING(product.c_str()), STRING("link\\deep\\victim.txt")));
    // A link as the last component counts as well, not only one that is passed through.
    EXPECT_TRUE(SETUP::CrossesLink(STRING(product.c_str()), STRING("link")));
    EXPECT_FALSE(SETUP::CrossesLink(STRING(product.c_str()), STRING("sub\\file.txt")));
    // A component that does not exist is not a link, so a file that is already gone is not
    // reported as leading elsewhere.
    EXPECT_FALSE(SETUP::CrossesLink(STRING(product.c_str()), STRING("missing\\file.txt")));
    std::string throughbase = Root + "\\productlink";
    EXPECT_FALSE(SETUP::CrossesLink(STRING(throughbase.c_str()), STRING("sub\\file.txt")));
    EXPECT_STREQ(SETUP::TreeRefusal(STRING(throughbase.c_str())), "a link");
    EXPECT_TRUE(SETUP::IsInsideFolder(STRING((product + "\\sub\\x").c_str()), STRING(product.c_str())));
    // Inside means strictly below: a folder is not inside itself.
    EXPECT_FALSE(SETUP::IsInsideFolder(STRING(product.c_str()), STRING(product.c_str())));
    // "product2\x" begins with the characters of "product", so the comparison must end at a
    // separator.
    EXPECT_FALSE(SETUP::IsInsideFolder(STRING((product + "2\\x").c_str()), STRING(product.c_str())));
    // The dots have to be resolved before comparing: "product\..\outside" begins with the
    // product's path but is Root\outside.
    EXPECT_FALSE(SETUP::IsInsideFolder(STRING((product + "\\..\\outside").c_str()), STRING(product.c_str())));
}

TEST_F(RemovePaths, PrivateFolderHasAnUnguessableNameAndOnlyPrivilegedAccess)
{
    // MakePrivateFolder hands back an open handle with each folder, and the caller must close it.
    HANDLE guards[2] = {NULL, NULL};
    STRING first = SETUP::MakePrivateFolder(STRING(Root.c_str()), &guards[0]);
    STRING second = SETUP::MakePrivateFolder(STRING(Root.c_str()), &guards[1]);
    // The guards are closed before the checks below, so what follows holds for folders that no
    // handle guards any more.
    for (HANDLE guard : guards) {
        EXPECT_NE(guard, (HANDLE)NULL);
        CloseHandle(guard);
    }
    ASSERT_TRUE(first.NotEmpty());
    ASSERT_TRUE(second.NotEmpty());
    std::string a = first.Text(), b = second.Text();
    EXPECT_NE(a, b);
    const std::string prefix = Root + "\\" UNINSTALL_COPYPREFIX;
    ASSERT_EQ(a.compare(0, prefix.size(), prefix), 0) << a;
    // Sixteen hexadecimal digits follow the prefix, and two calls in a row must give different
    // ones.
    std::string name = a.substr(prefix.size());
    EXPECT_EQ(name.size(), 16u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos) << name;
    EXPECT_TRUE(IsDirectory(a));

    // Wine keeps only part of a descriptor, but never widens it to other users.
    std::string dacl = Dacl(a);
    EXPECT_NE(dacl.find(";;;SY)"), std::string::npos) << dacl;
    for (const char* other : {";;;WD)", ";;;BU)", ";;;AU)", ";;;IU)"})
        EXPECT_EQ(dacl.find(other), std::string::npos) << dacl;

    EXPECT_TRUE(SETUP::IsPrivateFolder(first, STRING(Root.c_str())));
    // A backslash at the end of either path makes no difference.
    EXPECT_TRUE(SETUP::IsPrivateFolder(STRING((a + "\\").c_str()), STRING((Root + "\\").c_str())));
    EXPECT_FALSE(SETUP::IsPrivateFolder(STRING(Root.c_str()), STRING(Root.c_str())));
    ASSERT_TRUE(MakeDirs(Root + "\\Other"));
    EXPECT_FALSE(SETUP::IsPrivateFolder(STRING((Root + "\\Other").c_str()), STRING(Root.c_str())));
    // This folder bears the prefix but lies in Root\Other and not directly in Root; its suffix is
    // also just two digits long.
    ASSERT_TRUE(MakeDirs(Root + "\\Other\\" UNINSTALL_COPYPREFIX "00"));
    EXPECT_FALSE(SETUP::IsPrivateFolder(STRING((Root + "\\Other\\" UNINSTALL_COPYPREFIX "00").c_str()),
                                        STRING(Root.c_str())));
}

// The folders of copies that were killed go at the next start; a folder a running copy guards,
// a folder of another name and anything behind a link stay.
TEST_F(RemovePaths, StaleCopiesGoAtTheNextStart)
{
    const STRING temp(Root.c_str());
    HANDLE running = NULL, killed = NULL;
    // Both folders come from the same call, so the guard handle is all that will tell the running
    // copy from the killed one.
    std::string live = SETUP::MakePrivateFolder(temp, &running).Printable();
    std::string stale = SETUP::MakePrivateFolder(temp, &killed).Printable();
    ASSERT_FALSE(live.empty());
    ASSERT_FALSE(stale.empty());
    // The system closes a process's handles when it ends, so closing the guard here leaves the
    // folder as a killed copy would.
    CloseHandle(killed);
    for (const std::string& dir : {live, stale})
        for (const char* name : {"setup.exe", "setupenglish.dll"}) ASSERT_TRUE(WriteFileText(dir + "\\" + name, name));
    ASSERT_TRUE(MakeDirs(Root + "\\outside"));
    ASSERT_TRUE(WriteFileText(Root + "\\outside\\keep.txt", "keep me"));
    // The name has the prefix and sixteen hexadecimal digits, as a real copy's has. By name alone
    // it would be swept up, so what must protect outside\keep.txt is that it is a link.
    const std::string planted = Root + "\\" UNINSTALL_COPYPREFIX "0123456789abcdef";
    ASSERT_TRUE(MakeLink(planted, Root + "\\outside"));
    ASSERT_TRUE(MakeDirs(Root + "\\QuendalOther"));

    SETUP::DeleteStaleCopies(temp);

    EXPECT_FALSE(Exists(stale));
    // Looking for a file in the guarded folder shows that it was not emptied either.
    EXPECT_TRUE(Exists(live + "\\setup.exe"));
    EXPECT_EQ(ReadFileText(Root + "\\outside\\keep.txt"), "keep me");
    EXPECT_TRUE(IsDirectory(Root + "\\QuendalOther"));
    // With the guard gone, the second sweep takes the same folder, which shows that the guard was
    // what kept it.
    CloseHandle(running);
    SETUP::DeleteStaleCopies(temp);
    EXPECT_FALSE(Exists(live));
    EXPECT_EQ(ReadFileText(Root + "\\outside\\keep.txt"), "keep me");
}

// Follows a folder from its scheduling to the restart: nothing may vanish at once, and after the
// restart the folder is gone while its parent stays.
TEST_F(RemovePaths, ScheduledFolderGoesAtTheNextStart)
{
    HANDLE guard = NULL;
    STRING folder = SETUP::MakePrivateFolder(STRING(Root.c_str()), &guard);
    CloseHandle(guard);
    ASSERT_TRUE(folder.NotEmpty());
    std::string dir = folder.Text();
    for (const char* name : {"setup.exe", "setupenglish.dll", "setupgerman.dll", "setupfrench.dll"})
        ASSERT_TRUE(WriteFileText(dir + "\\" + name, name));

    // Five entries: the four files written above and the folder.
    EXPECT_EQ(SETUP::ScheduleFolderDeletion(folder), 5);
    std::vector<std::string> pending = PendingDeletions();
    int found = 0, folderat = -1, lastfile = -1;
    // The list belongs to the whole system, so entries of others are skipped by comparing the
    // start of the name without regard to case. An entry exactly as long as dir is the folder
    // itself, a longer one is a file in it. Order matters because the entries are carried out one
    // after the other and a folder can be removed only when it is empty.
    for (size_t i = 0; i < pending.size(); i++) {
        if (_strnicmp(pending[i].c_str(), dir.c_str(), dir.size()) != 0) continue;
        found++;
        if (pending[i].size() == dir.size())
            folderat = (int)i;
        else
            lastfile = (int)i;
    }
    EXPECT_EQ(found, 5);
    // The folder itself comes after its files.
    EXPECT_GT(folderat, lastfile);
    EXPECT_TRUE(IsDirectory(dir));

    ASSERT_TRUE(Restart());
    EXPECT_FALSE(Exists(dir));
    EXPECT_TRUE(IsDirectory(Root));
}

}  // namespace

// Letters become capitals, digits stay, and the other characters in these rows become "_" and two
// hexadecimal digits. In "Global\Vex 2" the backslash gives "_5C" and the blank "_20", so the end
// reads "VEX_202": the blank, then the 2. A raw backslash would not do, since in a mutex name it
// separates the namespace. An empty name leaves the prefix alone.
TEST(ProductMutex, NameIsSafeForAnyProductName)
{
    const struct {
        const char* AppName;
        const char* Name;
    } cases[] = {
        {"Vex", "Quendal_Setup_VEX"},
        {"vex", "Quendal_Setup_VEX"},
        {"Global\\Vex 2", "Quendal_Setup_GLOBAL_5CVEX_202"},
        {"\\", "Quendal_Setup__5C"},
        {"", "Quendal_Setup_"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(SETUP::ProductMutexName(c.AppName).Printable()), c.Name);

    // Written out, 400 backslashes would take 1200 characters, far over MAX_PATH, so the name must
    // be shortened. The two names differ only in their last character, so cutting off the end
    // would make them equal.
    std::string longa(400, '\\'), longb = longa + "b";
    std::string a = SETUP::ProductMutexName(longa.c_str()).Printable();
    std::string b = SETUP::ProductMutexName(longb.c_str()).Printable();
    EXPECT_LT(a.size(), (size_t)MAX_PATH);
    EXPECT_NE(a, b);
    for (const std::string& appname : {std::string("a\\b\\c"), longa}) {
        // Both objects live at the same time: the first creates the mutex and the second finds it.
        // Each round uses another name, so the first must again report that none existed.
        PRODUCTMUTEX first(appname.c_str()), second(appname.c_str());
        EXPECT_NE(first.hMutex, (HANDLE)NULL) << appname;
        EXPECT_FALSE(first.Existed);
        EXPECT_TRUE(second.Existed);
    }
}
