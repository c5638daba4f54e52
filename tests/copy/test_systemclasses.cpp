// Names below HKEY_CLASSES_ROOT that the system owns, and the copy step leaving them alone
// whatever "FileTypes" says.
#include <windows.h>

#include "copy_fixture.h"
#include "setup/setupglobals.h"
#include "setup/systemclasses.h"
#include "setup/uninstall.h"

using namespace copytest;

// Tests the decision which class names belong to the system, first by direct calls and then
// through a whole copy run. The plain tests ask IsSystemOwnedClass about fixed names and about a
// key made on the spot. The fixture tests build a one-file archive, set "FileTypes", run the copy
// and compare HKEY_CLASSES_ROOT and the uninstall record with what they expect. The registry state
// to compare with has to be read before RunCopy.
TEST(SystemClasses, SystemNamesAndNonNamesAreOwnedProductNamesAreNot)
{
    // Names that cannot be a plain key name (empty, with a leading blank or a backslash) count as
    // owned, so they are left alone too. Containing "file" is not enough: "exefile" is owned,
    // "Notes.file", "file2" and "Vexfiles" are not.
    const struct {
        const char* Name;
        bool Owned;
    } cases[] = {
        {"CLSID", true}, {"clsid", true}, {"*", true}, {"Directory", true}, {"Folder", true},
        {"Drive", true}, {"AllFilesystemObjects", true}, {"Interface", true}, {"TypeLib", true},
        {"AppID", true}, {"exefile", true}, {"txtfile", true}, {"BatFile", true}, {"http", true},
        {"mailto", true}, {".exe", true}, {".LNK", true}, {"", true}, {" .txt", true},
        {"CLSID\\{00000000-0000-0000-0000-000000000000}", true}, {"..", true}, {"a\\..\\CLSID", true},
        {".txt", false}, {".qfn", false}, {"Quillfern.Note", false}, {"Notes.file", false},
        {"file2", false}, {"Vexfiles", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SETUP::IsSystemOwnedClass(c.Name), c.Owned) << c.Name;
    EXPECT_TRUE(SETUP::IsSystemOwnedClass(NULL));
}

TEST(SystemClasses, AKeyWithAUrlProtocolValueIsOwned)
{
    const std::string name = "QuendalProto" + std::to_string(GetCurrentProcessId());
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
              ERROR_SUCCESS);
    // Asked before and after the value is written, so only "URL Protocol" can change the answer.
    EXPECT_FALSE(SETUP::IsSystemOwnedClass(name.c_str()));
    RegSetValueExA(key, "URL Protocol", 0, REG_SZ, (const BYTE*)"", 1);
    RegCloseKey(key);
    EXPECT_TRUE(SETUP::IsSystemOwnedClass(name.c_str()));
    RegDeleteKeyA(HKEY_CLASSES_ROOT, name.c_str());
}

class SystemClassesCopy : public CopyTest {};

TEST_F(SystemClassesCopy, FileTypesNamingSystemKeysAreNotWritten)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "a"}}));
    const std::string own = TypeName(".own"), ownclass = TypeName("Own");
    const std::string before = RegDefault(HKEY_CLASSES_ROOT, "exefile");
    const std::string starbefore = RegDefault(HKEY_CLASSES_ROOT, "*");
    const std::string clsidbefore = RegDefault(HKEY_CLASSES_ROOT, "CLSID");
    Config("IniKey", IniKey);
    // Three entries each pair an own name with a system one, as class or in the extension's place.
    // The fourth is wholly the product's and must still be written after the refused ones.
    Config("FileTypes", own + ";exefile=Taken;a.exe;a.ico|*;" + ownclass + "=Star;a.exe;a.ico|" + TypeName(".c") +
                            ";CLSID=Ids;a.exe;a.ico|" + own + ";" + ownclass + "=Own;a.exe;a.ico");

    ASSERT_TRUE(RunCopy());

    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, "exefile"), before);
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, "*"), starbefore);
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, "CLSID"), clsidbefore);
    // The extension is not created either: a system class drops the whole entry.
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, TypeName(".c")));
    EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, own), ownclass);
    EXPECT_EQ(Record()["UninstallRootClasses"], own + "|" + ownclass);
}

TEST_F(SystemClassesCopy, AnExistingAssociationComesBackIntactAfterRemoval)
{
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"a.txt", "a"}}));
    // The prefix may come without the system's association; then the test gives it one.
    const bool made = !RegKeyExists(HKEY_CLASSES_ROOT, ".txt");
    if (made) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".txt", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL), ERROR_SUCCESS);
        // The sizes count the terminating zero: 7 + 1 here, 10 + 1 for "text/plain".
        RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)"txtfile", 8);
        RegSetValueExA(key, "Content Type", 0, REG_SZ, (const BYTE*)"text/plain", 11);
        RegCloseKey(key);
    }
    const std::map<std::string, std::string> before = RegValues(HKEY_CLASSES_ROOT, ".txt");
    ASSERT_FALSE(before.empty());
    const std::string ownclass = TypeName("Txt");
    Config("IniKey", IniKey);
    Config("AppName", "CopyProd");
    Config("FileTypes", ".txt;" + ownclass + "=Notes;a.exe;a.ico");

    // Installed twice: the second installation must not take the first one's values for the
    // machine's own.
    for (int run = 0; run < 2; run++) {
        delete Windows;
        Windows = new COPYWINDOWS();
        ASSERT_TRUE(RunCopy());
        EXPECT_EQ(RegDefault(HKEY_CLASSES_ROOT, ".txt"), ownclass) << run;
        // Only the new class is listed for removal; ".txt" was there before and goes into the
        // restore list instead.
        EXPECT_EQ(Record()["UninstallRootClasses"], ownclass) << run;
        EXPECT_EQ(Record()["UninstallRootRestore"].substr(0, 5), ".txt*") << run;
    }

    // RemoveWindows gets only NULL arguments, so key, path and option must be in the globals
    // first.
    gRemoveKey = IniKey.c_str();
    gUninstallPath = Target.c_str();
    gRemovalOption = "0";
    SETUP::RemoveWindows(NULL, NULL, NULL);

    EXPECT_EQ(RegValues(HKEY_CLASSES_ROOT, ".txt"), before);
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ownclass));
    EXPECT_TRUE(Record().empty());
    // An association that was there before the test must stay on the machine.
    if (made)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ".txt");
}
