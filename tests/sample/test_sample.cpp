// The sample product installed end to end from a copy of its distribution folder, walked by
// the same person-like driver as the main-job command: a new installation, the same version
// installed over itself, an update of an older version, and the removal by the command that
// the uninstall record holds. The copy gets a record key,
// folders, shortcut and file-type names of its own, because the test prefix is shared.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <zip.h>

#include <map>
#include <string>
#include <vector>

#include "samplewalk.h"
#include "uidriver.h"
#include "tests/support/scratch.h"

namespace {

using namespace samplewalk;
using uidriver::CheckState;
using uidriver::IsItemEnabled;

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// This name is both the record's subkey under the uninstall key and the argument of the -remove
// command, so RecordValue, Forget, the expected UninstallString and WalkRemoval must all use it.
const char kIniKey[] = "QuendalSampleTest";
const char kGroupName[] = "Quillfern Sample Test";
const char kMainShortcut[] = "Quillfern Sample Test";
// Forget deletes the whole registry trees of this extension and of kFileClass, so neither may be a
// name that another program on the machine registers.
const char kExtension[] = ".qfnsampletest";
const char kFileClass[] = "QuendalSampleTest.Note";

// A file that can't be opened gives "<missing>", while an empty file gives "", so a comparison can
// tell the two apart. The read sharing mode means that the open also fails while another process
// holds the file open for writing.
std::string ReadFileBytes(const std::string& path) {
    std::string content;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, NULL) && got > 0) content.append(block, got);
    CloseHandle(file);
    return content;
}

// CREATE_ALWAYS cuts an existing file to nothing first, so the content replaces the old bytes
// instead of overlaying them. The parent folder has to exist. A failed open ends only this helper:
// the test is marked as failed, but its caller runs on.
void WriteFileBytes(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, NULL);
    CloseHandle(file);
}

// True for a folder as well as for a file, which the checks of the program group and the installed
// folders rely on.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

using scratch::RemoveTree;


// The path comes back without a closing backslash, so callers add one before a name.
std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = "";
    SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Reads one text value of the test's own uninstall record. An absent value, one that is not text
// and one too long for the buffer all give "<missing>"; an empty stored text gives "".
std::string RecordValue(const std::string& name) {
    char data[8192] = "";
    // One byte less than the buffer is offered, so the last zero byte is never overwritten and the
    // text stays terminated.
    DWORD size = sizeof data - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + kIniKey).c_str(), name.c_str(),
                     RRF_RT_REG_SZ, NULL, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

// The NULL value name reads the key's default value, where the shell keeps an extension's class
// and a verb's command. A key without a default value reads as "<missing>", just like an absent
// key.
std::string ClassesValue(const std::string& key) {
    char data[1024] = "";
    DWORD size = sizeof data - 1;
    if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), NULL, RRF_RT_REG_SZ, NULL, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

// The entries of a ZIP archive with their bytes, in archive order.
std::vector<std::pair<std::string, std::string>> ArchiveEntries(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // An archive that can't be opened gives an empty list, so a caller that loops over the entries
    // must first check that there are some.
    if (!archive) return entries;
    for (zip_int64_t i = 0, n = zip_get_num_entries(archive, 0); i < n; i++) {
        // If the entry can't be opened, the null handle skips the reading loop and the entry is
        // still listed, with empty bytes.
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        std::string bytes;
        char block[4096];
        zip_int64_t got = 0;
        while (file && (got = zip_fread(file, block, sizeof block)) > 0) bytes.append(block, static_cast<size_t>(got));
        if (file) zip_fclose(file);
        // The name is copied into a string here because libzip's pointer is valid only as long as
        // the archive is open.
        entries.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0), bytes);
    }
    // The archive was only read, so it is discarded, which frees it without writing anything back.
    zip_discard(archive);
    return entries;
}

