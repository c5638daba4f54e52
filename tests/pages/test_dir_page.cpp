// The directory page's space figures and its check of the chosen folder before the copy.
#include "pages_fixture.h"

namespace pagestest {
namespace {

using namespace uidriver;

// Drives the running wizard to its directory page and checks how the page answers the folder typed
// into it. OpenDirectoryPage gets there through the type and licence pages, while the reinstall
// test walks there itself because no licence page comes between. Expected wording is taken from
// the language module through Text and With, so the tests hold ids and placeholders instead of
// sentences. Begin has to succeed before Wizard can be clicked, and each test cancels the program
// at its end and expects exit code 1602.
constexpr int kDirEdit = 201;
constexpr int kDirIntro = 203;
constexpr int kSpaceRequired = 204;
constexpr int kSpaceAvailable = 205;
constexpr int kProblem = 206;

class DIRPAGE : public PAGESRUN {
protected:
    // Gives null when the wizard or a page does not appear, so callers assert on the result before
    // reading items from it.
    HWND OpenDirectoryPage()
    {
        if (!Begin()) return nullptr;
        Next(TypeTitle());
        HWND license = Page(Text(2904));
        if (!license) return nullptr;
        // Next stays disabled on the licence page until this box is ticked, so the click below
        // would do nothing without it.
        SetCheck(license, 301, true);
        Click(Wizard, kNext);
        return Page(Text(2902));
    }
    std::string With(int id, const std::string& name, const std::string& value)
    {
        std::string text = Text(id);
        size_t at = text.find(name);
        // Only the first occurrence is replaced, and a text without the placeholder comes back
        // unchanged.
        return at == std::string::npos ? text : text.replace(at, name.size(), value);
    }
};

// The folder names stay short: the page takes 64 characters.
TEST_F(DIRPAGE, SpaceAndRefusal)
{
    // 50 bytes in the archive and 3000 loose ones.
    setuptest::WriteText(At("extra.bin"), std::string(3000, 'x'));
    Config["CopyToDest"] = "extra.bin";
    std::string missingDrive;
    // Takes the first letter from Q to Y that has no root, and keeps "Q:" of "Q:\". With all nine
    // letters in use the assertion below ends the test.
    for (char letter = 'Q'; letter <= 'Y' && missingDrive.empty(); letter++) {
        std::string root = std::string(1, letter) + ":\\";
        if (GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR) missingDrive = root.substr(0, 2);
    }
    ASSERT_FALSE(missingDrive.empty());
    HWND dir = OpenDirectoryPage();
    ASSERT_NE(dir, nullptr);

    // 50 and 3000 bytes make 3050, and 3050 / 1024 is 2.98, shown as 3.0 KB.
    EXPECT_EQ(ItemText(dir, kSpaceRequired), With(3401, "$SIZE", "3.0 KB"));
    std::string available = ItemText(dir, kSpaceAvailable);
    std::string line = With(3402, "$DRIVE", Target.substr(0, 2));
    // The free space differs from machine to machine, so only the words before the figure are
    // compared; the next check just asks for at least four characters from there on.
    EXPECT_EQ(available.substr(0, line.find("$SIZE")), line.substr(0, line.find("$SIZE")));
    EXPECT_GT(available.size(), line.find("$SIZE") + 3) << available;
    EXPECT_FALSE(IsItemVisible(dir, kProblem));

    // The figures follow the name as it is typed; Next keeps the page and says why.
    std::string blocker = Other() + "\\f";
    // A plain file at this path makes it impossible to create a folder below it, which the second
    // case relies on.
    setuptest::WriteText(blocker, "in the way");
    struct CASE {
        std::string folder;
        std::string problem;
    } cases[] = {
        {missingDrive + "\\Gizmo", With(3405, "$DRIVE", missingDrive)},
        {blocker + "\\x", With(3406, "$DIR", blocker + "\\x")},
        {"Gizmo", Text(3404)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(SetItemText(dir, kDirEdit, c.folder));
        // True only for the case on the missing drive, where the line for the available space
        // gives way to the drive message before Next is pressed.
        if (c.folder.rfind(missingDrive, 0) == 0) {
            EXPECT_TRUE(WaitFor([&] { return ItemText(dir, kSpaceAvailable) == With(3405, "$DRIVE", missingDrive); },
                                5000))
                << ItemText(dir, kSpaceAvailable);
        }
        Click(Wizard, kNext);
        EXPECT_TRUE(WaitFor([&] { return IsItemVisible(dir, kProblem); }, 5000));
        EXPECT_EQ(ItemText(dir, kProblem), c.problem);
        // The title is still the directory page's and Next still works, so the user can correct
        // the name and try again.
        EXPECT_EQ(WizardTitle(Wizard), Text(2902));
        EXPECT_TRUE(IsItemEnabled(Wizard, kNext));
    }
    // The refused attempt must not have deleted or replaced the file that stood in the way.
    EXPECT_TRUE(setuptest::FileExists(blocker));

    // A folder that does not exist yet is made only by the copy; the check leaves nothing.
    std::string deeper = Other() + "\\n\\G";
    // Two levels are missing here, "n" and "G" below it. Typing the new name also has to clear the
    // problem left by the last case.
    ASSERT_TRUE(SetItemText(dir, kDirEdit, deeper));
    EXPECT_FALSE(IsItemVisible(dir, kProblem));
    Click(Wizard, kNext);
    ASSERT_TRUE(WaitWizardTitle(Wizard, Text(2906), 10000));
    // Next comes back once the copy is done, so the copied file is looked for only after this
    // wait.
    EXPECT_TRUE(WaitFor([&] { return IsItemEnabled(Wizard, kNext); }, 20000));
    EXPECT_TRUE(setuptest::FileExists(deeper + "\\extra.bin"));
    EXPECT_EQ(CancelAndQuit(), 1602);
    setuptest::RemoveTree(Other() + "\\n");
}

TEST_F(DIRPAGE, ReinstallSaysWhyTheFolderIsFixed)
{
    // Version 2.0 is also the version being offered, so this counts as the same version and the
    // wizard goes from the type page straight to the directory page. OpenDirectoryPage would wait
    // for a licence page that does not come.
    RecordEarlierInstallation(Target, "2.0");
    ASSERT_TRUE(Begin());
    Next(TypeTitle());
    HWND dir = Page(Text(2902));
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(ItemText(dir, kDirIntro), Text(3409));
    EXPECT_FALSE(IsItemEnabled(dir, kDirEdit));
    EXPECT_EQ(CancelAndQuit(), 1602);
}

// A folder name that the system code page cannot spell is made and installed into as typed.
TEST_F(DIRPAGE, FolderNamedOutsideTheCodePage)
{
    HWND dir = OpenDirectoryPage();
    ASSERT_NE(dir, nullptr);
    const std::string base = Other();
    std::wstring other(base.begin(), base.end());
    std::wstring folder = other + L"\\\u03a9\u03bc\u03ad\u03b3\u03b1";   // Greek, beyond 1252
    DWORD_PTR result = 0;
    // The wide message carries the Greek letters whole; a narrow string in code page 1252 could
    // not hold them. The timeout keeps a hanging wizard from blocking the test.
    ASSERT_TRUE(SendMessageTimeoutW(GetDlgItem(dir, kDirEdit), WM_SETTEXT, 0, (LPARAM)folder.c_str(), SMTO_NORMAL,
                                    kSendTimeout, &result));
    Click(Wizard, kNext);
    ASSERT_TRUE(WaitWizardTitle(Wizard, Text(2906), 10000)) << ItemText(dir, kProblem);
    EXPECT_TRUE(WaitFor([&] { return IsItemEnabled(Wizard, kNext); }, 20000));
    EXPECT_NE(GetFileAttributesW((folder + L"\\readme.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(CancelAndQuit(), 1602);
    // RemoveDirectoryW takes only empty folders, so files go before "bin" and the folder itself,
    // the empty name, goes last. Both calls run on each path, and the one that does not fit simply
    // fails.
    for (const wchar_t* name : {L"\\bin\\gizmo.dat", L"\\readme.txt", L"\\bin", L""}) {
        std::wstring path = folder + name;
        DeleteFileW(path.c_str());
        RemoveDirectoryW(path.c_str());
    }
}

}  // namespace
}  // namespace pagestest
