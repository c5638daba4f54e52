// The removal through setup.exe itself, driven as a user would: the question, the private copy
// in TEMP that carries on, the three pages, the feedback mail, and what is left afterwards.
// Each test prepares an installed product directly in the program's folder.

// Winsock must come before anything that includes windows.h.
#include "smtpserver.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "moduletexts.h"
#include "remove_support.h"
#include "resources/textids.h"
#include "setup/installreport.h"
#include "setup_fixture.h"

using namespace setuptest;
using namespace removetest;

namespace {

// These go into the product's record in SetUp and are copied afresh for each language in the
// page-text test. The number of language modules matters too: with a single one left, the removal
// does not move to a private copy.
const char* const kProgramFiles[] = {"setup.exe", "setupenglish.dll", "setupgerman.dll", "setupfrench.dll",
                                     "setuphungarian.dll"};

std::vector<std::string> Lines(const std::string& text)
{
    // A final line without a line feed is kept, and a line feed at the very end adds no empty
    // line: "a\n\nb\n" gives "a", "" and "b". Carriage returns are not stripped.
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// Replaces the text of an edit as typing would: everything selected, then one character
// after the other ("\b" alone deletes the selection).
bool Type(HWND dialog, int id, const std::string& text)
{
    // Each message is sent with a timeout, so a dialog that hangs makes the helper return false
    // instead of blocking the whole test run.
    HWND edit = uidriver::Item(dialog, id);
    DWORD_PTR result = 0;
    if (!edit ||
        !SendMessageTimeoutA(edit, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, uidriver::kSendTimeout, &result))
        return false;
    // The cast to unsigned char keeps letters above 127 from being sign-extended into a huge
    // WPARAM. A "\r" in the text acts as the Enter key and starts a new line in a multi-line edit.
    for (char c : text)
        if (!SendMessageTimeoutA(edit, WM_CHAR, (WPARAM)(unsigned char)c, 1, SMTO_ABORTIFHUNG,
                                 uidriver::kSendTimeout, &result))
            return false;
    return true;
}

bool StartsWithNoCase(const std::string& text, const std::string& start)
{
    // Letter case is ignored because Windows paths do not depend on it. The comparison knows
    // nothing of folder borders, which is what lets the open prefix "...\QuendalRemove-" match a
    // folder whose name goes on behind it.
    return text.size() >= start.size() && _strnicmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// A process that another process started: found by the folder its program lies in.
class FOUNDPROCESS {
public:
    FOUNDPROCESS() = default;
    ~FOUNDPROCESS()
    {
        // A test that leaves early at a failed ASSERT still gets rid of the process here. A zero
        // wait tells a running process from one that has already ended, and the latter is just
        // closed.
        if (Handle) {
            if (WaitForSingleObject(Handle, 0) == WAIT_TIMEOUT) TerminateProcess(Handle, 1);
            CloseHandle(Handle);
        }
    }
    // The object owns its handle; a copy would close the same handle a second time.
    FOUNDPROCESS(const FOUNDPROCESS&) = delete;
    FOUNDPROCESS& operator=(const FOUNDPROCESS&) = delete;

    // Ends the process as a crash or a power cut would; true when it has ended.
    bool Kill()
    {
        // TerminateProcess returns before the process is really gone, so the end is waited for.
        // The handle stays open and is closed by the destructor.
        return Handle && TerminateProcess(Handle, 1) && WaitForSingleObject(Handle, kExitWait) == WAIT_OBJECT_0;
    }

    // Waits for a process whose program lies below folder; the folder it was found in.
    std::string Find(const std::string& folder, DWORD timeoutms)
    {
        // The search is repeated until Look succeeds or the time is up. What comes back is the
        // program's full path, empty when nothing was found; callers that need the folder cut off
        // the file name. Once a process is held, another call keeps it and does not search again.
        uidriver::WaitFor([&] { return Look(folder); }, timeoutms);
        return Path;
    }
    HWND WaitWizard(DWORD timeoutms) const
    {
        // This and the two searches below go by Id alone, so they also work on an object whose Id
        // was set by hand and which holds no handle.
        HWND found = nullptr;
        uidriver::WaitFor(
            [&] {
                for (HWND w : uidriver::ProcessWindows(Id))
                    if (uidriver::IsWizard(w)) return (found = w) != nullptr;
                return false;
            },
            timeoutms);
        return found;
    }
    HWND WaitWindow(const std::string& title, DWORD timeoutms) const
    {
        HWND found = nullptr;
        uidriver::WaitFor(
            [&] {
                // The title must match as a whole. The wizard is left out, so a window opened from
                // it cannot be confused with it.
                for (HWND w : uidriver::ProcessWindows(Id))
                    if (!uidriver::IsWizard(w) && uidriver::GetText(w) == title)
                        return (found = w) != nullptr;
                return false;
            },
            timeoutms);
        return found;
    }
    HWND WaitMessageBox(const std::string& part, DWORD timeoutms) const
    {
        HWND found = nullptr;
        uidriver::WaitFor(
            [&] {
                // A part of the text is enough, which lets callers search for a folder or product
                // name without knowing the rest of the wording.
                for (HWND w : uidriver::ProcessWindows(Id))
                    if (uidriver::IsMessageBox(w) &&
                        uidriver::MessageBoxText(w).find(part) != std::string::npos)
                        return (found = w) != nullptr;
                return false;
            },
            timeoutms);
        return found;
    }
    bool WaitExit(DWORD timeoutms, DWORD* code)
    {
        // On a timeout, or without a handle, the code is left untouched. Callers therefore preset
        // it to a value that the program is not expected to return.
        if (!Handle || WaitForSingleObject(Handle, timeoutms) != WAIT_OBJECT_0) return false;
        return GetExitCodeProcess(Handle, code) != FALSE;
    }

    // Id and Path are set together with Handle by Look. Setting Id alone gives a view of a process
    // that somebody else owns: the windows can be found, but the destructor neither ends nor
    // closes anything.
    DWORD Id = 0;
    std::string Path;

private:
    bool Look(const std::string& folder)
    {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return false;
        // The structure's first member is its size; Process32First fails if it is not filled in.
        PROCESSENTRY32 entry = {sizeof entry};
        // The loop also stops when Handle is set, so an object that already holds a process keeps
        // it and Look returns true.
        for (BOOL more = Process32First(snapshot, &entry); more && !Handle;
             more = Process32Next(snapshot, &entry)) {
            // The rights are the ones used later: asking for the image path and exit code,
            // waiting, and ending. Processes that refuse them are passed over.
            HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                                         FALSE, entry.th32ProcessID);
            if (!process) continue;
            char image[MAX_PATH * 2];
            DWORD size = sizeof image;
            if (QueryFullProcessImageNameA(process, 0, image, &size) && StartsWithNoCase(image, folder)) {
                // The open handle moves into the object, and the break skips the CloseHandle that
                // the other processes get. While it is held, Windows does not give the process id
                // to another process, so Id stays valid for the window searches.
                Handle = process;
                Id = entry.th32ProcessID;
                Path = image;
                break;
            }
            CloseHandle(process);
        }
        CloseHandle(snapshot);
        return Handle != NULL;
    }

    HANDLE Handle = NULL;
};

// The common ground of the removal tests. SetUp prepares a product with a key of its own,
// StartAndHandOver starts the removal and finds the copy that carries on, and WalkRemoval clicks
// through its pages and checks the exit codes. StartAndHandOver must come before the WalkRemoval
// that takes a copy, because that one also finishes First.
class RemoveSetup : public SetupRun {
protected:
    void SetUp() override
    {
        SetupRun::SetUp();
        // A user starts the removal from the control panel, without a console; under Wine
        // setup.exe and the service program would otherwise share this test's.
        FreeConsole();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id make the key unique, so tests running side by side do not meet
        // in the registry, the shell folders or the firewall entries. In the test
        // NothingRecordedMeansFilesMissing with process id 4711 the key is
        // "QRENothingRecordedMeansFilesMissing4711".
        Key = std::string(KeyPrefix()) + info->name() + std::to_string(GetCurrentProcessId());
        AppName = "Vex " + Key;
        // A temporary folder of the test's own makes it possible to check that the removal left
        // nothing behind in it.
        Temp = Other() + "\\temp";
        Records = Other() + "\\records";
        ASSERT_TRUE(MakeDirs(Temp));
        ASSERT_TRUE(MakeDirs(Records));
        Product = new INSTALLEDPRODUCT(Key, Dir, AppName);
        for (const char* name : kProgramFiles) Product->ListFile(name);
    }
    void TearDown() override
    {
        // If SetUp stopped before the product was created, the pointer is still null and the
        // delete does nothing.
        delete Product;
        // Links are removed as links before the fixture's own clean-up walks the folders.
        removetest::RemoveTree(Other());
        removetest::RemoveTree(Dir);
        SetupRun::TearDown();
    }
    // A derived suite changes the key through this. It is called from SetUp and not from a
    // constructor, so the override is already in effect.
    virtual const char* KeyPrefix() const { return "QRE"; }

    // The usual installed state: program files, a service, protected files, group, desktop,
    // file type, autostart value, settings keys and a firewall exception.
    void InstallUsual(FIREWALLSTANDIN& firewall)
    {
        ASSERT_TRUE(CopyFileA((uidriver::StandinsFolder() + "\\service.exe").c_str(),
                              At("service.exe").c_str(), FALSE));
        // The service program is copied by hand instead of through AddFile, so it has to be listed
        // separately; the same holds for the hook module below.
        Product->ListFile("service.exe");
        PlaceHook("SETUPHOOK.dll");
        Product->ListFile("SETUPHOOK.dll");
        Product->AddFile("vex.exe");
        Product->AddFile("sub/data.txt");
        Product->AddFile("vex.ini", "[settings]");
        Product->AddFile("sub/vex.ini", "[settings]");
        // The user's own file, set apart from the product's files by the last argument. It must
        // survive a removal that keeps the data and go with one that removes everything.
        Product->AddFile("letter.txt", "user's own", false);
        // The protected name has no folder, yet it is expected to hold for vex.ini both at the top
        // and in sub.
        Product->WriteRecord({{"UninstallProtect", "vex.ini"}, {"UninstallFirewall", "vex.exe"}});
        Product->MakeGroup({"Vex", "Manual", "Web site"});
        Product->MakeDesktop({AppName});
        Product->MakeFileType();
        Product->MakeAutostart();
        Product->MakeSettings("Quendal");
        firewall.Add(At("vex.exe"), "Vex");
        ASSERT_EQ(firewall.Entry(At("vex.exe")), "1;Vex");
    }

    std::vector<std::string> Environment() const
    {
        // Both variables are set because GetTempPath looks at TMP before TEMP. The last one names
        // the folder where the service, hook and device manager records are read from afterwards.
        return {"TEMP=" + Temp, "TMP=" + Temp, "QUENDAL_STANDIN_DIR=" + Records};
    }

    // Starts the removal as Windows does, says Yes to the question and finds the copy that
    // carries on from its private folder in TEMP; the first program waits for the copy.
    void StartAndHandOver(FOUNDPROCESS& copy)
    {
        // Replacing First drops the program of an earlier removal, so a test can hand over twice.
        First.reset(new uidriver::UIPROCESS);
        Start(*First, "-remove \"" + Key + "\"", "", Environment());
        std::string title;
        std::string question = Answer(*First, AppName, IDYES, &title);
        EXPECT_NE(question.find("Do you want to remove " + AppName), std::string::npos) << question;
        EXPECT_EQ(title, ModuleText("english", 2901).replace(0, 7, AppName));
        // Just the beginning of the private folder's name is known, so the copy is searched by
        // that prefix and the real folder is taken from the path found.
        std::string found = copy.Find(Temp + "\\QuendalRemove-", uidriver::kWait);
        // A failed ASSERT leaves this helper but not the test that called it; WalkRemoval checks
        // the wizard again for itself.
        ASSERT_FALSE(found.empty()) << "no copy started from " << Temp;
        PrivateFolder = found.substr(0, found.find_last_of('\\'));
    }

    // Walks the three pages with option 0 or 1 and closes the wizard with Finish.
    // donetitle is the last page's title: 2938 when everything was removed.
    void WalkRemoval(HWND wizard, int option, const std::function<HWND(const std::string&)>& findbox,
                     int donetitle = 2938)
    {
        // findbox says where to look for the confirmation, because the wizard may belong to the
        // copy or, when the product is removed in place, to the first program. It is called only
        // when option is not 0.
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText(Language, 2932), uidriver::kWait))
            << uidriver::WizardTitle(wizard);
        // Button 110 sends the feedback and stays disabled as long as its edit is empty.
        EXPECT_FALSE(uidriver::IsItemEnabled(uidriver::CurrentPage(wizard), 110));
        ASSERT_TRUE(uidriver::Click(wizard, 149));
        ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText(Language, 2934), uidriver::kWait))
            << uidriver::WizardTitle(wizard);
        HWND page = uidriver::CurrentPage(wizard);
        EXPECT_EQ(uidriver::CheckState(page, 401), BST_CHECKED);
        ASSERT_TRUE(uidriver::SelectRadio(page, option ? 402 : 401));
        ASSERT_TRUE(uidriver::Click(wizard, 149));
        // Removing everything needs a second consent, and the box must name both the product's
        // folder and the product. Keeping the data goes on without a question.
        if (option) {
            HWND box = findbox(Dir);
            ASSERT_NE(box, nullptr) << "no question before removing everything";
            EXPECT_NE(uidriver::MessageBoxText(box).find(AppName), std::string::npos);
            ASSERT_TRUE(uidriver::AnswerMessageBox(box, IDYES));
        }
        // The removal itself runs before this title shows, hence the longer limit of 30 seconds.
        ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText(Language, donetitle), 30000))
            << uidriver::WizardTitle(wizard);
        // The title can show before the work is wrapped up; the button being enabled is the sign
        // that the wizard may be closed.
        ASSERT_TRUE(
            uidriver::WaitFor([&] { return uidriver::IsItemEnabled(wizard, IDCANCEL); }, uidriver::kWait));
        EXPECT_EQ(uidriver::ItemText(wizard, IDCANCEL), ModuleText(Language, 3000));
        EXPECT_FALSE(uidriver::IsItemVisible(wizard, 149));
        // A refused removal ends on the same page with another title and the reason in control
        // 202. The checks below are about a completed removal, so the helper leaves here.
        if (donetitle != 2938) {
            // What was refused and why, in place of the status.
            page = uidriver::CurrentPage(wizard);
            EXPECT_TRUE(uidriver::IsItemVisible(page, 202));
            EXPECT_NE(uidriver::ItemText(page, 202).find("Nothing was removed"), std::string::npos)
                << uidriver::ItemText(page, 202);
            ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
            return;
        }
        // The last page says in the past tense what was removed.
        std::string subtitle = ModuleText(Language, 3412);
        // The 8 is the length of "$PROGRAM". Text 3412 must contain that placeholder, as replace
        // throws when the position is not found.
        EXPECT_EQ(uidriver::WizardSubtitle(wizard), subtitle.replace(subtitle.find("$PROGRAM"), 8, AppName));
        page = uidriver::CurrentPage(wizard);
        EXPECT_TRUE(uidriver::IsItemVisible(page, 202));
        EXPECT_FALSE(uidriver::IsItemVisible(page, 201));
        EXPECT_EQ(uidriver::ItemText(page, 202), ModuleText(Language, option ? 2939 : 3413));
        ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    }

    // Both the copy and the first program, which waits for it, end with exitcode.
    void WalkRemoval(FOUNDPROCESS& copy, int option, int donetitle = 2938, int exitcode = 0)
    {
        WalkRemoval(
            copy.WaitWizard(uidriver::kWait), option,
            [&](const std::string& part) { return copy.WaitMessageBox(part, uidriver::kWait); }, donetitle);
        // 99 is neither of the codes expected here, so a copy that does not end in time cannot
        // pass as 0.
        DWORD code = 99;
        EXPECT_TRUE(copy.WaitExit(kExitWait, &code));
        EXPECT_EQ(code, (DWORD)exitcode);
        // The first program is finished after the copy it waits for, and must hand on the same
        // exit code.
        EXPECT_EQ(Finish(*First), exitcode);
    }

    std::unique_ptr<uidriver::UIPROCESS> First;
    // PrivateFolder belongs to the latest hand-over and is overwritten by the next one; a test
    // that needs the earlier folder must save it.
    std::string Key, AppName, Temp, Records, PrivateFolder;
    std::string Language = "english";   // of the texts WalkRemoval expects
    // Created in SetUp and deleted in TearDown; the tests use it but do not own it.
    INSTALLEDPRODUCT* Product = nullptr;
};

