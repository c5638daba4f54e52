// The installation mode of setup.exe as a user meets it: the boxes that end it early, the
// wizard's title, the hook events, the clean-up and the closing box.
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "base/strings.h"
#include "gui/msgbox.h"
#include "resources/textids.h"
#include "setup_fixture.h"

using namespace setuptest;

namespace {

std::string Escaped(const std::string& path) {
    std::string text;
    for (char c : path) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
}

void Put16(std::string& out, unsigned value) {
    out += (char)(value & 0xFF);
    out += (char)((value >> 8) & 0xFF);
}

void Put32(std::string& out, unsigned long value) {
    Put16(out, (unsigned)(value & 0xFFFF));
    Put16(out, (unsigned)(value >> 16));
}

// A ZIP archive with one stored entry.
std::string StoredArchive(const std::string& name, const std::string& content) {
    unsigned long crc = crc32(0L, (const Bytef*)content.data(), (uInt)content.size());
    auto fields = [&](std::string& out) {
        Put16(out, 0);      // flags
        Put16(out, 0);      // stored
        Put16(out, 0);      // time
        Put16(out, 0x21);   // 1 January 1980
        Put32(out, crc);
        Put32(out, (unsigned long)content.size());
        Put32(out, (unsigned long)content.size());
        Put16(out, (unsigned)name.size());
        Put16(out, 0);      // extra field
    };
    std::string zip;
    Put32(zip, 0x04034b50);
    Put16(zip, 20);
    fields(zip);
    zip += name + content;
    std::string central;
    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    fields(central);
    Put16(central, 0);      // comment
    Put16(central, 0);      // disk
    Put16(central, 0);      // internal attributes
    Put32(central, 0);      // external attributes
    Put32(central, 0);      // offset of the local header
    central += name;
    unsigned long offset = (unsigned long)zip.size();
    zip += central;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, (unsigned long)central.size());
    Put32(zip, offset);
    Put16(zip, 0);
    return zip;
}

// The install driver's own hook events of a record in their order, as "S<event>" for
// SetupHook and "N<event>" for NewSetupHook, blank-separated; the events that pages send
// are left out, and the page events 5 and 6 are counted.
std::string Events(const std::string& record, int* pageevents) {
    std::string events;
    *pageevents = 0;
    size_t pos = 0;
    while (pos < record.size()) {
        size_t end = record.find('\n', pos);
        if (end == std::string::npos) end = record.size();
        std::string line = record.substr(pos, end - pos);
        pos = end + 1;
        const char* kind = line.rfind("SetupHook\t", 0) == 0 ? "S" : line.rfind("NewSetupHook\t", 0) == 0 ? "N" : NULL;
        if (!kind) continue;
        size_t at = line.find("event=") + 6;
        std::string event = line.substr(at, line.find('\t', at) - at);
        if (*kind == 'N' && (event == "5" || event == "6")) (*pageevents)++;
        static const char* const driver[] = {"S1", "S2", "N0", "N1", "N2", "N13"};
        if (std::find(std::begin(driver), std::end(driver), kind + event) == std::end(driver)) continue;
        if (!events.empty()) events += " ";
        events += kind + event;
    }
    return events;
}

