// The sample product deployed as a Windows package manager deploys it: from the installer
// manifest in tools/sample, with its silent switches and an install location, judged by the
// exit code against the manifest's codes and by the uninstall record against its
// AppsAndFeaturesEntries; then upgraded silently and removed by the record's quiet command.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "uidriver.h"

namespace {

const char kRecordKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The few parts of the manifest a package manager needs here: "Section.Key" for the values
// of a mapping, "Section" for the items of a list (a list of mappings gives "Section.Key"
// per item). Quotes around a value are dropped.
struct MANIFEST {
    std::map<std::string, std::string> Values;
    std::map<std::string, std::vector<std::string>> Lists;

    explicit MANIFEST(const std::string& path)
    {
        std::ifstream file(path);
        std::string line, section;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            size_t indent = line.find_first_not_of(' ');
            std::string body = line.substr(indent);
            bool item = body.rfind("- ", 0) == 0;
            if (item) body = body.substr(2);
            size_t colon = body.find(": ");
            std::string key = colon == std::string::npos ? body : body.substr(0, colon);
            std::string value = colon == std::string::npos ? "" : body.substr(colon + 2);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            if (indent == 0) {
                if (!key.empty() && key.back() == ':') key.pop_back();
                section = key;
                if (colon != std::string::npos) Values[key] = value;
            } else if (item && colon == std::string::npos) {
                Lists[section].push_back(key);
            } else {
                Values[section + "." + key] = value;
                Lists[section + "." + key].push_back(value);
            }
        }
    }
    std::string Switch(const std::string& name) const
    {
        auto it = Values.find("InstallerSwitches." + name);
        return it == Values.end() ? "" : it->second;
    }
    std::vector<int> Codes(const std::string& list) const
    {
        std::vector<int> codes;
        auto it = Lists.find(list);
        if (it != Lists.end())
            for (const std::string& code : it->second) codes.push_back(std::stoi(code));
        return codes;
    }
};

using scratch::RegText;

bool Contains(const std::vector<int>& codes, int code)
{
    for (int c : codes)
        if (c == code) return true;
    return false;
}

void Replace(std::string& text, const std::string& what, const std::string& with)
{
    size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
}

class PackageManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        Base = std::string(temp) + "quendal_packages_" + std::to_string(GetCurrentProcessId());
        scratch::RemoveTree(Base);
        ASSERT_TRUE(CreateDirectoryA(Base.c_str(), NULL));
        Location = Base + "\\Apps\\Quillfern Notes";
        Logs = Base + "\\logs";
        ASSERT_TRUE(CreateDirectoryA(Logs.c_str(), NULL));
    }
    void TearDown() override
    {
        if (!ProductCode.empty()) RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kRecordKey + ProductCode).c_str());
        scratch::RemoveTree(Base);
    }
    // A copy of the sample's distribution folder, with AppVersion set to version.
    std::string Distribution(const std::string& name, const std::string& version)
    {
        std::string source = uidriver::WindowsPath(QUENDAL_SAMPLE_DIST), folder = Base + "\\" + name;
        EXPECT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((source + "\\*").c_str(), &data);
        EXPECT_NE(find, INVALID_HANDLE_VALUE) << source;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                CopyFileA((source + "\\" + data.cFileName).c_str(), (folder + "\\" + data.cFileName).c_str(), FALSE);
        } while (FindNextFileA(find, &data));
        FindClose(find);
        std::ifstream in(folder + "\\setup.cfg", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::string config = text.str();
        Replace(config, "\nAppVersion=1.2", "\nAppVersion=" + version);
        std::ofstream(folder + "\\setup.cfg", std::ios::binary) << config;
        return folder;
    }
    // Runs a command as the package manager does, watching the process's windows while it
    // runs; the exit code, -1 when it did not end in time.
    int Run(const std::string& program, const std::string& arguments, const std::string& folder, bool* shown)
    {
        uidriver::UIPROCESS process;
        EXPECT_TRUE(process.Start(program, arguments, folder)) << program;
        *shown = false;
        uidriver::WaitFor(
            [&] {
                if (!uidriver::ProcessWindows(process.Id()).empty()) *shown = true;
                return !process.IsRunning();
            },
            120000);
        DWORD code = 0;
        if (!process.WaitExit(0, &code)) {
            process.Kill();
            return -1;
        }
        return (int)code;
    }
    // Installs distribution folder with the manifest's switches; the exit code.
    int Install(const MANIFEST& manifest, const std::string& folder, const std::string& extra, bool* shown)
    {
        std::string location = manifest.Switch("InstallLocation"), log = manifest.Switch("Log");
        Replace(location, "<INSTALLPATH>", Location);
        Replace(log, "<LOGPATH>", Logs + "\\install.log");
        return Run(folder + "\\setup.exe", manifest.Switch("Silent") + " " + location + " " + log + extra, folder, shown);
    }
    void ExpectSuccess(const MANIFEST& manifest, int code)
    {
        EXPECT_TRUE(code == 0 || Contains(manifest.Codes("InstallerSuccessCodes"), code)) << code;
        EXPECT_FALSE(Contains(manifest.Codes("ExpectedReturnCodes.InstallerReturnCode"), code)) << code;
    }

    std::string Base, Location, Logs, ProductCode;
};