TEST_F(RemoveSetup, KeepingTheDataRemovesWhatTheInstallationMade)
{
    FIREWALLSTANDIN firewall;
    ASSERT_TRUE(firewall.Ready);
    InstallUsual(firewall);

    FOUNDPROCESS copy;
    StartAndHandOver(copy);
    // The copy takes the program, its language modules and the hook with it, but none of the
    // product's other files such as vex.exe or service.exe.
    std::vector<std::string> copied = ListNames(PrivateFolder);
    EXPECT_EQ(copied, (std::vector<std::string>{"SETUPHOOK.dll", "setup.exe", "setupenglish.dll",
                                                "setupfrench.dll", "setupgerman.dll", "setuphungarian.dll"}));
    WalkRemoval(copy, 0);

    for (const char* name :
         {"setup.exe", "setupenglish.dll", "SETUPHOOK.dll", "service.exe", "vex.exe", "sub\\data.txt"})
        EXPECT_FALSE(Exists(At(name))) << name;
    EXPECT_EQ(ReadFileText(At("vex.ini")), "[settings]");
    EXPECT_EQ(ReadFileText(At("sub\\vex.ini")), "[settings]");
    EXPECT_EQ(ReadFileText(At("letter.txt")), "user's own");
    // The folder stays because the protected vex.ini is still in it.
    EXPECT_TRUE(IsDirectory(At("sub")));
    EXPECT_FALSE(Exists(Product->GroupDir));
    EXPECT_FALSE(Exists(Product->DesktopLinks[0]));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, Product->Extension));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, Product->ClassName));
    EXPECT_EQ(firewall.Entry(At("vex.exe")), "<missing>");
    EXPECT_FALSE(Product->RecordExists());
    EXPECT_FALSE(Product->AutostartExists());
    EXPECT_TRUE(Product->SettingsExist(HKEY_CURRENT_USER, "Quendal"));
    EXPECT_TRUE(Product->SettingsExist(HKEY_LOCAL_MACHINE, "Quendal"));

    // The service program must be called twice, first to stop the service and then to uninstall
    // it, both times from the product's folder. That also shows it was run before it was deleted
    // itself.
    const std::string rest = "\tcwd=" + Dir + "\ttitle=Quendal Service-Control\texit=0";
    EXPECT_EQ(Lines(ReadText(Records + "\\service-record.txt")),
              (std::vector<std::string>{"args=/STOP" + rest, "args=/UNINSTALL" + rest}));

    // The copy's hook events of the removal, in order, with the wizard and progress bar.
    std::vector<std::string> events;
    for (const std::string& line : Lines(ReadText(Records + "\\hook-record.txt"))) {
        // Events 5 and 6 are left out of the comparison. Of the rest, the lines of the two hook
        // functions are kept and cut before the result, so the list below checks order and
        // arguments alone.
        if (line.find("event=5\t") != std::string::npos || line.find("event=6\t") != std::string::npos)
            continue;
        if (line.rfind("SetupHook\t", 0) == 0 || line.rfind("NewSetupHook\t", 0) == 0)
            events.push_back(line.substr(0, line.find("\tresult=")));
    }
    // This has to be an ASSERT: the lines below index the list up to 6.
    ASSERT_EQ(events.size(), 7u) << ReadText(Records + "\\hook-record.txt");
    EXPECT_NE(events[0].find("NewSetupHook\tevent=3\tvalue=0\ttext1=0x"), std::string::npos) << events[0];
    EXPECT_NE(events[0].find("\tdata=\"" + Key + "\""), std::string::npos) << events[0];
    EXPECT_NE(events[1].find("NewSetupHook\tevent=11\tvalue=0\ttext1=0x"), std::string::npos) << events[1];
    EXPECT_NE(events[1].find("\ttext2=0x"), std::string::npos) << events[1];
    EXPECT_NE(events[1].find("\tdata=0"), std::string::npos) << events[1];
    // The old and the new hook function are called in turn with differing arguments: event 3 gives
    // the new one the product's key and the old one its folder.
    EXPECT_EQ(events[2], "SetupHook\tevent=3\ttext=\"" + Dir + "\"");
    EXPECT_NE(events[3].find("NewSetupHook\tevent=14\tvalue=0\ttext1=0x"), std::string::npos) << events[3];
    EXPECT_NE(events[3].find("\tdata=\"" + Dir + "\""), std::string::npos) << events[3];
    EXPECT_EQ(events[4], "SetupHook\tevent=4\ttext=null");
    EXPECT_NE(events[5].find("NewSetupHook\tevent=12\tvalue=0\ttext1=0x"), std::string::npos) << events[5];
    EXPECT_NE(events[6].find("NewSetupHook\tevent=4\tvalue=0\ttext1=null"), std::string::npos) << events[6];

    // The private copy goes at the next start of the system.
    std::vector<std::string> pending = PendingDeletions();
    int scheduled = 0;
    for (const std::string& item : pending)
        if (StartsWithNoCase(item, PrivateFolder)) scheduled++;
    // Six copied files and the folder itself make 7. Windows removes a folder at restart only when
    // it is empty, so the files have to be scheduled too.
    EXPECT_EQ(scheduled, 7);
    EXPECT_TRUE(IsDirectory(PrivateFolder));
    // The folder is still there before this call and must be gone after it.
    ASSERT_TRUE(Restart());
    EXPECT_FALSE(Exists(PrivateFolder));
    EXPECT_TRUE(ListNames(Temp).empty());

    // Started again, the removal finds nothing to remove.
    std::string again = Other() + "\\again";
    // The product's own setup.exe has been removed, so the second attempt runs from fresh copies
    // in another folder, with the key as its sole link to the product.
    ASSERT_TRUE(MakeDirs(again));
    for (const char* name : {"setup.exe", "setupenglish.dll"})
        ASSERT_TRUE(CopyFileA((BinFolder() + "\\" + name).c_str(), (again + "\\" + name).c_str(), FALSE));
    uidriver::UIPROCESS second;
    ASSERT_TRUE(second.Start(again + "\\setup.exe", "-remove \"" + Key + "\"", again, Environment()));
    std::string title;
    Answer(second, "Files missing or this software has already been uninstalled!", IDOK, &title);
    EXPECT_EQ(title, "Quendal Uninstall");
    // 1603 is Windows Installer's code for a fatal error, in contrast to 1602 for a user's cancel.
    EXPECT_EQ(Finish(second), 1603);
    EXPECT_FALSE(Product->RecordExists());
}