class DriverRun : public SetupRun {
protected:
    void SetUp() override {
        SetupRun::SetUp();
        Target = Other() + "\\Target";
        ASSERT_TRUE(CreateDirectoryA(Target.c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA((Target + "\\sub").c_str(), NULL));
        for (const char* name : {"gone.txt", "sub\\also.txt", "keep.txt"}) WriteText(Target + "\\" + name, "x");
        PlaceHook("SETUPHOOK.dll");
    }
    // A description of product Foo (unless told otherwise) installed into Target that
    // deletes two of its files.
    std::string Description(const std::string& more = "", const std::string& appname = "Foo") const {
        return "AppName=" + appname + "\nAppVersion=2.0\nInstallPath=*" + Escaped(Target) +
               "\nDeleteAfterExtract=gone.txt||sub\\\\also.txt\n" + more;
    }
    void ExpectCleanedUp() {
        EXPECT_FALSE(FileExists(Target + "\\gone.txt"));
        EXPECT_FALSE(FileExists(Target + "\\sub\\also.txt"));
        EXPECT_TRUE(FileExists(Target + "\\keep.txt"));
    }
    // The wizard's title: "Quendal" of text 2900 replaced by the product name.
    std::string WizardTitle() const {
        std::string title = ModuleText("english", IDS_SETUP_TITLE);
        size_t at = title.find("Quendal");
        if (at != std::string::npos) title.replace(at, 7, "Foo");
        return title;
    }
    // The first line of a text, for finding its box.
    void CloseOnFinishPage(uidriver::UIPROCESS& process);
    void RunToFinish(bool popup);
    static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

    std::string Target;
};

TEST_F(DriverRun, MissingDescriptionShowsItsTextAndEndsBeforeAnyEvent) {
    uidriver::UIPROCESS process;
    Start(process, LogSwitch());
    std::string title;
    ASSERT_NE(process.WaitMessageBox("", uidriver::kWait), nullptr);
    EXPECT_EQ(process.FindWizard(), nullptr);
    EXPECT_EQ(Answer(process, "", IDOK, &title), ModuleBoxText("english", IDS_CONFIG_UNREADABLE));
    EXPECT_EQ(title, ModuleText("english", IDS_SETUP_TITLE));
    EXPECT_EQ(Finish(process), 1603);
    int pageevents = 0;
    EXPECT_EQ(Events(ReadText(At("hook-record.txt")), &pageevents), "");
}

TEST_F(DriverRun, UnregisteredDeviceManagerEndsWhileTheDatabaseProbeDoesNotBlock) {
    // On Windows 7 and later "dao360" is never probed, so the next check speaks.
    WriteText(At("setup.cfg"), Description("CheckDll=dao360\nActiveSyncInstall=1\n"));
    uidriver::UIPROCESS process;
    Start(process, LogSwitch());
    std::string title;
    EXPECT_EQ(Answer(process, "", IDOK, &title), ModuleBoxText("english", IDS_DEVICE_MANAGER_MISSING));
    EXPECT_EQ(title, ModuleText("english", IDS_SETUP_TITLE));
    EXPECT_EQ(Finish(process), 1603);
    int pageevents = 0;
    EXPECT_EQ(Events(ReadText(At("hook-record.txt")), &pageevents), "");
    // The target is untouched: the clean-up belongs to a wizard that ran.
    EXPECT_TRUE(FileExists(Target + "\\gone.txt"));
}

TEST_F(DriverRun, CancelledWizardSendsNoFinishEventsButCleansUp) {
    // The wizard's title is made after the language variants are resolved.
    WriteText(At("setup.cfg"), Description("AppName.en=Foo\nAppName.de=Falsch\n", "Raw"));
    uidriver::UIPROCESS process;
    Start(process, LogSwitch());
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(uidriver::GetText(wizard), WizardTitle());
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    Answer(process, FirstLine(ModuleText("english", IDS_CANCEL_INSTALL_QUESTION)), IDNO);
    EXPECT_EQ(Finish(process), 1602);

    int pageevents = 0;
    std::string record = ReadText(At("hook-record.txt"));
    EXPECT_EQ(Events(record, &pageevents), "S1 N0 N1 N2") << record;
    EXPECT_GE(pageevents, 2) << record;
    EXPECT_NE(record.find("NewSetupHook\tevent=2\tvalue=0\t"), std::string::npos) << record;
    ExpectCleanedUp();
}

// Every page that can be skipped is skipped, so the wizard opens on the finish page.
const char kSkipEveryPage[] =
    "InstallSkipInstallType=1\nInstallLicenseAgree=1\nInstallSkipLicense=1\nInstallSkipInstallDir=1\n"
    "InstallSkipCopyComplete=1\nInstallSkipStartMenu=1\nInstallSkipAdvertise=1\n";

// Starts the program on such a description and closes its finish page.
void DriverRun::CloseOnFinishPage(uidriver::UIPROCESS& process) {
    Start(process, LogSwitch());
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    // The copy runs before the finish page comes: a longer bound, as a busy machine may need.
    ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", IDS_FINISH_TITLE), 30000))
        << uidriver::WizardTitle(wizard);
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
}

void DriverRun::RunToFinish(bool popup) {
    WriteText(At("setup.fil"), StoredArchive("readme.txt", "Foo"));
    WriteText(At("setup.cfg"), Description(std::string(kSkipEveryPage) + "NoCopyComplete=1\n") +
                                   (popup ? "" : "NoFinalPopup=1\n"));
    uidriver::UIPROCESS process;
    ASSERT_NO_FATAL_FAILURE(CloseOnFinishPage(process));
    if (popup) {
        HWND box = process.WaitMessageBox("", uidriver::kWait);
        ASSERT_NE(box, nullptr);
        // The wizard is hidden before the box comes.
        EXPECT_EQ(process.FindWizard(), nullptr);
        std::string done = ModuleText("english", IDS_INSTALL_DONE);
        done.replace(done.find("$PROGRAM"), 8, "Foo");
        std::string title;
        EXPECT_EQ(Answer(process, "", IDOK, &title), ReflowMessageText(STRING(done.c_str()), 55, FALSE).Printable());
        EXPECT_EQ(title, ModuleText("english", IDS_SETUP_TITLE) + " Foo");
    }
    EXPECT_EQ(Finish(process), 0);
    // A product hook sees the window of every page, the skipped ones' too.
    EXPECT_EQ(Log().find("decided without its page"), std::string::npos) << Log();

    int pageevents = 0;
    std::string record = ReadText(At("hook-record.txt"));
    EXPECT_EQ(Events(record, &pageevents), "S1 N0 N1 S2 N2 N13") << record;
    EXPECT_NE(record.find("SetupHook\tevent=2\ttext=\"" + Target + "\"\t"), std::string::npos) << record;
    EXPECT_NE(record.find("NewSetupHook\tevent=2\tvalue=1\t"), std::string::npos) << record;
    EXPECT_NE(record.find("NewSetupHook\tevent=13\tvalue=1\t"), std::string::npos) << record;
    ExpectCleanedUp();
}

TEST_F(DriverRun, FinishSendsEventsTwoAndThirteenAndShowsTheClosingBox) { RunToFinish(true); }

TEST_F(DriverRun, NoFinalPopupSuppressesOnlyTheClosingBox) { RunToFinish(false); }

// Without a product hook the skipped steps are decided without making their pages, to the
// same end: the finish page is the first page shown, and the files, the program group and
// the record are there.
TEST_F(DriverRun, SkippedPagesWithoutHookAreNotMade) {
    ASSERT_TRUE(DeleteFileA(At("SETUPHOOK.dll").c_str()));
    const std::string inikey = "QuendalSkipTest" + std::to_string(GetCurrentProcessId());
    const std::string group = "Foo Skip " + std::to_string(GetCurrentProcessId());
    WriteText(At("setup.fil"), StoredArchive("readme.txt", "Foo"));
    WriteText(At("setup.cfg"), Description("IniKey=" + inikey + "\nStartmenuName=" + group +
                                           "\nStartmenuOpts=Read me;readme.txt\nNoFinalPopup=1\n" + kSkipEveryPage));
    uidriver::UIPROCESS process;
    ASSERT_NO_FATAL_FAILURE(CloseOnFinishPage(process));
    EXPECT_EQ(Finish(process), 0);
    const std::string log = Log();
    for (int step : {0, 1, 2, 4, 5})
        EXPECT_NE(log.find("SETUPDIALOGBOX::Run step=" + std::to_string(step) + " decided without its page"),
                  std::string::npos)
            << step << "\n" << log;
    for (int step : {3, 6})
        EXPECT_EQ(log.find("SETUPDIALOGBOX::Run step=" + std::to_string(step) + " decided"), std::string::npos) << step;
    EXPECT_EQ(ReadText(Target + "\\readme.txt"), "Foo");
    ExpectCleanedUp();
    HKEY record;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + inikey).c_str(),
                            0, KEY_READ, &record),
              ERROR_SUCCESS);
    RegCloseKey(record);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + inikey).c_str());
    const std::string opened = "SETUP::InstallDriver open ";
    const size_t at = log.find(opened);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string folder = log.substr(at + opened.size(), log.find(" rc=", at) - at - opened.size());
    EXPECT_NE(folder.find(group), std::string::npos) << folder;
    EXPECT_TRUE(FileExists(folder + "\\Read me.lnk")) << folder;
    RemoveTree(folder);
}

