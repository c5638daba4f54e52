// setup.exe as a whole program: its start-up, the language module it binds, the hook module
// it binds (and the ones it must not), the argument files and the mode switches.
#include "setup_fixture.h"

#include "resources/textids.h"

using namespace setuptest;

namespace {

// Runs setup.exe as its own process with varying switches, argument files and DLLs beside it, and
// judges each run from outside: by exit code, box text, the program's log and the record files
// left in the folder. A run that shows a box goes through Start, Answer and Finish in that order,
// while a run that needs no answer can use Run. A test that reads Log puts LogSwitch on the
// command line first. The last test starts nothing and only reads the manifest inside the
// executable.
class Modes : public SetupRun {
protected:
    // Runs "/ADMIN:ADDPRINTER" with arguments and returns the box text and title.
    std::string PrinterBox(const std::string& arguments, std::string* title, int* exitcode) {
        uidriver::UIPROCESS process;
        Start(process, "/ADMIN:ADDPRINTER " + arguments);
        // The box is answered before Finish collects the exit code, because the process is still
        // waiting on it until then.
        std::string text = Answer(process, "", IDOK, title);
        *exitcode = Finish(process);
        return text;
    }
};

}  // namespace

TEST_F(Modes, OrderEndsAfterBindingTheModulesWithoutAnyMode) {
    PlaceHook("SETUPHOOK.dll");
    uidriver::UIPROCESS process;
    Start(process, LogSwitch() + " /ORDER:1");
    EXPECT_EQ(Finish(process), 0);

    std::string log = Log();
    EXPECT_NE(log.find("TestArgValue(\"ORDER\", 0) returned 1"), std::string::npos) << log;
    // REMOVE being absent from the log shows that the run ended at ORDER, before that mode switch
    // was looked up.
    EXPECT_EQ(log.find("TestArgValue(\"REMOVE\""), std::string::npos) << log;
    EXPECT_NE(log.find("setupenglish.dll hmod= "), std::string::npos) << log;
    EXPECT_NE(log.find("Welcome back Setup, you have safely returned to QUENDALAPP with exit code 0"),
              std::string::npos)
        << log;
    std::string record = ReadText(At("hook-record.txt"));
    // The whole record is compared, so a hook function that recorded a call between attach and
    // detach would fail the test.
    EXPECT_EQ(record, "DllMain\tattach\tvariant=full\nDllMain\tdetach\tvariant=full\n");
}

TEST_F(Modes, LanguageSwitchBindsTheChosenModule) {
    // If both modules held the same text, a silent fallback to English would pass the checks
    // below.
    ASSERT_NE(ModuleText("hungarian", IDS_PRINTER_ADDED), ModuleText("english", IDS_PRINTER_ADDED));
    std::string title;
    // A start value that differs from the expected 0 keeps an exit code that was never filled in
    // from passing.
    int exitcode = -2;
    EXPECT_EQ(PrinterBox("-LANG hungarian", &title, &exitcode), ModuleBoxText("hungarian", IDS_PRINTER_ADDED));
    EXPECT_EQ(title, ModuleText("hungarian", IDS_SETUP_TITLE));
    EXPECT_EQ(exitcode, 0);

    EXPECT_EQ(PrinterBox("/LANG:GER", &title, &exitcode), ModuleBoxText("german", IDS_PRINTER_ADDED));
    // Not one of the four names: the user's language (English here) stays.
    EXPECT_EQ(PrinterBox("/LANG:HUN", &title, &exitcode), ModuleBoxText("english", IDS_PRINTER_ADDED));
}

TEST_F(Modes, MissingChosenModuleFallsBackToEnglish) {
    ASSERT_TRUE(DeleteFileA(At("setuphungarian.dll").c_str()));
    std::string title;
    int exitcode = -2;
    // The switch is the one that selects Hungarian in the test above, so only the deleted file can
    // explain the English text.
    EXPECT_EQ(PrinterBox("-LANG hungarian", &title, &exitcode), ModuleBoxText("english", IDS_PRINTER_ADDED));
    EXPECT_EQ(title, ModuleText("english", IDS_SETUP_TITLE));
    EXPECT_EQ(exitcode, 0);
}