TEST_F(RemoveSetup, RemovingEverythingTakesTheFolderAndTheOwnDataFolder)
{
    FIREWALLSTANDIN firewall;
    ASSERT_TRUE(firewall.Ready);
    InstallUsual(firewall);
    // This lies in the real application data of the user running the test; the unique key at the
    // end keeps it apart from other folders of the vendor.
    std::string data = ShellFolder(CSIDL_APPDATA) + "\\Quendal\\" + Key;
    Product->MakeDataFolder(data);

    FOUNDPROCESS copy;
    StartAndHandOver(copy);
    WalkRemoval(copy, 1);

    // With everything chosen, the protected vex.ini and the user's letter.txt go as well, or the
    // folder could not disappear.
    EXPECT_FALSE(Exists(Dir));
    EXPECT_FALSE(Exists(data));
    EXPECT_FALSE(Product->SettingsExist(HKEY_CURRENT_USER, "Quendal"));
    EXPECT_FALSE(Product->SettingsExist(HKEY_LOCAL_MACHINE, "Quendal"));
    EXPECT_FALSE(Product->RecordExists());
    EXPECT_FALSE(Exists(Product->GroupDir));
    EXPECT_EQ(firewall.Entry(At("vex.exe")), "<missing>");
}

// A removal that ends half-way (here while it takes the firewall exception away, after the
// files, the group and the file types) leaves what restarts it: the record, the program and
// its mark. The next removal finishes the work and clears the killed copy's folder.
TEST_F(RemoveSetup, RemovalKilledHalfWayIsFinishedByTheNextOne)
{
    FIREWALLSTANDIN firewall;
    ASSERT_TRUE(firewall.Ready);
    InstallUsual(firewall);
    const std::string hold = "Software\\QuendalTests\\Firewall\\Hold";
    // A mark left by an earlier run would end the wait for "Holding" below at once and kill the
    // copy too soon, so the key is cleared first.
    RegDeleteTreeAll(HKEY_CURRENT_USER, hold);
    DWORD one = 1;
    // This value makes the removal of the firewall entry stop and report itself under "Holding".
    // It fixes the moment of the kill, which would otherwise depend on timing.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, hold.c_str(), "Remove", REG_DWORD, &one, sizeof one), ERROR_SUCCESS);

    std::string killedfolder;
    {
        FOUNDPROCESS copy;
        StartAndHandOver(copy);
        // The second hand-over overwrites PrivateFolder, and the killed copy's folder is still
        // needed at the end.
        killedfolder = PrivateFolder;
        HWND wizard = copy.WaitWizard(uidriver::kWait);
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", 2932), uidriver::kWait));
        ASSERT_TRUE(uidriver::Click(wizard, 149));
        ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", 2934), uidriver::kWait));
        // Everything is chosen here as well, so the next removal continues the same work. The walk
        // is spelled out because WalkRemoval would wait for the last page, which this copy does
        // not reach.
        ASSERT_TRUE(uidriver::SelectRadio(uidriver::CurrentPage(wizard), 402));
        ASSERT_TRUE(uidriver::Click(wizard, 149));
        HWND box = copy.WaitMessageBox(Dir, uidriver::kWait);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(uidriver::AnswerMessageBox(box, IDYES));
        ASSERT_TRUE(uidriver::WaitFor([&] { return RegText(HKEY_CURRENT_USER, hold, "Holding") != "<missing>"; },
                                      kExitWait));
        ASSERT_TRUE(copy.Kill());
    }
    // The hold must be lifted, or the next removal would stop at the same place.
    RegDeleteTreeAll(HKEY_CURRENT_USER, hold);
    // Files and group are gone while the record, setup.exe and the report remain. With those the
    // removal can be started again from the product's own folder.
    EXPECT_FALSE(Exists(At("vex.exe")));
    EXPECT_FALSE(Exists(Product->GroupDir));
    EXPECT_TRUE(Product->RecordExists());
    EXPECT_TRUE(Exists(At("setup.exe")));
    EXPECT_TRUE(Exists(At(INSTALLREPORT_NAME)));
    EXPECT_TRUE(IsDirectory(killedfolder));

    FOUNDPROCESS again;
    StartAndHandOver(again);
    // The second copy must not reuse the folder of the killed one, which still exists at this
    // point.
    EXPECT_NE(PrivateFolder, killedfolder);
    WalkRemoval(again, 1);
    EXPECT_FALSE(Exists(Dir));
    EXPECT_FALSE(Product->RecordExists());
    EXPECT_EQ(firewall.Entry(At("vex.exe")), "<missing>");
    EXPECT_FALSE(Exists(killedfolder));
}

