// The copy step in setup.exe itself: a program without a console of its own gives the
// service program its console title, and the record names the installed program.
#include <zip.h>

#include <string>
#include <vector>

#include "setup_fixture.h"
#include "setup/actualcopy.h"

using namespace setuptest;

namespace {

std::string Escaped(const std::string& path)
{
    std::string text;
    for (char c : path)
        text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
}

bool MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& item : items) {
        zip_source_t* source = zip_source_buffer(archive, item.second.data(), item.second.size(), 0);
        if (!source || zip_file_add(archive, item.first.c_str(), source, 0) < 0)
            return false;
    }
    return zip_close(archive) == 0;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

std::string RegText(const std::string& key, const char* name)
{
    char data[4096] = {};
    DWORD size = sizeof(data) - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, NULL, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

}  // namespace

class CopySetup : public SetupRun {
protected:
    void SetUp() override
    {
        SetupRun::SetUp();
        Key = std::string(ACTUALCOPY_UNINSTALLPATH) + "QuendalCopySetupTest";
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Key.c_str());
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Key.c_str());
        SetupRun::TearDown();
    }
    std::string Key;
};

TEST_F(CopySetup, ServiceProgramRunsAroundTheCopyWithItsConsoleTitle)
{
    const std::string records = Other() + "\\records";
    const std::string target = Other() + "\\Program Files\\Foo Product";
    for (const std::string& dir : {records, Other() + "\\Program Files", target})
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), NULL)) << dir;
    ASSERT_TRUE(CopyFileA((uidriver::StandinsFolder() + "\\service.exe").c_str(), (target + "\\service.exe").c_str(),
                          FALSE));
    PlaceHook("SETUPHOOK.dll");
    ASSERT_TRUE(MakeZip(At("setup.fil"), {{"readme.txt", "Foo"}, {"data/dummy.tmp", ""}}));
    WriteText(At("setup.cfg"),
              "AppName=CopyFoo\nAppVersion=2.0\nInstallPath=*" + Escaped(target) +
                  "\nIniKey=QuendalCopySetupTest\nStartmenuName=Foo Product\n"
                  "InstallSkipInstallType=1\nInstallLicenseAgree=1\nInstallSkipLicense=1\n"
                  "InstallSkipInstallDir=1\nNoCopyComplete=1\nInstallSkipStartMenu=1\n"
                  "InstallSkipAdvertise=1\nNoFinalPopup=1\n");

    // A user starts the program from the desktop, where it has no console; under Wine it
    // would otherwise share this test program's.
    FreeConsole();
    uidriver::UIPROCESS process;
    Start(process, LogSwitch(), "", {"QUENDAL_STANDIN_DIR=" + records});
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", 2918), uidriver::kWait))
        << uidriver::WizardTitle(wizard);
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    EXPECT_EQ(Finish(process), 0);

    const std::string rest = "\tcwd=" + target + "\ttitle=Quendal Service-Control\texit=0";
    EXPECT_EQ(Lines(ReadText(records + "\\service-record.txt")),
              (std::vector<std::string>{"args=/STOP" + rest, "args=/START" + rest}));
    EXPECT_EQ(ReadText(target + "\\readme.txt"), "Foo");
    EXPECT_FALSE(FileExists(target + "\\data\\dummy.tmp"));
    EXPECT_EQ(RegText(Key, "UninstallString"), "\"" + target + "\\Setup.exe\" -remove \"QuendalCopySetupTest\"");
    EXPECT_EQ(RegText(Key, "UninstallFiles"), "readme.txt");
    EXPECT_EQ(RegText(Key, "DisplayName"), "Foo Product");

    // Event 7 comes before the copy and both events 8 after it, in this order.
    std::vector<std::string> copyevents;
    for (const std::string& line : Lines(ReadText(records + "\\hook-record.txt")))
        for (const char* start : {"NewSetupHook\tevent=7\t", "SetupHook\tevent=8\t", "NewSetupHook\tevent=8\t"})
            if (line.rfind(start, 0) == 0)
                copyevents.push_back(line.substr(0, line.find('\t', line.find("event="))));
    EXPECT_EQ(copyevents, (std::vector<std::string>{"NewSetupHook\tevent=7", "SetupHook\tevent=8",
                                                    "NewSetupHook\tevent=8"}));
    EXPECT_NE(ReadText(records + "\\hook-record.txt").find("SetupHook\tevent=8\ttext=\"" + target + "\""),
              std::string::npos);
}
