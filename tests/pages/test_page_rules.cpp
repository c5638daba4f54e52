// The decisions behind the pages, taken in-process: version comparison, the welcome
// warning's date condition, the agreement's choice and text, the target directory, and the
// agreement's printout.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/quendal.h"
#include "services/printer_win32.h"
#include "resources/textids.h"
#include "setup/installspace.h"
#include "setup/pages.h"
#include "setup/setupglobals.h"

namespace {

// Calls the rules behind the pages directly, without starting the wizard, mostly from tables of
// inputs and expected results. Text turns a STRING into a std::string and writes a null one as
// "<null>", so that a table can tell null from empty. The agreement tests move into a directory of
// their own, because LicenseText looks for its files in the current one. The printout test hands
// the printing code recording functions and a metafile, then plays the metafile back into
// gPrintout and checks what was collected.
std::string Text(const STRING& s) { return s.IsNull() ? "<null>" : s.Text(); }

// The type is "2" when the installed version sorts before the current one, "1" when they are equal
// but for case, and null when it sorts after. "5.10" sorts before "5.9" because '1' comes before
// '9', so it counts as the older.
TEST(PageRules, DetectInstallTypeComparesTextIgnoringCase)
{
    struct CASE {
        const char* installed;
        const char* current;
        const char* type;
    } cases[] = {
        {"5.10", "5.9", "2"},
        {"1.9", "2.0", "2"},
        {"2.0", "2.0", "1"},
        {"6.0b", "6.0B", "1"},
        {"5.9", "5.10", "<null>"},
        {"2.1", "2.0", "<null>"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Text(SETUP::DetectInstallType(c.installed, c.current)), c.type)
            << c.installed << " against " << c.current;
}

TEST(PageRules, WelcomeWarningDateCondition)
{
    // A fixed day keeps the table valid whenever the test runs.
    const STRING today("2026-12-18");
    struct CASE {
        const char* value;
        const char* shown;
    } cases[] = {
        {"Close the program first.", "Close the program first."},
        {"ShowOnly=<2026-12-17\nOld offer", ""},
        {"ShowOnly=<2026-12-19\nOffer until tomorrow", "Offer until tomorrow"},
        // The same day does not sort after the date.
        {"ShowOnly=<2026-12-18\nLast day", "Last day"},
        {"ShowOnly=>2026-12-17\r\nNew from yesterday", "New from yesterday"},
        {"ShowOnly=>2026-12-18\nNot yet", ""},
        {"SHOWONLY=>2026-12-19\nNot yet", ""},
        {"ShowOnly= <2026-12-19\nNo known comparison", "No known comparison"},
        {"ShowOnly=<2026-12-19", ""},
        {"ShowOnly=<2026-12-19\nTwo\nlines", "Two\nlines"},
        {"", ""},
    };
    // The condition is the first line and is cut off before showing. With "<" the text disappears
    // once today sorts after the date, as the 18th does after the 17th; with ">" it appears only
    // then. A space before the sign makes the comparison unknown, and the text is shown. A
    // condition with no line after it leaves nothing to show.
    for (const CASE& c : cases)
        EXPECT_EQ(Text(SETUP::WelcomeWarningText(c.value, today)), c.shown) << c.value;
    // A null text gives an empty result, not a null one.
    EXPECT_EQ(Text(SETUP::WelcomeWarningText(STRING(), today)), "");
}

TEST(PageRules, TodayIsAnIsoDate)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char expected[16];
    // The padding with zeros is what lets dates be compared as text: "2026-09-05" sorts before
    // "2026-12-18", while "2026-9-5" would not.
    snprintf(expected, sizeof expected, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    EXPECT_EQ(Text(SETUP::TodayString()), expected);
}

TEST(PageRules, AgreementChoice)
{
    struct CASE {
        const char* moduletext;
        int geoid;
        int number;
        const char* file;
    } cases[] = {
        {"9", 244, 9, "LICENSE.TXT"},   {"12", 244, 12, "LICENSEFR.TXT"}, {"49", 244, 49, "LIZENZ.TXT"},
        {"12", 14, 49, "LIZENZ.TXT"},   {"9", 94, 49, "LIZENZ.TXT"},      {"14", 223, 49, "LIZENZ.TXT"},
        {"12", -1, 12, "LICENSEFR.TXT"}, {"<STR-ERR>", 84, 0, "LICENSE.TXT"},
    };
    // The module's number chooses the file unless the nation is 14, 94 or 223, which turn 12, 9
    // and 14 into 49. Nation -1 leaves the module's choice alone. A text that is no number gives
    // 0, and 0 leads to LICENSE.TXT.
    for (const CASE& c : cases) {
        int number = SETUP::LicenseNumber(c.moduletext, c.geoid);
        EXPECT_EQ(number, c.number) << c.moduletext << " in nation " << c.geoid;
        EXPECT_STREQ(SETUP::LicenseFileName(number), c.file) << number;
    }
}

// Each test works in a fresh current directory, where the page looks for the agreements.
TEST(PageRules, InstallFolderNeedsRoomOnItsDrive)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // Neither this folder nor its parent exists yet. The process id keeps test runs at the same
    // time apart.
    std::string fresh = std::string(temp) + "quendal_room_" + std::to_string(GetCurrentProcessId()) + "\\a";
    EXPECT_EQ(SETUP::InstallFolderProblem(fresh.c_str(), 1000), 0);
    // 1LL << 60 bytes is about a billion gigabytes, more than the drive can have free, while the
    // 1000 bytes above fit.
    EXPECT_EQ(SETUP::InstallFolderProblem(fresh.c_str(), 1LL << 60), IDS_DIR_NO_ROOM);
    // Cutting the last two characters, "\a", leaves the parent, which the check must not have left
    // behind.
    EXPECT_EQ(GetFileAttributesA(fresh.substr(0, fresh.size() - 2).c_str()), INVALID_FILE_ATTRIBUTES);
    // The root of a network path is server and share together, a bare "c:" gains its backslash,
    // and a relative path has no root at all.
    EXPECT_EQ(std::string(SETUP::DriveRoot("\\\\server\\share\\dir").Printable()), "\\\\server\\share\\");
    EXPECT_EQ(std::string(SETUP::DriveRoot("c:").Printable()), "c:\\");
    EXPECT_TRUE(SETUP::DriveRoot("dir\\sub").IsEmpty());
}

// Each test works in a fresh current directory, where the page looks for the agreements.
class AGREEMENTFILES : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // Kept before the change below so that TearDown can go back; other tests in this process
        // share the current directory.
        GetCurrentDirectoryA(MAX_PATH, Saved);
        Dir = std::string(temp) + "quendal_agreements_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(Dir.c_str(), NULL);
        ASSERT_TRUE(SetCurrentDirectoryA(Dir.c_str()));
    }
    void TearDown() override
    {
        // Windows does not remove a directory that is a process's current one, so the test leaves
        // it first. The files go next, because only an empty directory can be removed.
        SetCurrentDirectoryA(Saved);
        for (const char* name : {"LICENSE.TXT", "LICENSEFR.TXT", "LIZENZ.TXT"})
            DeleteFileA((Dir + "\\" + name).c_str());
        RemoveDirectoryA(Dir.c_str());
    }
    void Write(const char* name, const std::string& content)
    {
        // The length is passed along and the bytes are declared as code page 1252.
        STRING text(content.c_str(), (STRING_SIZE_T)content.size(), 1252);
        ASSERT_TRUE(text.Save((Dir + "\\" + name).c_str()));
    }
    std::string Dir;
    char Saved[MAX_PATH] = "";
};