// The copy takes its language and hook modules from its own folder, whatever folder its
// command line names as its own.
TEST_F(RemoveSetup, CopyLoadsItsModulesFromItsOwnFolder)
{
    Product->AddFile("vex.exe");
    Product->WriteRecord();
    PlaceHook("SETUPHOOK.dll");
    const std::string copy = Other() + "\\copy";
    ASSERT_TRUE(MakeDirs(copy));
    for (const char* name : {"setup.exe", "setupenglish.dll", "SETUPHOOK.dll"})
        ASSERT_TRUE(CopyFileA(At(name).c_str(), (copy + "\\" + name).c_str(), FALSE)) << name;
    const std::string log = copy + "\\copy.log";
    // The first word names setup.exe in the product's folder, while CreateProcessA below is given
    // the one in the copy's folder. A program that trusted its command line would load its modules
    // from the wrong place.
    std::string line = "\"" + At("setup.exe") + "\" -remove \"" + Key + "\" -final \"/LOGITHARD:" + log + "\"";
    // CreateProcessA takes a writable buffer, so the text is copied into a vector and closed with
    // a zero.
    std::vector<char> commandline(line.begin(), line.end());
    commandline.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA((copy + "\\setup.exe").c_str(), commandline.data(), NULL, NULL, FALSE, 0, NULL,
                               Other().c_str(), &startup, &process));
    HWND wizard = nullptr;
    uidriver::WaitFor(
        [&] {
            for (HWND w : uidriver::ProcessWindows(process.dwProcessId))
                if (uidriver::IsWizard(w)) wizard = w;
            return wizard != nullptr;
        },
        uidriver::kWait);
    // By the time the wizard shows, the modules are loaded and the log has what is needed. The
    // process is ended and waited for before the wizard is asserted, so that a failure leaves no
    // program running.
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kExitWait);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_NE(wizard, nullptr);

    std::string text = ReadText(log);
    EXPECT_NE(text.find("LoadLanguageModule " + copy + "\\setupenglish.dll hmod= "), std::string::npos) << text;
    EXPECT_NE(text.find("hook module " + copy + "\\SETUPHOOK.dll hmod= "), std::string::npos) << text;
    // A handle of zeros in the log would mean a module that failed to load, even if its path is
    // the right one.
    EXPECT_EQ(text.find("hmod= 00000000"), std::string::npos) << text;
    EXPECT_EQ(text.find(Dir + "\\setupenglish.dll"), std::string::npos) << text;
    EXPECT_EQ(text.find(Dir + "\\SETUPHOOK.dll"), std::string::npos) << text;
}

