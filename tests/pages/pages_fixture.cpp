#include "pages_fixture.h"

#include <stdio.h>
#include <string.h>
#include <zip.h>

namespace pagestest {

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kGeoKey[] = "Control Panel\\International\\Geo";

// The product's files: a few small entries, one of them in a folder.
void WriteArchive(const std::string& path)
{
    int error = 0;
    // With ZIP_TRUNCATE an archive already at this path is replaced and not added to.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << path;
    static const char* const kEntries[][2] = {
        {"readme.txt", "Gizmo reads you.\r\n"},
        {"bin/gizmo.dat", "0123456789abcdef0123456789abcdef"},
    };
    for (const auto& entry : kEntries) {
        // The library does not copy the text and reads it only in zip_close, so it must stay valid
        // until then. The last argument, 0, keeps the library from freeing it.
        zip_source_t* source = zip_source_buffer(archive, entry[1], strlen(entry[1]), 0);
        ASSERT_GE(zip_file_add(archive, entry[0], source, 0), 0) << entry[0];
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// A missing key, a missing value and one longer than 4095 bytes all give an empty text, so callers
// cannot tell them from an empty value.
std::string ReadValue(HKEY hive, const std::string& key, const std::string& name)
{
    HKEY hkey;
    if (RegOpenKeyExA(hive, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return "";
    char data[4096] = "";
    // One byte is held back because the registry may return a text without its closing zero, which
    // is then added at data[size].
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    LONG rc = RegQueryValueExA(hkey, name.c_str(), NULL, &type, (BYTE*)data, &size);
    RegCloseKey(hkey);
    if (rc != ERROR_SUCCESS) return "";
    data[size] = 0;
    return data;
}

// Creates the key if necessary. The size includes the closing zero, so "2.0" is written as four
// bytes.
void WriteValue(HKEY hive, const std::string& key, const std::string& name, const std::string& value)
{
    HKEY hkey;
    ASSERT_EQ(RegCreateKeyExA(hive, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hkey, NULL), ERROR_SUCCESS) << key;
    RegSetValueExA(hkey, name.c_str(), 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(hkey);
}

}  // namespace

std::string DateFromToday(int days)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME time;
    SystemTimeToFileTime(&now, &time);
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    // File times count steps of 100 nanoseconds, so one day is 864,000,000,000 of them. The
    // product is signed and then converted, and the wrap-around of unsigned addition makes a
    // negative number of days go back in time.
    ticks.QuadPart += (ULONGLONG)((LONGLONG)days * 24 * 3600 * 10000000LL);
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME day;
    FileTimeToSystemTime(&time, &day);
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", day.wYear, day.wMonth, day.wDay);
    return text;
}

void PAGESRUN::SetUp()
{
    SetupRun::SetUp();
    // A fatal failure in the base class only leaves that function, so it has to be asked for here.
    if (HasFatalFailure()) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name makes the key its own, so the records of different tests do not mix.
    IniKey = std::string("QuendalPagesTest_") + info->name();
    Target = Other() + "\\Gizmo";
    // Needs IniKey and Target, set just above. It clears what an interrupted earlier run may have
    // left.
    ForgetInstallation();
    Config = {
        {"AppName", "Gizmo"},
        {"AppVersion", "2.0"},
        {"IniKey", IniKey},
        {"StartmenuName", "Gizmo"},
        {"InstallPath", "*" + Target},
        {"WelcomeMsg", "Welcome to Gizmo\r\nThis line is not shown."},
        {"FinishMsg", "Gizmo is ready to use."},
        // No program group and no desktop icon: the tests leave the prefix as they found it.
        {"InstallProgramGroup", "3"},
        {"DesktopIcon", "0"},
    };
    WriteArchive(At("setup.fil"));
}

// The process goes first, since a running installer could still hold files in Target or write its
// record again after the cleanup.
void PAGESRUN::TearDown()
{
    if (Process.IsRunning()) Process.Kill();
    ForgetInstallation();
    if (NationChanged) WriteValue(HKEY_CURRENT_USER, kGeoKey, "Nation", SavedNation);
    SetupRun::TearDown();
}

// Each setting takes one line, so a line break inside a value becomes the four characters \r\n and
// a backslash is doubled. A target ending in \Gizmo is written with \\Gizmo.
void PAGESRUN::WriteConfig()
{
    std::string text;
    for (const auto& [key, value] : Config) {
        text += key + "=";
        for (char c : value) {
            if (c == '\\')
                text += "\\\\";
            else if (c == '\r')
                text += "\\r";
            else if (c == '\n')
                text += "\\n";
            else
                text += c;
        }
        text += "\r\n";
    }
    setuptest::WriteText(At("setup.cfg"), text);
}

// Only the last folder of the path is created, so its parent must exist. A folder that is already
// there does no harm.
void PAGESRUN::RecordEarlierInstallation(const std::string& path, const std::string& version)
{
    CreateDirectoryA(path.c_str(), NULL);
    WriteValue(HKEY_LOCAL_MACHINE, kUninstallKey + IniKey, "UninstallPath", path);
    WriteValue(HKEY_LOCAL_MACHINE, kUninstallKey + IniKey, "DisplayVersion", version);
}

// Results are ignored, because in SetUp there is normally nothing to remove.
void PAGESRUN::ForgetInstallation()
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kUninstallKey + IniKey).c_str());
    setuptest::RemoveTree(Target);
}

std::string PAGESRUN::RecordValue(const std::string& name)
{
    return ReadValue(HKEY_LOCAL_MACHINE, kUninstallKey + IniKey, name);
}

void PAGESRUN::SetUserNation(int geoid)
{
    // Only the first call saves the user's value; a second one would otherwise save the number set
    // by the test itself. If there was no value, TearDown writes 244.
    if (!NationChanged) {
        SavedNation = ReadValue(HKEY_CURRENT_USER, kGeoKey, "Nation");
        if (SavedNation.empty()) SavedNation = "244";
        NationChanged = true;
    }
    WriteValue(HKEY_CURRENT_USER, kGeoKey, "Nation", std::to_string(geoid));
}

// The settings must be on disk before the process starts. Returns false if no wizard appears in
// time.
bool PAGESRUN::Begin(const std::string& arguments)
{
    WriteConfig();
    std::string line = LogSwitch();
    if (!arguments.empty()) line += " " + arguments;
    Start(Process, line);
    Wizard = Process.WaitWizard(uidriver::kWait);
    return Wizard != nullptr;
}

HWND PAGESRUN::Page(const std::string& title)
{
    if (!uidriver::WaitWizardTitle(Wizard, title, uidriver::kWait)) {
        ADD_FAILURE() << "no page \"" << title << "\"; the wizard shows \"" << uidriver::WizardTitle(Wizard) << "\"";
        return nullptr;
    }
    // The wizard handles messages only in a page's message loop, after the page is filled.
    DWORD_PTR result = 0;
    // WM_NULL does nothing except get answered, and the time limit keeps a hanging wizard from
    // hanging the test.
    if (!SendMessageTimeoutA(Wizard, WM_NULL, 0, 0, SMTO_NORMAL, uidriver::kSendTimeout, &result)) {
        ADD_FAILURE() << "the wizard does not answer on \"" << title << "\"";
        return nullptr;
    }
    return uidriver::CurrentPage(Wizard);
}

// Returns the page that was left, not the one that follows. The next call of Page or Next waits
// for the new title.
HWND PAGESRUN::Next(const std::string& title)
{
    HWND page = Page(title);
    EXPECT_TRUE(uidriver::IsItemEnabled(Wizard, kNext)) << title;
    EXPECT_TRUE(uidriver::Click(Wizard, kNext));
    return page;
}

int PAGESRUN::CancelAndQuit()
{
    // The copy gives Cancel back only after Next; a disabled Cancel takes no click.
    EXPECT_TRUE(uidriver::WaitFor([&] { return uidriver::IsItemEnabled(Wizard, kCancel); }, uidriver::kWait));
    EXPECT_TRUE(uidriver::Click(Wizard, kCancel));
    Answer(Process, "", IDNO);
    return Finish(Process);
}

HWND PAGESRUN::WalkToFinish(const std::string& pictures, bool advertisement)
{
    std::string folder;
    if (!pictures.empty()) {
        folder = uidriver::WindowsPath(QUENDAL_PICTURE_DIR);
        CreateDirectoryA(folder.c_str(), NULL);
    }
    auto picture = [&](const char* step) {
        if (OnPage) OnPage(step);
        if (folder.empty()) return;
        std::string file = folder + "\\" + pictures + step + ".png";
        std::string why;
        EXPECT_TRUE(uidriver::SaveWindowPicture(Wizard, file, &why)) << file << ": " << why;
    };

    Page(TypeTitle());
    picture("1_type");
    uidriver::Click(Wizard, kNext);

    HWND license = Page(Text(2904));
    EXPECT_TRUE(uidriver::SetCheck(license, 301, true));
    picture("2_license");
    uidriver::Click(Wizard, kNext);

    Page(Text(2902));
    picture("3_directory");
    uidriver::Click(Wizard, kNext);

    Page(Text(2906));
    EXPECT_TRUE(uidriver::WaitFor(
        [&] { return uidriver::IsItemEnabled(Wizard, kNext) && uidriver::IsItemEnabled(Wizard, kCancel); },
        uidriver::kWait));
    picture("4_copy");
    uidriver::Click(Wizard, kNext);

    Page(Text(2916));
    picture("5_group");
    uidriver::Click(Wizard, kNext);
    if (advertisement) {
        std::string title = Text(2914);
        title.replace(title.find("$PROG"), 5, Config.at("AppName"));
        Page(title);
        picture("6_advertisement");
        uidriver::Click(Wizard, kNext);
    }
    HWND finish = Page(Text(2918));
    picture("7_finish");
    return finish;
}

}  // namespace pagestest