TEST_F(AGREEMENTFILES, FileTextGetsProgramAndWindowsLineEnds)
{
    Write("LICENSE.TXT", "Terms of $PROGRAM\nline two\r\n\r\n$PROGRAM again, $program not\n");
    // The bare line feed after the first line becomes "\r\n", the pairs already there are not
    // doubled, and only the upper-case placeholder is replaced.
    EXPECT_EQ(Text(SETUP::LicenseText(9, "Gizmo 2.0")),
              "Terms of Gizmo 2.0\r\nline two\r\n\r\nGizmo 2.0 again, $program not\r\n");
}

TEST_F(AGREEMENTFILES, MissingFileGivesBuiltInAgreement)
{
    // Only the German agreement is there; the English and French choices fall back.
    Write("LIZENZ.TXT", "Lizenz");
    // 12 asks for LICENSEFR.TXT, which is missing too, and gets the English text, not a French
    // one.
    for (int number : {9, 12}) {
        std::string text = Text(SETUP::LicenseText(number, "Gizmo 2.0"));
        EXPECT_EQ(text.rfind("LICENSE AGREEMENT FOR Gizmo 2.0\r\n\r\n", 0), 0u) << number;
    }
    // A file without a line end at its close does not gain one.
    EXPECT_EQ(Text(SETUP::LicenseText(49, "Gizmo 2.0")), "Lizenz");
    // With its file gone, 49 has to fall back to the built-in German text.
    DeleteFileA((Dir + "\\LIZENZ.TXT").c_str());
    std::string german = Text(SETUP::LicenseText(49, "Gizmo 2.0"));
    EXPECT_EQ(german.rfind("LIZENZVERTRAG F\xDCR Gizmo 2.0\r\n", 0), 0u);
    for (const std::string& text : {german, Text(SETUP::LicenseText(9, "X"))}) {
        EXPECT_EQ(text.find("$PROGRAM"), std::string::npos);
        // Visits each line feed in turn. The test for at > 0 comes first, so that a line feed at
        // the very start fails instead of reading before the text.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "bare line feed at " << at;
    }
}