// The beginning of the key decides whose folders and settings are the product's own: with this
// prefix the data and settings of "Orlix" are removed instead of those of "Quendal".
class PostwardenRemoval : public RemoveSetup {
protected:
    const char* KeyPrefix() const override { return "postwarden"; }
};

TEST_F(PostwardenRemoval, DataAndSettingsOfTheOtherVendorGo)
{
    Product->AddFile("vex.exe");
    Product->WriteRecord();
    Product->MakeSettings("Orlix");
    Product->MakeSettings("Quendal");
    std::string data = ShellFolder(CSIDL_APPDATA) + "\\Orlix\\" + Key;
    Product->MakeDataFolder(data);

    FOUNDPROCESS copy;
    StartAndHandOver(copy);
    WalkRemoval(copy, 1);

    EXPECT_FALSE(Exists(Dir));
    EXPECT_FALSE(Exists(data));
    EXPECT_FALSE(Product->SettingsExist(HKEY_CURRENT_USER, "Orlix"));
    EXPECT_FALSE(Product->SettingsExist(HKEY_LOCAL_MACHINE, "Orlix"));
    // Settings of the other vendor exist under the same product key and must survive even a
    // removal of everything.
    EXPECT_TRUE(Product->SettingsExist(HKEY_LOCAL_MACHINE, "Quendal"));
}

