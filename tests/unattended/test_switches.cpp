// The switches of unattended runs as the argument list brings them, and the target
// directories that /DIR may not name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/osys_win32.h"
#include "runtime/quendal_win32.h"
#include "setup/unattended.h"

namespace {

// The reader under test takes no parameters: it reads the global gArguments and leaves its
// findings in the global gUnattended. The fixture puts back only gArguments, so the tests count on
// a new read clearing what an earlier one left in gUnattended.
class Switches : public ::testing::Test {
protected:
    void SetUp() override { Saved = gArguments; }
    void TearDown() override { gArguments = Saved; }
    const char* Read(const std::vector<std::string>& arguments)
    {
        // A test calls Read several times, so the list is emptied first. The program name then
        // takes index 0, as in a real command line, and the switches start at index 1.
        gArguments.DeleteAllItems();
        gArguments.AddItem(STRING("setup.exe"));
        for (const std::string& argument : arguments) gArguments.AddItem(STRING(argument.c_str()));
        // Null means the switches were accepted; an invalid command line gives a non-null text.
        return SETUP::ReadUnattendedSwitches();
    }
    STRINGARRAY Saved;
};

// An unset STRING turns into "<null>", which keeps it apart from an empty one in the comparisons
// below.
std::string Text(const STRING& text) { return text.IsNull() ? "<null>" : text.Printable(); }

TEST_F(Switches, AreReadInEitherFormAndAnyLetterCase)
{
    using SETUP::gUnattended;
    ASSERT_EQ(Read({"/verysilent", "-SuppressMsgBoxes", "/DIR=\"C:\\Program Files\\Foo Bar\"", "/GROUP=Foo",
                    "/NOICONS", "/ALLUSERS", "/TYPE=Update", "/LOG", "/NORESTART", "/REMOVEALL"}),
              nullptr);
    EXPECT_EQ(gUnattended.Mode, SETUP::RUNMODE_VERYSILENT);
    EXPECT_TRUE(gUnattended.SuppressMsgBoxes);
    // The quotes inside the switch are gone from the stored value, while the blanks between them
    // stay.
    EXPECT_EQ(Text(gUnattended.Dir), "C:\\Program Files\\Foo Bar");
    EXPECT_EQ(Text(gUnattended.Group), "Foo");
    EXPECT_TRUE(gUnattended.NoIcons && gUnattended.NoRestart && gUnattended.RemoveAll && gUnattended.Log);
    EXPECT_EQ(gUnattended.AllUsers, 1);
    EXPECT_EQ(gUnattended.Type, SETUP::TYPESWITCH_UPDATE);
    // A bare /LOG sets Log but names no file, so LogFile stays null; the third read below gives a
    // name.
    EXPECT_EQ(Text(gUnattended.LogFile), "<null>");

    // /VERYSILENT wins over /SILENT in any order; the logging level's "/LOG:n" is not "/LOG".
    ASSERT_EQ(Read({"/VERYSILENT", "/SILENT", "/LOG:3", "/CURRENTUSER", "/?"}), nullptr);
    EXPECT_EQ(gUnattended.Mode, SETUP::RUNMODE_VERYSILENT);
    // Log was true after the first read, so this also fails if old values survive into the next
    // read.
    EXPECT_FALSE(gUnattended.Log);
    EXPECT_EQ(gUnattended.AllUsers, 0);
    EXPECT_TRUE(gUnattended.Help);

    ASSERT_EQ(Read({"-remove", "Key", "/SILENT", "/LOG=C:\\a b.log"}), nullptr);
    EXPECT_EQ(gUnattended.Mode, SETUP::RUNMODE_SILENT);
    EXPECT_EQ(Text(gUnattended.LogFile), "C:\\a b.log");
    EXPECT_FALSE(gUnattended.SuppressMsgBoxes);

    // With only the program name left, the mode has to fall back from the silent one of the read
    // before.
    ASSERT_EQ(Read({}), nullptr);
    EXPECT_EQ(gUnattended.Mode, SETUP::RUNMODE_WIZARD);
    EXPECT_FALSE(SETUP::IsSilent());
}

TEST_F(Switches, AValueThatIsMissingOrUnknownMakesTheCommandLineInvalid)
{
    const std::vector<std::string> invalid[] = {
        {"/DIR"}, {"/DIR="}, {"/DIR=\"\""}, {"/GROUP="}, {"/TYPE=custom"}, {"/TYPE"}, {"/LOG="},
    };
    for (const auto& arguments : invalid) EXPECT_NE(Read(arguments), nullptr) << arguments[0];
    // Other switches of the program are not this reader's business.
    EXPECT_EQ(Read({"/LOGIT:x.log", "-LANG", "GER", "/SILENTLY", "/DIRECTORY=x"}), nullptr);
    // "/SILENTLY" and "/DIRECTORY=x" begin like known switches. Mode and Dir staying unset shows
    // that a switch has to match by its whole name.
    EXPECT_EQ(SETUP::gUnattended.Mode, SETUP::RUNMODE_WIZARD);
    EXPECT_TRUE(SETUP::gUnattended.Dir.IsNull());
}

TEST(InstallDirRefusal, RefusesWhatCannotBeAProductsOwnFolder)
{
    // These folders differ between machines and accounts, so they are asked for at run time and
    // join the fixed paths in the table.
    char windows[MAX_PATH] = "", profile[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH);
    STRING programs = OSYS::GetSystemPath(2);
    const struct {
        std::string Dir;
        bool Refused;
    } cases[] = {
        {"C:\\Program Files\\Foo", false},
        {"D:\\Apps\\Foo Bar", false},
        {"\\\\server\\share\\Foo", false},
        {"Foo", true},
        {"..\\Foo", true},
        {"\\Foo", true},
        {"C:", true},
        {"C:\\", true},
        {"C:Foo", true},
        {"C:\\Foo|Bar", true},
        {"C:\\Foo\\?", true},
        {"\\\\?\\C:\\Foo", true},
        {"\\\\server\\share", true},
        {windows, true},
        {std::string(windows) + "\\System32", true},
        {profile, true},
        {programs.Printable(), true},
        {"C:\\" + std::string(300, 'x'), true},
    };
    // The last path has 3 + 300 = 303 characters, more than MAX_PATH (260). A null refusal means
    // accepted, and the reason is printed when a case fails.
    for (const auto& c : cases) {
        const char* refusal = SETUP::InstallDirRefusal(STRING(c.Dir.c_str()));
        EXPECT_EQ(refusal != nullptr, c.Refused) << c.Dir << ": " << (refusal ? refusal : "accepted");
    }
}

TEST(DefaultUnattendedLogName, NamesKeyAndTimeInTheTemporaryFolder)
{
    // Month, day, hour, minute and second are all below ten, so a missing leading zero would show:
    // 3 and 7 become "0307", and 9, 5 and 2 become "090502".
    SYSTEMTIME now = {};
    now.wYear = 2026;
    now.wMonth = 3;
    now.wDay = 7;
    now.wHour = 9;
    now.wMinute = 5;
    now.wSecond = 2;
    EXPECT_EQ(Text(SETUP::DefaultUnattendedLogName("C:\\Temp", "Foo", now)), "C:\\Temp\\Foo setup 20260307-090502.log");
}

}  // namespace