TEST_F(PackageManager, InstallsUpgradesAndRemovesTheSampleByItsManifest)
{
    MANIFEST manifest(uidriver::WindowsPath(QUENDAL_SAMPLE_MANIFEST));
    ASSERT_EQ(manifest.Values["InstallerType"], "exe");
    ProductCode = manifest.Values["AppsAndFeaturesEntries.ProductCode"];
    ASSERT_FALSE(ProductCode.empty());
    EXPECT_EQ(manifest.Codes("ExpectedReturnCodes.InstallerReturnCode"), (std::vector<int>{1602, 1603, 1618, 1639}));
    const std::string key = kRecordKey + ProductCode;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());

    bool shown = true;
    int code = Install(manifest, Distribution("1.2", "1.2"), "", &shown);
    ExpectSuccess(manifest, code);
    EXPECT_FALSE(shown);
    for (const char* entry : {"DisplayName", "Publisher", "DisplayVersion"})
        EXPECT_EQ(RegText(key, entry), manifest.Values[std::string("AppsAndFeaturesEntries.") + entry]) << entry;
    EXPECT_EQ(RegText(key, "InstallLocation"), Location);
    EXPECT_NE(GetFileAttributesA((Location + "\\quillfern.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    std::ifstream log(Logs + "\\install.log");
    EXPECT_TRUE(log.good());

    // The upgrade: the same switches and the manifest's Upgrade switch, from a newer version.
    code = Install(manifest, Distribution("1.3", "1.3"), " " + manifest.Switch("Upgrade"), &shown);
    ExpectSuccess(manifest, code);
    EXPECT_FALSE(shown);
    EXPECT_EQ(RegText(key, "DisplayVersion"), "1.3");
    EXPECT_EQ(RegText(key, "InstallLocation"), Location);

    // The removal by the record's quiet command, as the system's list of programs runs it.
    std::string quiet = RegText(key, "QuietUninstallString");
    ASSERT_EQ(quiet.rfind("\"", 0), 0u) << quiet;
    size_t end = quiet.find('"', 1);
    ASSERT_NE(end, std::string::npos) << quiet;
    code = Run(quiet.substr(1, end - 1), quiet.substr(end + 2), Base, &shown);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(RegText(key, "DisplayName"), "<missing>");
    EXPECT_TRUE(uidriver::WaitFor(
        [&] { return GetFileAttributesA((Location + "\\quillfern.exe").c_str()) == INVALID_FILE_ATTRIBUTES; },
        uidriver::kWait));
}

}  // namespace