TEST_F(RemoveSetup, TamperedRecordDeletesNothingOutsideTheProduct)
{
    std::string victim = Other() + "\\victim.txt";
    std::string group = Other() + "\\Group";
    std::string linked = Other() + "\\linked";
    WriteFileText(victim, "keep me");
    WriteFileText(group + "\\Vex.LNK", "keep me");
    WriteFileText(linked + "\\inner.txt", "keep me");
    // The link lies inside the product's folder but leads out of it, so the path "data\inner.txt"
    // looks harmless as text and still names a foreign file.
    ASSERT_TRUE(MakeLink(At("data"), linked));
    Product->AddFile("vex.exe");
    // With Other() as "C:\t\other" this gives "..\other\victim.txt". Together with the absolute
    // path and the one through the link, the record lists three different ways out of the
    // product's folder.
    std::string relative = "..\\" + Other().substr(Other().find_last_of('\\') + 1) + "\\victim.txt";
    Product->ListFile(relative);
    Product->ListFile(victim);
    Product->ListFile("data\\inner.txt");
    Product->WriteRecord({{"UninstallStartmenu", group},
                          {"UninstallStartmenuFiles", "Vex"},
                          {"UninstallDesktopFiles", "..\\..\\..\\victim"}});

    FOUNDPROCESS copy;
    StartAndHandOver(copy);
    // The group outside the Programs folders makes the whole record suspect: nothing goes,
    // and the removal ends as failed.
    WalkRemoval(copy, 1, IDS_REMOVAL_REFUSED_TITLE, 1603);
    EXPECT_EQ(ReadFileText(victim), "keep me");
    EXPECT_EQ(ReadFileText(group + "\\Vex.LNK"), "keep me");
    EXPECT_EQ(ReadFileText(linked + "\\inner.txt"), "keep me");
    EXPECT_TRUE(Product->RecordExists());
    EXPECT_TRUE(Exists(At("vex.exe")));

    // Without it, the product goes and the rest stays.
    Product->SetRecordValue("UninstallStartmenu", "");
    // Only the foreign group is taken out of the record; the listed paths that lead outside stay
    // in it. This time they have to be passed over one by one while the rest of the product goes.
    FOUNDPROCESS again;
    StartAndHandOver(again);
    WalkRemoval(again, 1);
    // Only the link may be left: Wine cannot remove a link to a folder without its target.
    if (Exists(Dir)) {
        EXPECT_EQ(ListNames(Dir), (std::vector<std::string>{"data"}));
    }
    EXPECT_EQ(ReadFileText(victim), "keep me");
    EXPECT_EQ(ReadFileText(group + "\\Vex.LNK"), "keep me");
    EXPECT_EQ(ReadFileText(linked + "\\inner.txt"), "keep me");
    EXPECT_FALSE(Product->RecordExists());
}

TEST_F(RemoveSetup, FeedbackMailGoesToTheRecordedServer)
{
    SMTPSERVER server;
    ASSERT_TRUE(server.Listening());
    server.Start();
    Product->AddFile("vex.exe");
    // The value holds the receiver and the server, parted by a semicolon. The server's destination
    // goes into the record before the program starts and reads it.
    Product->WriteRecord({{"UninstallEmail", "feedback@quendal.example;" + server.Destination()}});

    uidriver::UIPROCESS process;
    // With "-final" the program shows the wizard itself, without the question and without a
    // private copy, so no hand-over is needed.
    Start(process, "-remove \"" + Key + "\" -final", "", Environment());
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", 2932), uidriver::kWait));
    HWND page = uidriver::CurrentPage(wizard);
    EXPECT_FALSE(uidriver::IsItemEnabled(page, 110));
    // A multi-line edit tells its dialog of typed text only, not of text set from outside.
    ASSERT_TRUE(Type(page, 202, "Too slow on my machine.\rThanks anyway."));
    ASSERT_TRUE(uidriver::WaitFor([&] { return uidriver::IsItemEnabled(page, 110); }, uidriver::kWait));
    // Deleting the text must disable the button again; it follows the edit's present content and
    // not the fact that something was once typed.
    ASSERT_TRUE(Type(page, 202, "\b"));
    ASSERT_TRUE(uidriver::WaitFor([&] { return !uidriver::IsItemEnabled(page, 110); }, uidriver::kWait));
    ASSERT_TRUE(Type(page, 202, "Too slow on my machine.\rThanks anyway."));
    ASSERT_TRUE(uidriver::WaitFor([&] { return uidriver::IsItemEnabled(page, 110); }, uidriver::kWait));
    ASSERT_TRUE(uidriver::Click(page, 110));

    FOUNDPROCESS same;
    // Only the id is borrowed for the window search. The process stays with the other object, and
    // since no handle is held here, the destructor leaves it alone.
    same.Id = process.Id();
    // The window's title is the part of text 2995 in front of the bar.
    HWND mail = same.WaitWindow(ModuleText("english", 2995).substr(0, ModuleText("english", 2995).find('|')),
                                uidriver::kWait);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(uidriver::ItemText(mail, 1001), "feedback@quendal.example");
    EXPECT_EQ(uidriver::ItemText(mail, 1002), "anonymous@quendal.example");
    EXPECT_EQ(uidriver::ItemText(mail, 1003), AppName + " V1.23 uninstall");
    ASSERT_TRUE(uidriver::Click(mail, 1009));
    Answer(process, "Please press OK when an Internet connection is available", IDOK);
    Answer(process, "Your mail has been sent. Thank you!", IDOK);
    // The server's thread must have ended before its commands and data are read below.
    ASSERT_TRUE(server.Join());
    ASSERT_TRUE(uidriver::WaitFor([&] { return uidriver::IsItemEnabled(mail, IDCANCEL); }, uidriver::kWait));
    ASSERT_TRUE(uidriver::Click(mail, IDCANCEL));
    ASSERT_TRUE(uidriver::WaitFor([&] { return !IsWindow(mail); }, uidriver::kWait));

    std::vector<std::string> commands = server.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "MAIL FROM:<anonymous@quendal.example>"),
              commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "RCPT TO:<feedback@quendal.example>"),
              commands.end());
    std::vector<std::string> data = server.Data();
    EXPECT_NE(std::find(data.begin(), data.end(), "Subject: " + AppName + " V1.23 uninstall"), data.end());
    // The "\r" typed between the sentences must arrive as a line break, so each sentence is looked
    // for as a line of its own.
    EXPECT_NE(std::find(data.begin(), data.end(), "Too slow on my machine."), data.end());
    EXPECT_NE(std::find(data.begin(), data.end(), "Thanks anyway."), data.end());

    // Leaving the wizard here removes nothing.
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    // The box asks whether to continue, so No is the answer that leaves; the run ends with 1602
    // and the product untouched.
    Answer(process, "Do you want to continue with the uninstall?", IDNO);
    EXPECT_EQ(Finish(process), 1602);
    EXPECT_TRUE(Product->RecordExists());
    EXPECT_TRUE(Exists(At("vex.exe")));
}