// The archives are looked at while the wizard's pages are shown; one that changes meanwhile
// is looked at again before anything is written.
TEST_F(DriverRun, ArchiveChangedWhileThePagesAreShownIsLookedAtAgain) {
    ASSERT_TRUE(DeleteFileA(At("SETUPHOOK.dll").c_str()));
    WriteText(At("setup.fil"), StoredArchive("readme.txt", "Foo"));
    WriteText(At("setup.cfg"), Description("InstallSkipInstallType=1\nInstallLicenseAgree=1\nInstallSkipLicense=1\n"));
    uidriver::UIPROCESS process;
    Start(process, LogSwitch());
    HWND wizard = process.WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(uidriver::WaitWizardTitle(wizard, ModuleText("english", IDS_DIR_TITLE), uidriver::kWait))
        << uidriver::WizardTitle(wizard);
    ASSERT_TRUE(uidriver::WaitFor([&] { return Log().find("SurveyArchive setup.fil: result=0") != std::string::npos; },
                                  uidriver::kWait));
    WriteText(At("setup.fil"), "no archive at all");
    ASSERT_TRUE(uidriver::Click(wizard, 149));
    const std::string missing = ModuleText("english", IDS_CHECK_ARCHIVE_MISSING);
    EXPECT_NE(Answer(process, "", IDOK).find(missing.substr(0, missing.find("$FILE"))), std::string::npos);
    // The wizard stays for Back or Cancel; after the failure Cancel ends it without a question,
    // once the copy has given it back.
    ASSERT_TRUE(uidriver::WaitFor([&] { return uidriver::IsItemEnabled(wizard, IDCANCEL); }, uidriver::kWait));
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    EXPECT_EQ(Finish(process), 1603);
    EXPECT_NE(Log().find("SurveyArchive setup.fil cannot be read"), std::string::npos) << Log();
    EXPECT_FALSE(FileExists(Target + "\\readme.txt"));
}

}  // namespace