TEST(PageRules, BuiltInAgreementsNameTheProgram)
{
    // 14 has no agreement of its own, yet it still has to give a text with the placeholder in it.
    for (int number : {9, 12, 49, 14}) {
        std::string text = SETUP::BuiltinLicense(number);
        EXPECT_NE(text.find("$PROGRAM"), std::string::npos) << number;
    }
    EXPECT_STRNE(SETUP::BuiltinLicense(49), SETUP::BuiltinLicense(9));
    EXPECT_STREQ(SETUP::BuiltinLicense(12), SETUP::BuiltinLicense(9));
}

TEST(PageRules, CompleteInstallDir)
{
    struct CASE {
        const char* typed;
        const char* dir;
    } cases[] = {
        {"C:", "C:\\Gizmo"},
        {"C:\\", "C:\\Gizmo"},
        {"D:\\Apps\\", "D:\\Apps"},
        {"D:\\Apps", "D:\\Apps"},
        // Anything shorter than five characters counts as a bare drive.
        {"D:\\A", "D:\\A\\Gizmo"},
        {"D:\\AB", "D:\\AB"},
        {"", "\\Gizmo"},
    };
    // A typed backslash at the end is dropped before the name is added, so "C:\" gives "C:\Gizmo"
    // with a single one. Longer folders lose it as well but are otherwise kept as typed.
    for (const CASE& c : cases)
        EXPECT_EQ(Text(SETUP::CompleteInstallDir(c.typed, "Gizmo")), c.dir) << c.typed;
}

TEST(PageRules, DeviceInstallationTargetsTheDeviceManagerFolder)
{
    // The page reads its input from these globals, so all of them are set before the call.
    gSetupConfig["ActiveSyncInstall"] = "1";
    gSetupConfig["AppName"] = "Gizmo";
    gCeAppMgrPath = "C:\\Program Files\\Mobile Devices\\CEAppMgr.exe";
    gInstallDir = "C:\\Somewhere";
    // The page is passed without being shown, so it needs no window.
    EXPECT_EQ(SETUP::InstallDirPage(NULL, NULL), 149);
    // The folder of CEAppMgr.exe with the product's name added replaces the directory set before.
    EXPECT_EQ(Text(gInstallDir), "C:\\Program Files\\Mobile Devices\\Gizmo");
    // The globals last as long as the process, so they are cleared for the tests that follow.
    gSetupConfig.Remove("ActiveSyncInstall");
    gSetupConfig.Remove("AppName");
    gCeAppMgrPath = STRING();
    gInstallDir = STRING();
}