TEST_F(RemoveSetup, SecondRemovalStartedAtOnceSaysSoAndEndsBusy)
{
    Product->AddFile("vex.exe");
    Product->WriteRecord();
    uidriver::UIPROCESS a, b;
    Start(a, "-remove \"" + Key + "\"", "", Environment());
    Start(b, "-remove \"" + Key + "\"", "", Environment());

    // The text is cut before the placeholder, so it can be searched for without knowing how the
    // product's name is filled in.
    std::string busy = ModuleText("english", IDS_PRODUCT_BUSY);
    busy = busy.substr(0, busy.find("$PROGRAM"));
    uidriver::UIPROCESS* second = nullptr;
    ASSERT_TRUE(uidriver::WaitFor(
        [&] { return (second = a.FindMessageBox(busy) ? &a : b.FindMessageBox(busy) ? &b : nullptr) != nullptr; },
        kExitWait));
    uidriver::UIPROCESS* asking = second == &a ? &b : &a;
    EXPECT_NE(Answer(*second, busy, IDOK).find(AppName), std::string::npos);
    // 1618 is Windows Installer's code for another installation already in progress.
    EXPECT_EQ(Finish(*second), 1618);
    Answer(*asking, "Do you want to remove " + AppName, IDNO);
    EXPECT_EQ(Finish(*asking), 1602);
    EXPECT_TRUE(Product->RecordExists());
    // One run ended busy and the other at No, both before a private copy was made.
    EXPECT_TRUE(ListNames(Temp).empty());
}

TEST_F(RemoveSetup, OneLanguageModuleMeansRemovalInPlace)
{
    // One module is left, and then the removal is expected to announce that it works in place. The
    // three deleted files are still in the product's list, so this also shows that listed files
    // that are missing do not stop it.
    for (const char* name : {"setupgerman.dll", "setupfrench.dll", "setuphungarian.dll"})
        ASSERT_TRUE(DeleteFileA(At(name).c_str())) << name;
    Product->AddFile("vex.exe");
    Product->AddFile("sub/data.txt");
    Product->WriteRecord();
    Product->MakeAutostart();

    uidriver::UIPROCESS process;
    Start(process, "-remove \"" + Key + "\"", "", Environment());
    Answer(process, AppName, IDYES);
    std::string title;
    Answer(process, "Cannot copy to temp directory. Local uninstall.", IDOK, &title);
    EXPECT_EQ(title, "Uninst");
    // The wizard belongs to the first program here, since there is no copy; hence the variant that
    // takes a wizard and a way to find its boxes.
    WalkRemoval(process.WaitWizard(uidriver::kWait), 0,
                [&](const std::string& part) { return process.WaitMessageBox(part, uidriver::kWait); });
    EXPECT_EQ(Finish(process), 0);

    EXPECT_FALSE(Exists(At("vex.exe")));
    EXPECT_FALSE(Exists(At("sub\\data.txt")));
    EXPECT_FALSE(Product->RecordExists());
    EXPECT_FALSE(Product->AutostartExists());
    EXPECT_TRUE(ListNames(Temp).empty());
}

// The manager is registered machine-wide for the run: the suite of its own takes the lock.
class RemoveSetupDevice : public RemoveSetup {};

// A product that lives below the mobile-device manager's folder is removed by the manager:
// the options page is not shown and everything goes.
TEST_F(RemoveSetupDevice, DeviceProductIsRemovedThroughItsManager)
{
    const std::string apppath = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAppMgr.exe";
    // The manager is placed in the product's own folder and registered there, which is what makes
    // the product count as lying below it.
    std::string manager = Dir + "\\CEAppMgr.exe";
    ASSERT_TRUE(CopyFileA((uidriver::StandinsFolder() + "\\CEAppMgr.exe").c_str(), manager.c_str(), FALSE));
    // The registration is machine-wide and may belong to a real manager, so the old value is kept
    // to be put back. "<missing>" tells that there was none, and then the whole key is deleted
    // instead.
    std::string before = RegText(HKEY_LOCAL_MACHINE, apppath, "");
    ASSERT_TRUE(SetRegText(HKEY_LOCAL_MACHINE, apppath, "", manager));
    Product->AddFile("vex.exe");
    Product->AddFile("user.txt", "mine", false);
    Product->WriteRecord();

    uidriver::UIPROCESS process;
    Start(process, "-remove \"" + Key + "\" -final", Other(), Environment());
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", 2932), uidriver::kWait));
    ASSERT_TRUE(uidriver::Click(wizard, 149));
    // The step from page 2932 straight to 2938 shows that the options page 2934 was passed over.
    EXPECT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", 2938), 30000))
        << uidriver::WizardTitle(wizard);
    EXPECT_TRUE(uidriver::IsItemVisible(uidriver::CurrentPage(wizard), 202));
    ASSERT_TRUE(
        uidriver::WaitFor([&] { return uidriver::IsItemEnabled(wizard, IDCANCEL); }, uidriver::kWait));
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    EXPECT_EQ(Finish(process), 0);

    if (before == "<missing>")
        RegDeleteTreeAll(HKEY_LOCAL_MACHINE, apppath);
    else
        SetRegText(HKEY_LOCAL_MACHINE, apppath, "", before);
    // The manager must be called exactly once and without arguments.
    EXPECT_EQ(Lines(ReadText(Records + "\\ceappmgr-record.txt")).size(), 1u);
    EXPECT_NE(ReadText(Records + "\\ceappmgr-record.txt").find("args=\t"), std::string::npos)
        << ReadText(Records + "\\ceappmgr-record.txt");
    // user.txt is not one of the product's files; it goes because a removal through the manager
    // takes everything.
    EXPECT_FALSE(Exists(At("user.txt")));
    EXPECT_FALSE(Product->RecordExists());
}

TEST_F(RemoveSetup, RemovalSpeaksTheInstallationsLanguageUnlessTold)
{
    Product->AddFile("vex.exe");
    Product->WriteRecord();
    HKEY record;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Key).c_str(),
                            0, KEY_SET_VALUE, &record),
              ERROR_SUCCESS);
    // 0x0407 is the Windows language id of German as spoken in Germany.
    const DWORD german = 0x0407;
    RegSetValueExA(record, "Language", 0, REG_DWORD, (const BYTE*)&german, sizeof german);
    RegCloseKey(record);
    std::string german_question = ModuleText("german", 2989);
    german_question = german_question.substr(0, german_question.find("$PROGRAM"));

    // "-LANG" holds over the record; No leaves everything as it was, and the run ends as
    // cancelled by the user.
    uidriver::UIPROCESS told;
    Start(told, "-remove \"" + Key + "\" -LANG ENGL", "", Environment());
    std::string title;
    Answer(told, AppName, IDNO, &title);
    EXPECT_EQ(title, ModuleText("english", 2901).replace(0, 7, AppName));
    EXPECT_EQ(Finish(told), 1602);
    EXPECT_TRUE(Exists(At("vex.exe")));

    // Without it, the question and the copy's wizard are German; the first program waits for
    // the copy, and the walk ends both.
    First.reset(new uidriver::UIPROCESS);
    // StartAndHandOver expects the English question and title, so the hand-over is done by hand
    // here.
    Start(*First, "-remove \"" + Key + "\"", "", Environment());
    std::string asked = Answer(*First, AppName, IDYES, &title);
    EXPECT_EQ(asked.rfind(german_question, 0), 0u) << asked;
    EXPECT_EQ(title, ModuleText("german", 2901).replace(0, 7, AppName));
    FOUNDPROCESS copy;
    ASSERT_FALSE(copy.Find(Temp + "\\QuendalRemove-", uidriver::kWait).empty());
    // This tells WalkRemoval in which language to expect the pages; it does not influence the
    // program.
    Language = "german";
    WalkRemoval(copy, 0);
    EXPECT_FALSE(Exists(At("vex.exe")));
}