// Gives the bytes of the first entry with exactly this name, in the archive's forward-slash
// spelling. The text for an absent entry differs from the "<missing>" of ReadFileBytes, so an
// absent entry never compares equal to an absent file.
std::string EntryBytes(const std::string& archive, const std::string& name) {
    for (const auto& entry : ArchiveEntries(archive))
        if (entry.first == name) return entry.second;
    return "<no entry>";
}

// Archive names use forward slashes and installed paths backslashes: "notes/welcome.qfn" becomes
// "notes\welcome.qfn".
std::string WindowsName(std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// What the walk saw of one page, recorded when the page was ready for the person.
struct PAGESEEN {
    // The -1 is neither BST_UNCHECKED (0) nor BST_CHECKED (1). Reading Seen for a page that was
    // never met creates such a default entry, so a check of its buttons fails instead of passing
    // by chance.
    int Radios[3] = {-1, -1, -1};
    bool RadioEnabled[3] = {false, false, false};
    int DesktopIcon = -1;
    bool DirEditable = false;
    std::string DirText;
    std::string LicenseText;
};

class SampleProduct : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dist = samplewalk::ScratchFolder(std::string("sample_") + info->name());
        Target = Dist + ".target\\Quillfern Notes";
        Group = ShellFolder(CSIDL_PROGRAMS) + "\\" + kGroupName;
        DesktopLink = ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\" + kMainShortcut + ".LNK";
        Forget();
        std::string source = uidriver::WindowsPath(QUENDAL_SAMPLE_DIST);
        ASSERT_FALSE(source.empty());
        ASSERT_EQ(samplewalk::NewDistribution(source, Dist), "");
        MakeOwnConfiguration();
    }

    // The framework calls this even when a fatal assertion ended SetUp or the test, so the
    // clean-up must cope with things that were never made.
    void TearDown() override {
        Forget();
        RemoveTree(Dist);
        RemoveTree(Dist + ".target");
    }

    std::string At(const std::string& name) const { return Dist + "\\" + name; }
    // Takes a name as the archives and the record spell it, with forward slashes, and gives the
    // full path below Target.
    std::string Installed(const std::string& name) const { return Target + "\\" + WindowsName(name); }

    // The sample's setup.cfg with the record key, target, group, main shortcut and file type
    // renamed; every other key stays as the sample ships it.
    void MakeOwnConfiguration() {
        std::string text = ReadFileBytes(At("setup.cfg"));
        std::string target = "*";
        for (char c : Target) target += c == '\\' ? std::string("\\\\") : std::string(1, c);
        const samplewalk::SETTINGRENAMES renames = {
            {"IniKey", {"QuillfernSample", kIniKey}},
            {"InstallPath", {"Quillfern Notes", target}},
            {"StartmenuName", {"Quillfern Notes", kGroupName}},
            {"StartmenuOpts", {"Quillfern;", std::string(kMainShortcut) + ";"}},
            {"FileTypes", {".qfn;Quillfern.Note", std::string(kExtension) + ";" + kFileClass}},
        };
        std::string problem;
        std::string out = samplewalk::RenameSettings(text, renames, &problem);
        ASSERT_EQ(problem, "");
        WriteFileBytes(At("setup.cfg"), out);
    }

    // Removes everything an installation of the test's copy leaves.
    void Forget() {
        // The results of these deletions are ignored on purpose of use before an installation as
        // well, when there is nothing to delete.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + kIniKey).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kExtension);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kFileClass);
        RemoveTree(Group);
        DeleteFileA(DesktopLink.c_str());
        RemoveTree(Dist + ".target");
    }

    // Installs the test's copy as a person would; fills Seen and the walk's steps.
    void Install(int overwriteAnswer = IDYES, bool startProduct = false) {
        // A test may install twice; clearing here keeps pages of the first walk from answering for
        // the second.
        Seen.clear();
        uidriver::UIPROCESS process;
        // The language is fixed because the tests compare box titles and licence text in English.
        ASSERT_TRUE(process.Start(At("setup.exe"), "/LANG:ENGL", Dist));
        WALKOPTIONS options;
        options.OverwriteAnswer = overwriteAnswer;
        options.StartProduct = startProduct;
        WALKER walker(process.Id(), Dist, options);
        // The callback must be set before Run, which calls it during the walk. It reads the same
        // controls on every page, and each test looks only at those that matter for the page in
        // question. A kind met twice keeps the later record.
        walker.OnPage = [&](PAGEKIND kind, HWND, HWND page) {
            PAGESEEN seen;
            for (int i = 0; i < 3; i++) {
                seen.Radios[i] = CheckState(page, kRadioFirst + i);
                seen.RadioEnabled[i] = IsItemEnabled(page, kRadioFirst + i);
            }
            seen.DesktopIcon = CheckState(page, kDesktopIcon);
            seen.DirEditable = IsItemEnabled(page, kDirEdit);
            seen.DirText = uidriver::ItemText(page, kDirEdit);
            // Control 201 is read on the licence page alone, so LicenseText stays empty for the
            // other kinds.
            if (kind == PAGE_LICENSE) seen.LicenseText = uidriver::ItemText(page, 201);
            Seen[kind] = seen;
        };
        // Starting at 99 means that an exit code which was never filled in can't pass for success.
        DWORD code = 99;
        bool ok = walker.Run(&code);
        // The steps are taken over before the assertion, which leaves this method when the walk
        // failed.
        Steps = walker.Steps();
        ASSERT_TRUE(ok) << walker.Failure() << "\n" << walker.Report();
        EXPECT_EQ(code, 0u);
        // The installation opens the program group in the shell; the person closes it.
        EXPECT_EQ(CloseFolderWindows(Group), std::vector<std::string>{kGroupName});
    }

    // The kinds of the pages the person met, in order, and the boxes' titles.
    std::vector<PAGEKIND> PagesMet() const {
        std::vector<PAGEKIND> kinds;
        for (const WALKSTEP& step : Steps)
            if (!step.IsBox) kinds.push_back(step.Kind);
        return kinds;
    }
    // Each box becomes its title and the answer given, for example "Replace Existing File?: No",
    // so one comparison covers which boxes came, their order and the answers.
    std::vector<std::string> BoxesMet() const {
        std::vector<std::string> boxes;
        for (const WALKSTEP& step : Steps)
            if (step.IsBox) boxes.push_back(step.Title + ": " + step.Action);
        return boxes;
    }

    std::string Dist;
    std::string Target;
    std::string Group;
    std::string DesktopLink;
    std::map<PAGEKIND, PAGESEEN> Seen;
    // Pages and boxes together in the order met, from the latest Install; PagesMet and BoxesMet
    // each pick out one sort.
    std::vector<WALKSTEP> Steps;
};