// A distribution built by setupbuild whose setup.fil was changed afterwards: the box says the
// distribution is damaged, the run fails, and nothing is written, not even by a hook.
TEST_F(DriverRun, ChangedArchiveIsRefusedBeforeAnythingIsWritten) {
    std::string source = Other() + "\\source";
    ASSERT_TRUE(CreateDirectoryA(source.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((source + "\\files").c_str(), NULL));
    WriteText(source + "\\setup.cfg", Description("IniKey=QuendalDamagedTest\n"));
    WriteText(source + "\\files\\readme.txt", "the product");
    std::string command = "\"" + BinFolder() + "\\setupbuild.exe\" \"" + source + "\" \"" + Dir + "\"";
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, NULL, &startup, &info));
    WaitForSingleObject(info.hProcess, kExitWait);
    DWORD built = 99;
    GetExitCodeProcess(info.hProcess, &built);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    ASSERT_EQ(built, 0u);
    ASSERT_NE(Count(ReadText(At("setup.cfg")), "SetupFilSha256="), 0);

    std::string archive = ReadText(At("setup.fil"));
    size_t at = archive.find("the product");
    ASSERT_NE(at, std::string::npos);  // stored, so the change is one byte of the content
    archive[at] = 'T';
    WriteText(At("setup.fil"), archive);

    uidriver::UIPROCESS process;
    Start(process, LogSwitch());
    std::string title;
    EXPECT_EQ(Answer(process, "", IDOK, &title), ModuleBoxText("english", IDS_DISTRIBUTION_DAMAGED));
    EXPECT_EQ(title, ModuleText("english", IDS_SETUP_TITLE));
    EXPECT_EQ(process.FindWizard(), nullptr);
    EXPECT_EQ(Finish(process), 1603);
    EXPECT_NE(Log().find("SETUP::SetOutcome failed (the distribution is damaged)"), std::string::npos) << Log();
    int pageevents = 0;
    EXPECT_EQ(Events(ReadText(At("hook-record.txt")), &pageevents), "");
    EXPECT_TRUE(FileExists(Target + "\\gone.txt"));
    EXPECT_FALSE(FileExists(Target + "\\readme.txt"));
    HKEY record;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuendalDamagedTest",
                            0, KEY_READ, &record),
              ERROR_SUCCESS);
}

namespace {

// Two installations of one product started together: one runs its wizard, the other says
// that one is running and ends with the code deployment tools wait on.
TEST_F(DriverRun, SecondInstallationStartedTogetherEndsBusy) {
    const std::string appname = "Two\\Part " + std::to_string(GetCurrentProcessId());
    WriteText(At("setup.cfg"), Description("", appname));
    uidriver::UIPROCESS a, b;
    Start(a, LogSwitch());
    Start(b, "");
    std::string busy = ModuleText("english", IDS_PRODUCT_BUSY);
    busy = busy.substr(0, busy.find("$PROGRAM"));
    uidriver::UIPROCESS* second = nullptr;
    ASSERT_TRUE(uidriver::WaitFor(
        [&] {
            second = a.FindMessageBox(busy) ? &a : b.FindMessageBox(busy) ? &b : nullptr;
            return second != nullptr;
        },
        uidriver::kWait));
    uidriver::UIPROCESS* first = second == &a ? &b : &a;
    EXPECT_NE(Answer(*second, busy, IDOK).find(appname), std::string::npos);
    EXPECT_EQ(Finish(*second), 1618);

    HWND wizard = first->WaitWizard(uidriver::kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(uidriver::Click(wizard, IDCANCEL));
    Answer(*first, FirstLine(ModuleText("english", IDS_CANCEL_INSTALL_QUESTION)), IDNO);
    EXPECT_NE(Finish(*first), 1618);
}

}  // namespace