// Every text of the question and the three pages, read wide, against the module's own on a
// code-page-1252 system.
TEST_F(RemoveSetup, EveryRemovalPageShowsTheModulesOwnLetters)
{
    // The check depends on the code page: 1252 has no letter for some Hungarian characters, so a
    // text that took the way through it would come out changed.
    ASSERT_EQ(GetACP(), 1252u);
    const struct {
        const char* language;
        const char* argument;
    } cases[] = {{"english", "ENGL"}, {"german", "GER"}, {"french", "FRENCH"}, {"hungarian", "HUNGARIAN"}};
    // The product's name shows up in the texts but is in no module, so it has to be allowed
    // separately.
    const std::set<std::wstring> extra = {std::wstring(AppName.begin(), AppName.end())};
    std::wstring hungarian;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The removal takes the program, its modules and the emptied folder; each language
        // starts afresh.
        ASSERT_TRUE(MakeDirs(Dir));
        for (const char* name : kProgramFiles)
            ASSERT_TRUE(CopyFileA((BinFolder() + "\\" + name).c_str(), At(name).c_str(), FALSE)) << name;
        Product->AddFile("vex.exe");
        Product->WriteRecord();
        std::set<std::wstring> module = moduletexts::ModuleTexts(BinFolder() + "\\setup" + c.language + ".dll");
        std::wstring seen;

        uidriver::UIPROCESS first;
        Start(first, "-remove \"" + Key + "\" -LANG " + c.argument, "", Environment());
        HWND box = nullptr;
        ASSERT_TRUE(uidriver::WaitFor([&] { return (box = first.FindMessageBox()) != nullptr; }, uidriver::kWait));
        // 0xFFFF is the id of the text control in a standard message box.
        std::wstring question = moduletexts::Flowed(moduletexts::WideText(GetDlgItem(box, 0xFFFF)));
        bool found = false;
        // The module's text still has its placeholders while the question has them filled in, so
        // the two are matched by Fills instead of compared for equality. Both are flowed first,
        // because line breaks may differ.
        for (const std::wstring& text : module) found = found || moduletexts::Fills(moduletexts::Flowed(text), 0, question, 0);
        EXPECT_TRUE(found) << moduletexts::Utf8(question);
        ASSERT_TRUE(uidriver::AnswerMessageBox(box, IDYES));

        // The first program waits for its copy and ends with it.
        FOUNDPROCESS copy;
        ASSERT_FALSE(copy.Find(Temp + "\\QuendalRemove-", uidriver::kWait).empty());
        HWND wizard = copy.WaitWizard(uidriver::kWait);
        ASSERT_NE(wizard, nullptr);
        Language = c.language;
        const int titles[] = {2932, 2934, 2938};
        for (int title : titles) {
            ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText(Language, title), 30000))
                << uidriver::WizardTitle(wizard);
            if (title == 2938) {
                ASSERT_TRUE(uidriver::WaitFor([&] { return uidriver::IsItemEnabled(wizard, IDCANCEL); }, uidriver::kWait));
            }
            DWORD_PTR result = 0;
            // WM_NULL does nothing, but the call returns after the window's thread has handled it.
            // Page changes that were under way are finished by then, and the texts can be read.
            SendMessageTimeoutA(wizard, WM_NULL, 0, 0, SMTO_NORMAL, uidriver::kSendTimeout, &result);
            moduletexts::CheckWindowTexts(wizard, std::to_string(title).c_str(), module, extra, &seen);
            // The options page is left at its default, which keeps the data, so no confirmation
            // box comes in between.
            ASSERT_TRUE(uidriver::Click(wizard, title == 2938 ? IDCANCEL : 149));
        }
        DWORD code = 99;
        EXPECT_TRUE(copy.WaitExit(kExitWait, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(Finish(first), 0);
        if (std::string(c.language) == "hungarian") hungarian = seen + question;
    }
    // U+0151 is a Hungarian letter that code page 1252 lacks. Finding it proves that such a text
    // was really among those checked; without it the comparison could pass without testing the
    // hard case.
    EXPECT_NE(hungarian.find(L'\u0151'), std::wstring::npos);
}

TEST_F(RemoveSetup, NothingRecordedMeansFilesMissing)
{
    // An unknown key and an empty one must end alike. The empty one must not be taken for the key
    // that holds the records of all products.
    for (const std::string& arguments :
         {"-remove \"NoSuchProduct" + Key + "\"", std::string("-remove \"\"")}) {
        uidriver::UIPROCESS process;
        Start(process, arguments, "", Environment());
        std::string title;
        Answer(process, "Files missing or this software has already been uninstalled!", IDOK, &title);
        EXPECT_EQ(title, "Quendal Uninstall") << arguments;
        EXPECT_EQ(Finish(process), 1603) << arguments;
    }
    // Looking for a product must not create its record.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, REMOVETEST_RECORDKEY "NoSuchProduct" + Key));
}

}  // namespace

namespace {

// "-verify" by its exit code, as a deployment tool reads it.
TEST_F(RemoveSetup, VerifyEndsWithWhetherTheInstallationIsIntact)
{
    Product->AddFile("vex.exe");
    Product->AddFile("notes\\note.txt", "installed text");
    Product->WriteRecord();
    EXPECT_EQ(Run("-verify \"" + Key + "\""), 0);
    // The file still exists and has different content, so the check must go beyond whether the
    // files are there.
    WriteText(At("notes\\note.txt"), "edited");
    EXPECT_EQ(Run("-verify \"" + Key + "\""), 1);
    // An unknown product gives the same code as a damaged one, so a caller learns from 1 that the
    // installation is not intact, but not why.
    EXPECT_EQ(Run("-verify \"NoSuchProduct" + Key + "\""), 1);
}

}  // namespace