// The printout on an enhanced metafile standing in for the printer.
struct PRINTOUT {
    std::wstring DocName;
    // Counts pages begun, while Docs counts documents ended; a document left open would keep Docs
    // at 0.
    int Pages = 0;
    int Docs = 0;
    std::vector<std::wstring> Faces;
    std::wstring Text;
};
// The recording functions below receive no pointer of the caller's, so they can share their
// results only through a global.
PRINTOUT gPrintout;

int WINAPI RecordStartDoc(HDC, const DOCINFOW* info)
{
    // The name may be null, which a std::wstring cannot be assigned from.
    gPrintout.DocName = info->lpszDocName ? info->lpszDocName : L"";
    return 1;
}
int WINAPI RecordStartPage(HDC)
{
    gPrintout.Pages++;
    return 1;
}
int WINAPI RecordEndPage(HDC) { return 1; }
int WINAPI RecordEndDoc(HDC)
{
    gPrintout.Docs++;
    return 1;
}

int CALLBACK CollectRecord(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM)
{
    if (record->iType == EMR_EXTCREATEFONTINDIRECTW) {
        const EMREXTCREATEFONTINDIRECTW* font = (const EMREXTCREATEFONTINDIRECTW*)record;
        gPrintout.Faces.push_back(font->elfw.elfLogFont.lfFaceName);
    } else if (record->iType == EMR_EXTTEXTOUTW) {
        const EMREXTTEXTOUTW* text = (const EMREXTTEXTOUTW*)record;
        // offString counts bytes from the start of the record, so it is added to a byte pointer
        // before the cast.
        const wchar_t* chars = (const wchar_t*)((const BYTE*)record + text->emrtext.offString);
        // The length is given because the text in a record need not end with a null.
        gPrintout.Text.append(chars, text->emrtext.nChars);
        // Keeps separate outputs apart, so that a search cannot match across two of them.
        gPrintout.Text += L"\n";
    }
    // Any number but zero continues the enumeration; zero would stop it after the first record.
    return 1;
}

TEST(PageRules, AgreementPrintout)
{
    // Starts from an empty record, since the functions above only add to the counts and lists.
    gPrintout = PRINTOUT();
    HDC screen = GetDC(NULL);
    HDC metafile = CreateEnhMetaFileW(screen, NULL, NULL, NULL);
    ReleaseDC(NULL, screen);
    ASSERT_NE(metafile, nullptr);
    {
        PRINTER printer;
        // Only the device's measures come from Windows itself; starting and ending pages and
        // documents goes to the recording functions.
        const PRINTERDEVICE device = {GetDeviceCaps, RecordStartDoc, RecordStartPage, RecordEndPage, RecordEndDoc};
        ASSERT_TRUE(printer.AttachDC(metafile, device));
        // The block ends the printer's life before the metafile is closed, because closing it also
        // ends the device context the printer draws on.
        SETUP::PrintLicenseText(printer, "LICENSE AGREEMENT FOR Gizmo 2.0\r\n\r\nTerms.\r\n");
    }
    HENHMETAFILE recorded = CloseEnhMetaFile(metafile);
    ASSERT_NE(recorded, nullptr);
    // Nothing is drawn here: with no target context the records are just handed to CollectRecord
    // one by one.
    EnumEnhMetaFile(NULL, recorded, CollectRecord, NULL, NULL);
    DeleteEnhMetaFile(recorded);

    EXPECT_EQ(gPrintout.DocName, L"ORDER");
    EXPECT_EQ(gPrintout.Pages, 1);
    EXPECT_EQ(gPrintout.Docs, 1);
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(gPrintout.Faces.empty());
    EXPECT_EQ(gPrintout.Faces.back(), L"Courier New");
    EXPECT_NE(gPrintout.Text.find(L"LICENSE AGREEMENT FOR Gizmo 2.0"), std::wstring::npos);
    EXPECT_NE(gPrintout.Text.find(L"Terms."), std::wstring::npos);
}

}  // namespace