// The top-level windows whose title begins with prefix.
std::vector<HWND> WindowsTitled(const std::string& prefix) {
    // The callback is a plain function that can't capture, so the prefix and the result list
    // travel through the LPARAM in this struct.
    struct FOUND {
        std::string Prefix;
        std::vector<HWND> Windows;
    } found = {prefix, {}};
    struct WALK {
        static BOOL CALLBACK Each(HWND window, LPARAM context) {
            FOUND* f = (FOUND*)context;
            char title[256] = {};
            GetWindowTextA(window, title, sizeof title);
            // Hidden windows are left out. The search with start position 0 matches only at the
            // beginning of the title.
            if (IsWindowVisible(window) && std::string(title).rfind(f->Prefix, 0) == 0) f->Windows.push_back(window);
            return TRUE;
        }
    };
    // EnumWindows returns only after the last callback, so passing the address of a local variable
    // is fine.
    EnumWindows(WALK::Each, (LPARAM)&found);
    return found.Windows;
}

TEST_F(SampleProduct, NewInstallationLeavesWhatTheDescriptionAsksFor) {
    // A fatal assertion inside Install leaves only Install. This wrapper makes it end the test as
    // well, before the checks run on a broken installation.
    ASSERT_NO_FATAL_FAILURE(Install(IDYES, true));
    // The finish page's option started the installed program, which runs on after Setup.
    std::vector<HWND> started;
    // The condition refills the list at each try, so after a successful wait it holds the windows
    // to close.
    EXPECT_TRUE(uidriver::WaitFor([&] { return !(started = WindowsTitled("Quillfern 1.2")).empty(); }, uidriver::kWait));
    for (HWND window : started) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        // The process is opened before the close message is posted, because the handle stays valid
        // for waiting even if the program ends at once.
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
        PostMessageA(window, WM_CLOSE, 0, 0);
        // A program that does not close in time is ended by force, since a running executable
        // can't be deleted and would block the removal of the target folder.
        if (process && WaitForSingleObject(process, uidriver::kWait) != WAIT_OBJECT_0) TerminateProcess(process, 1);
        if (process) CloseHandle(process);
    }

    EXPECT_EQ(PagesMet(), (std::vector<PAGEKIND>{PAGE_TYPE, PAGE_LICENSE, PAGE_DIR, PAGE_COPY, PAGE_GROUP,
                                                 PAGE_ADVERTISE, PAGE_FINISH}));
    EXPECT_EQ(BoxesMet(), std::vector<std::string>{"Quendal Setup Quillfern: OK"});
    // Nothing installed yet: only a new installation can be chosen.
    const PAGESEEN& type = Seen[PAGE_TYPE];
    // The three buttons stand for a new installation, the same version again and an update, in
    // that order; the other tests expect the second and the third to be checked.
    EXPECT_EQ(type.Radios[0], BST_CHECKED);
    EXPECT_FALSE(type.RadioEnabled[1]);
    EXPECT_FALSE(type.RadioEnabled[2]);
    EXPECT_EQ(Seen[PAGE_LICENSE].LicenseText.rfind("Licence for Quillfern 1.2\r\n", 0), 0u)
        << Seen[PAGE_LICENSE].LicenseText;
    EXPECT_TRUE(Seen[PAGE_DIR].DirEditable);
    EXPECT_EQ(Seen[PAGE_DIR].DirText, Target);
    EXPECT_EQ(Seen[PAGE_GROUP].Radios[0], BST_CHECKED);
    EXPECT_EQ(Seen[PAGE_GROUP].DesktopIcon, BST_CHECKED);

    // Every entry of both archives is installed byte for byte, a folder entry as a folder;
    // the placeholder leaves only its folder. The loose read-me comes from the distribution
    // folder.
    std::string files;
    // The order of the archives matters: the names are joined with "|" as they come, and the
    // result must equal the record's UninstallFiles exactly.
    for (const char* archive : {"setup.fil", "custom.fil"}) {
        auto entries = ArchiveEntries(At(archive));
        ASSERT_FALSE(entries.empty()) << archive;
        for (const auto& entry : entries) {
            // Skipped before the name is added, so the placeholder is also expected to be absent
            // from UninstallFiles.
            if (entry.first == "backup/dummy.tmp") continue;
            if (entry.first.back() == '/')
                EXPECT_TRUE(GetFileAttributesA(Installed(entry.first).c_str()) & FILE_ATTRIBUTE_DIRECTORY) << entry.first;
            else
                EXPECT_EQ(ReadFileBytes(Installed(entry.first)), entry.second) << entry.first;
            files += (files.empty() ? "" : "|") + entry.first;
        }
    }
    EXPECT_FALSE(Exists(Installed("backup/dummy.tmp")));
    EXPECT_TRUE(GetFileAttributesA(Installed("backup").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(ReadFileBytes(Installed("readme.txt")), ReadFileBytes(At("readme.txt")));
    EXPECT_EQ(ReadFileBytes(Installed("setup.exe")), ReadFileBytes(At("setup.exe")));

    // The texts are compared with their letter case: the uninstall command is recorded with
    // "Setup.exe", while the start menu shortcut below points to "setup.exe".
    const std::map<std::string, std::string> record = {
        {"DisplayName", kGroupName},
        {"DisplayVersion", "1.2"},
        {"Version", "1.2"},
        {"AppName", "Quillfern"},
        {"DisplayIcon", Target + "\\quillfern.exe"},
        {"UninstallString", "\"" + Target + "\\Setup.exe\" -remove \"" + kIniKey + "\""},
        {"UninstallPath", Target},
        {"UninstallFiles", files},
        {"UninstallRootClasses", std::string(kExtension) + "|" + kFileClass},
        {"UninstallProtect", "quillfern.ini|notes/*.qfn"},
        {"UninstallFirewall", "quillfern.exe"},
        {"UninstallStartmenu", Group},
        {"UninstallStartmenuFiles",
         std::string(kMainShortcut) + "|Quillfern Manual|Quillfern Web Site|Uninstall Quillfern"},
        {"UninstallDesktopFiles", kMainShortcut},
    };
    for (const auto& value : record) EXPECT_EQ(RecordValue(value.first), value.second) << value.first;

    const std::string program = Target + "\\quillfern.exe";
    // The names come from the record itself, so this checks both that each recorded shortcut
    // exists and where it leads.
    EXPECT_EQ(DescribeShortcuts(Group, RecordValue("UninstallStartmenuFiles")),
              (std::vector<std::string>{
                  std::string(kMainShortcut) + ".LNK -> " + program + "  (icon " + program + ",0)",
                  "Quillfern Manual.LNK -> " + Target + "\\manual.txt",
                  "Quillfern Web Site.URL -> https://www.quendal.example/quillfern/",
                  "Uninstall Quillfern.LNK -> " + Target + "\\setup.exe -remove " + kIniKey + "  (icon " + Target +
                      "\\setup.exe,1)",
              }));
    EXPECT_EQ(DescribeShortcuts(ShellFolder(CSIDL_DESKTOPDIRECTORY), kMainShortcut),
              std::vector<std::string>{std::string(kMainShortcut) + ".LNK -> " + program});

    EXPECT_EQ(ClassesValue(kExtension), kFileClass);
    EXPECT_EQ(ClassesValue(std::string(kFileClass) + "\\DefaultIcon"), program);
    EXPECT_EQ(ClassesValue(std::string(kFileClass) + "\\Shell\\open\\command"), "\"" + program + "\" \"%1\"");
    EXPECT_EQ(ClassesValue(std::string(kFileClass) + "\\Shell\\edit\\command"), "notepad %1");
}

TEST_F(SampleProduct, SameVersionAgainKeepsTheFolderAndAsksBeforeReplacing) {
    ASSERT_NO_FATAL_FAILURE(Install());
    // Kept from the first installation, to show at the end that the second one did not change the
    // recorded list.
    const std::string shortcuts = RecordValue("UninstallStartmenuFiles");
    // Three changed files for three rules: the dictionary is asked about, the settings file is
    // protected, and the manual is neither, so it should be restored.
    WriteFileBytes(Installed("spelling.dic"), "my own words\r\n");
    WriteFileBytes(Installed("quillfern.ini"), "[View]\r\nSize=14\r\n");
    WriteFileBytes(Installed("manual.txt"), "damaged");

    ASSERT_NO_FATAL_FAILURE(Install(IDNO));

    // The same version is installed: no licence, the folder stays, no new program group.
    EXPECT_EQ(PagesMet(),
              (std::vector<PAGEKIND>{PAGE_TYPE, PAGE_DIR, PAGE_COPY, PAGE_GROUP, PAGE_ADVERTISE, PAGE_FINISH}));
    const PAGESEEN& type = Seen[PAGE_TYPE];
    EXPECT_EQ(type.Radios[1], BST_CHECKED);
    EXPECT_TRUE(type.RadioEnabled[1]);
    EXPECT_FALSE(type.RadioEnabled[2]);
    EXPECT_FALSE(Seen[PAGE_DIR].DirEditable);
    EXPECT_EQ(Seen[PAGE_DIR].DirText, Target);
    EXPECT_EQ(Seen[PAGE_GROUP].Radios[2], BST_CHECKED);
    EXPECT_EQ(Seen[PAGE_GROUP].DesktopIcon, BST_UNCHECKED);

    // The question names the dictionary by its description; the person keeps their own.
    ASSERT_EQ(BoxesMet(), (std::vector<std::string>{"Replace Existing File?: No", "Quendal Setup Quillfern: OK"}));
    // The walk meets the type, folder and copy pages as steps 0 to 2, so the question raised
    // during copying is step 3. The comparison of the boxes above has to pass before this index is
    // used.
    EXPECT_NE(Steps[3].Text.find("your personal spelling dictionary"), std::string::npos) << Steps[3].Text;
    EXPECT_EQ(ReadFileBytes(Installed("spelling.dic")), "my own words\r\n");
    EXPECT_EQ(ReadFileBytes(Installed("quillfern.ini")), "[View]\r\nSize=14\r\n");
    // Files that are neither protected nor asked about are repaired.
    EXPECT_EQ(ReadFileBytes(Installed("manual.txt")), EntryBytes(At("setup.fil"), "manual.txt"));
    EXPECT_EQ(RecordValue("UninstallStartmenuFiles"), shortcuts);
    EXPECT_TRUE(Exists(Group + "\\" + kMainShortcut + ".LNK"));
}

TEST_F(SampleProduct, UpdateOfAnOlderVersionKeepsProtectedFiles) {
    ASSERT_NO_FATAL_FAILURE(Install());
    HKEY record;
    // A failed open must stop the test, because the handle would be unset in the calls that
    // follow.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + kIniKey).c_str(), 0, KEY_SET_VALUE,
                            &record),
              ERROR_SUCCESS);
    // Setting the recorded version back makes Setup see an older installation. The size of 4 bytes
    // is the three characters of "1.0" and the closing zero.
    RegSetValueExA(record, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.0"), 4);
    RegCloseKey(record);
    const std::string settings = "[View]\r\nFont=Courier New\r\nSize=12\r\n";
    const std::string welcome = "I rewrote the welcome note.\r\n";
    WriteFileBytes(Installed("quillfern.ini"), settings);
    WriteFileBytes(Installed("notes/welcome.qfn"), welcome);
    WriteFileBytes(Installed("notes/mine.qfn"), "a note of my own");
    WriteFileBytes(Installed("spelling.dic"), "old words\r\n");
    // The shortcut is removed so that its presence at the end proves that the update made it
    // again.
    DeleteFileA(DesktopLink.c_str());

    ASSERT_NO_FATAL_FAILURE(Install(IDYES));

    // An older version is installed: the update is preselected, the licence is shown again,
    // the folder stays, and the shortcuts are made anew.
    EXPECT_EQ(PagesMet(), (std::vector<PAGEKIND>{PAGE_TYPE, PAGE_LICENSE, PAGE_DIR, PAGE_COPY, PAGE_GROUP,
                                                 PAGE_ADVERTISE, PAGE_FINISH}));
    const PAGESEEN& type = Seen[PAGE_TYPE];
    EXPECT_EQ(type.Radios[2], BST_CHECKED);
    EXPECT_FALSE(type.RadioEnabled[1]);
    EXPECT_TRUE(type.RadioEnabled[2]);
    EXPECT_FALSE(Seen[PAGE_DIR].DirEditable);
    EXPECT_EQ(Seen[PAGE_GROUP].Radios[0], BST_CHECKED);
    EXPECT_EQ(Seen[PAGE_GROUP].DesktopIcon, BST_CHECKED);
    EXPECT_EQ(BoxesMet(), (std::vector<std::string>{"Replace Existing File?: Yes", "Quendal Setup Quillfern: OK"}));

    EXPECT_EQ(ReadFileBytes(Installed("quillfern.ini")), settings);
    EXPECT_EQ(ReadFileBytes(Installed("notes/welcome.qfn")), welcome);
    EXPECT_EQ(ReadFileBytes(Installed("notes/mine.qfn")), "a note of my own");
    // The same question was answered with Yes this time, so the archive's dictionary replaces the
    // user's words.
    EXPECT_EQ(ReadFileBytes(Installed("spelling.dic")), EntryBytes(At("setup.fil"), "spelling.dic"));
    EXPECT_EQ(RecordValue("DisplayVersion"), "1.2");
    EXPECT_TRUE(Exists(DesktopLink));
}