TEST_F(Modes, NoLanguageModuleShowsTheBoxAndExits99) {
    // All four go, since a remaining English module would serve as the fallback and no box would
    // appear.
    for (const char* name : {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll", "setuphungarian.dll"})
        ASSERT_TRUE(DeleteFileA(At(name).c_str()));
    uidriver::UIPROCESS process;
    Start(process, LogSwitch() + " -LANG GER");
    std::string title;
    // German was asked for, yet the box names the English file: the fallback is the last module
    // tried and so the one reported. The log check below shows that German was tried too.
    EXPECT_EQ(Answer(process, "DLL not found:", IDOK, &title), "DLL not found:\r" + At("setupenglish.dll"));
    EXPECT_EQ(title, "Quendal Application");
    EXPECT_EQ(Finish(process), 99);
    // The process ends at once: no exit lines.
    std::string log = Log();
    EXPECT_NE(log.find("setupgerman.dll hmod= 00000000"), std::string::npos) << log;
    EXPECT_EQ(log.find("Welcome back"), std::string::npos) << log;
}

TEST_F(Modes, ArgumentFileBesideTheProgramIsReadOnceFromItsOwnFolder) {
    // The blanks around the first switch and the CRLF line ends must be stripped, as the quoted
    // forms looked for in the log have neither.
    WriteText(At("commandline.ini"), "  /STARTUPDELAY:0  \r\n/ORDER:1\r\n");
    // Starting in Dir makes the start folder and the program folder the same, so a program that
    // searched both without comparing them would process the file twice and the count would be 2.
    EXPECT_EQ(Run(LogSwitch(), Dir), 0);
    std::string log = Log();
    EXPECT_EQ(Count(log, "QUENDALAPP processing of "), 1) << log;
    EXPECT_NE(log.find("QUENDALAPP processing of " + At("commandline.ini") + " done"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "= '/ORDER:1'"), 1) << log;
    EXPECT_NE(log.find("= '/STARTUPDELAY:0'"), std::string::npos) << log;
    EXPECT_NE(log.find("QUENDALAPP sleeping for startupdelay"), std::string::npos) << log;
}

TEST_F(Modes, ArgumentFilesOfTheStartFolderFollowThoseOfTheProgram) {
    // Each file carries one distinct switch, so the position of that switch in the log tells when
    // its file was read.
    WriteText(At("setup_commandline.ini"), "/FROMPROGRAM\n");
    WriteText(Other() + "\\commandline.ini", "/FROMSTART\n");
    WriteText(Other() + "\\setup_commandline.ini", "/ORDER:1\n");
    EXPECT_EQ(Run(LogSwitch(), Other()), 0);
    std::string log = Log();
    size_t program = log.find("= '/FROMPROGRAM'");
    size_t start = log.find("= '/FROMSTART'");
    size_t order = log.find("= '/ORDER:1'");
    // These must stop the test: npos is the largest size_t, so a missing later switch would
    // satisfy the comparisons below.
    ASSERT_NE(program, std::string::npos) << log;
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(order, std::string::npos) << log;
    EXPECT_LT(program, start);
    EXPECT_LT(start, order);
}

TEST_F(Modes, HookModuleWithoutExtendedExportGetsNoExtendedHook) {
    PlaceHook("SETUPHOOK_old.dll");
    EXPECT_EQ(Run(LogSwitch() + " /ORDER:1"), 0);
    std::string log = Log();
    EXPECT_NE(log.find("NewSetupHook= 00000000"), std::string::npos) << log;
    std::string record = ReadText(At("hook-record.txt"));
    // This proves that the old module was really loaded, without which the missing NewSetupHook
    // record would mean nothing.
    EXPECT_NE(record.find("variant=old"), std::string::npos) << record;
    EXPECT_EQ(record.find("NewSetupHook"), std::string::npos) << record;

    // The second run is the counter-check with the full module. It relies on Log returning the new
    // run alone, since the null line of the first run would fail it.
    PlaceHook("SETUPHOOK.dll");
    EXPECT_EQ(Run(LogSwitch() + " /ORDER:1"), 0);
    log = Log();
    EXPECT_EQ(log.find("NewSetupHook= 00000000"), std::string::npos) << log;
    // Needed beside the line above, which would also hold if the log never mentioned NewSetupHook.
    EXPECT_NE(log.find("NewSetupHook= "), std::string::npos) << log;
}

TEST_F(Modes, HookModuleWithoutSetupHookRaisesTheAssertion) {
    // A module without any export: a language module under the hook's name.
    ASSERT_TRUE(CopyFileA(At("setupenglish.dll").c_str(), At("SETUPHOOK.dll").c_str(), FALSE));
    // With /NOASSERT the failed assertion goes to assert.log, so the run reaches its end with exit
    // code 0 and nobody has to answer a box.
    EXPECT_EQ(Run("/NOASSERT /ORDER:1"), 0);
    std::string asserts = ReadText(At("assert.log"));
    EXPECT_NE(asserts.find("Condition: fpSetupHook"), std::string::npos) << asserts;
    EXPECT_NE(asserts.find("main.cpp"), std::string::npos) << asserts;
}

TEST_F(Modes, PlantedHookModuleOutsideTheProgramFolderIsNotLoaded) {
    // In the start folder and on the path, not beside the program.
    PlaceHook("SETUPHOOK.dll", Other());
    char path[8192] = "";
    GetEnvironmentVariableA("PATH", path, sizeof path);
    uidriver::UIPROCESS process;
    // The planted folder goes in front of the old PATH, so a plain search by name would meet the
    // planted module early.
    Start(process, LogSwitch() + " /ADMIN:ADDPRINTER", Other(), {"PATH=" + Other() + ";" + path});
    // The built-in default answers the request.
    std::string expected = ModuleBoxText("english", IDS_PRINTER_ADDED);
    EXPECT_EQ(Answer(process, expected, IDOK), expected);
    EXPECT_EQ(Finish(process), 0);
    // Both folders are checked, so a record counts whether it was written beside the module or
    // beside the program.
    EXPECT_FALSE(FileExists(Other() + "\\hook-record.txt"));
    EXPECT_FALSE(FileExists(At("hook-record.txt")));
    EXPECT_EQ(Log().find("SETUP::AppMain hook module"), std::string::npos) << Log();
}

// Windows lifts the path limit only for a program whose manifest asks for it.
TEST(ProgramManifest, DeclaresLongPathAwareness) {
    std::string path = setuptest::BinFolder() + "\\setup.exe";
    // Loading as a data file maps the resources without running any code of the program.
    HMODULE module = LoadLibraryExA(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << path;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), (LPCSTR)RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    // The resource has no terminating zero, so its size bounds the copy, and the copy must be made
    // before FreeLibrary unmaps the data.
    std::string manifest((const char*)LockResource(LoadResource(module, found)), SizeofResource(module, found));
    FreeLibrary(module);
    size_t at = manifest.find("<longPathAware");
    ASSERT_NE(at, std::string::npos) << manifest;
    // Searching for the closing bracket skips any attributes of the element, such as a namespace;
    // the six characters from there must be ">true<".
    EXPECT_EQ(manifest.compare(manifest.find('>', at), 6, ">true<"), 0) << manifest.substr(at, 120);
}