TEST_F(SampleProduct, RemovalByTheRecordedCommandKeepsOnlyTheUsersSettings) {
    ASSERT_NO_FATAL_FAILURE(Install());
    // The list must be read now, because the removal deletes the record that holds it.
    const std::string files = RecordValue("UninstallFiles");
    WriteFileBytes(Installed("quillfern.ini"), "[View]\r\nSize=9\r\n");
    WriteFileBytes(Installed("notes/mine.qfn"), "a note of my own");

    std::vector<WALKSTEP> steps;
    std::string copy, failure;
    ASSERT_TRUE(WalkRemoval(kIniKey, WALKOPTIONS(), false, &steps, &copy, &failure)) << failure << "\n"
                                                                                       << Report(steps);
    // The program in the product folder asks and hands over to its copy in the temporary
    // folder, whose wizard the person walks with the data kept.
    ASSERT_EQ(steps.size(), 4u) << Report(steps);
    EXPECT_TRUE(steps[0].IsBox);
    EXPECT_EQ(steps[0].Action, "Yes");
    EXPECT_EQ(steps[1].Kind, PAGE_FEEDBACK);
    EXPECT_EQ(steps[2].Kind, PAGE_REMOVAL_OPTIONS);
    EXPECT_EQ(steps[3].Kind, PAGE_REMOVING);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its path with a backslash, so this compares whole folder names; case is
    // ignored, as Windows does for paths.
    EXPECT_EQ(_strnicmp(copy.c_str(), temp, strlen(temp)), 0) << copy;

    // Every recorded file goes except the settings file, which the record protects by its
    // name. The installed notes are not checked: the removal keeps files by plain names only,
    // so the notes' pattern does not keep them, and that rule may yet change. The folders, the
    // loose read-me, the user's settings and the user's own notes stay.
    size_t start = 0;
    // The last name has no "|" after it, so its end is the text's length. For "a|b", start goes 0,
    // 2, 4, and 4 exceeds the length 3, which ends the loop.
    while (start <= files.size()) {
        size_t end = files.find('|', start);
        if (end == std::string::npos) end = files.size();
        std::string name = files.substr(start, end - start);
        start = end + 1;
        // A name that ends in a slash is a folder entry, and folders are expected to stay.
        if (name == "quillfern.ini" || name.rfind("notes/", 0) == 0 || (!name.empty() && name.back() == '/')) continue;
        EXPECT_FALSE(Exists(Installed(name))) << name;
    }
    EXPECT_EQ(ReadFileBytes(Installed("quillfern.ini")), "[View]\r\nSize=9\r\n");
    EXPECT_EQ(ReadFileBytes(Installed("notes/mine.qfn")), "a note of my own");
    EXPECT_TRUE(Exists(Installed("readme.txt")));
    EXPECT_TRUE(Exists(Installed("notes")));
    EXPECT_TRUE(Exists(Installed("backup")));

    // UninstallPath was written by the installation, so its absence stands for the deleted record.
    EXPECT_EQ(RecordValue("UninstallPath"), "<missing>");
    EXPECT_FALSE(Exists(Group));
    EXPECT_FALSE(Exists(DesktopLink));
    EXPECT_EQ(ClassesValue(kExtension), "<missing>");
    EXPECT_EQ(ClassesValue(kFileClass), "<missing>");
}

}  // namespace
