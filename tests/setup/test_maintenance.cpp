// The maintenance commands of setup.exe, each run as a program of its own: the registry or
// file effect, the exit code and the box.
#include "setup_fixture.h"

#include "resources/textids.h"

using namespace setuptest;

namespace {

class Maintenance : public SetupRun {
protected:
    void SetUp() override {
        SetupRun::SetUp();
        // The process id keeps test processes running side by side off each other's key. Ids are
        // reused, so the key is also deleted before the test, in case an earlier run left it
        // behind.
        Key = "QuendalTest." + std::to_string(GetCurrentProcessId());
        DeleteVendorKey(Key);
    }
    void TearDown() override {
        DeleteVendorKey(Key);
        SetupRun::TearDown();
    }

    // Runs the command; with boxid it expects that box, titled with text 2900, and presses OK.
    int RunWithBox(const std::string& arguments, int boxid) {
        uidriver::UIPROCESS process;
        Start(process, arguments);
        // A boxid of 0 means that no box may appear. An unexpected one would keep the program
        // waiting until Finish times out, records a failure and returns -1.
        if (boxid) {
            std::string title;
            std::string expected = ModuleBoxText("english", boxid);
            // The expected text first serves to find the box and is then compared as a whole, so
            // extra text in the box fails as well.
            EXPECT_EQ(Answer(process, expected, IDOK, &title), expected) << arguments;
            EXPECT_EQ(title, ModuleText("english", IDS_SETUP_TITLE));
        }
        return Finish(process);
    }

    std::string Key;
};

}  // namespace

TEST_F(Maintenance, RegistryWritesStoreBinaryValuesAndReport) {
    // Registry key names are limited to 255 characters, so creating a key of 300 must fail and
    // leads to the failure cases.
    std::string longkey(300, 'k');
    struct {
        std::string arguments;
        int exitcode;
        int box;
        const char* value;          // value name to check; NULL: nothing may be written
        // Built with an explicit length, since a plain literal would end at its first zero byte.
        // Text is stored with its terminator, "hello" as 6 bytes, and a missing text as a single
        // zero byte. The hex digits 48690001 become the four bytes 'H', 'i', 0, 1.
        std::string bytes;
    } cases[] = {
        {"/WRITEREG:" + Key + "|Text|hello", 1, IDS_REGISTRY_WRITTEN, "Text", std::string("hello\0", 6)},
        {"/WRITEREG:" + Key + "|Empty", 1, IDS_REGISTRY_WRITTEN, "Empty", std::string("\0", 1)},
        {"-WRITEREG \"" + Key + "|Words|two words\"", 1, IDS_REGISTRY_WRITTEN, "Words",
         std::string("two words\0", 10)},
        {"/WRITEHEXREG:" + Key + "|Hex|48690001", 1, IDS_REGISTRY_WRITTEN, "Hex", std::string("Hi\0\x01", 4)},
        {"/WRITEHEXREG:" + Key + "|Quiet|ff00|1", 1, 0, "Quiet", std::string("\xff\0", 2)},
        {"/WRITEREG:" + longkey + "|Text|x", 0, IDS_REGISTRY_WRITE_FAILED, NULL, ""},
        {"/WRITEHEXREG:" + longkey + "|Text|00|1", 0, 0, NULL, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunWithBox(c.arguments, c.box), c.exitcode) << c.arguments;
        if (!c.value) continue;
        DWORD type = 0;
        std::string bytes;
        ASSERT_TRUE(ReadVendorValue(Key, c.value, &type, &bytes)) << c.arguments;
        // Text from /WRITEREG is expected as REG_BINARY too, not as REG_SZ.
        EXPECT_EQ(type, (DWORD)REG_BINARY) << c.arguments;
        EXPECT_EQ(bytes, c.bytes) << c.arguments;
    }
    EXPECT_FALSE(VendorKeyExists(longkey));
}

TEST_F(Maintenance, DeleteRegRemovesTheValueSilently) {
    HKEY hkey;
    // The values are made through the registry API, so this test does not depend on the write
    // commands. Size 2 is one character and its terminator.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Quendal\\" + Key).c_str(), 0, NULL, 0,
                              KEY_ALL_ACCESS, NULL, &hkey, NULL),
              ERROR_SUCCESS);
    RegSetValueExA(hkey, "Gone", 0, REG_SZ, (const BYTE*)"x", 2);
    RegSetValueExA(hkey, "Kept", 0, REG_SZ, (const BYTE*)"y", 2);
    RegCloseKey(hkey);

    // The exit code is 0 whether or not a value was removed, so only the registry shows the
    // effect; "Kept" shows that the rest of the key survives.
    EXPECT_EQ(Run("/DELETEREG:" + Key + "|Gone"), 0);
    DWORD type;
    std::string bytes;
    EXPECT_FALSE(ReadVendorValue(Key, "Gone", &type, &bytes));
    EXPECT_TRUE(ReadVendorValue(Key, "Kept", &type, &bytes));

    // A value or a product key that does not exist: no box, exit code 0, nothing created.
    EXPECT_EQ(Run("/DELETEREG:" + Key + "|Gone"), 0);
    std::string missing = Key + ".missing";
    EXPECT_EQ(Run("-DELETEREG " + missing + "|Value"), 0);
    EXPECT_FALSE(VendorKeyExists(missing));
}

TEST_F(Maintenance, CopyAndDeleteFileFollowTheirOverwriteRule) {
    std::string source = At("source.bin");
    std::string target = Other() + "\\target.bin";
    std::string content;
    // The bytes run from 0 to 250 and repeat, so zeros, line ends and Ctrl-Z are all included. As
    // 251 does not divide usual block sizes, a misplaced block shows up: the byte at offset 4096
    // is 80, not 0.
    for (int i = 0; i < 10000; i++) content += (char)(i % 251);
    WriteText(source, content);

    // The quotes enclose the whole switch because the paths may contain spaces.
    EXPECT_EQ(Run("\"/COPYFILE:" + source + "|" + target + "\""), 1);
    EXPECT_EQ(ReadText(target), content);

    // A different content shows who wrote the target last: it must survive the ending |0 and be
    // replaced with |1.
    WriteText(target, "older");
    EXPECT_EQ(Run("\"/COPYFILE:" + source + "|" + target + "|0\""), 0);
    EXPECT_EQ(ReadText(target), "older");
    EXPECT_EQ(Run("-COPYFILE \"" + source + "|" + target + "|1\""), 1);
    EXPECT_EQ(ReadText(target), content);

    EXPECT_EQ(Run("\"/COPYFILE:" + At("missing.bin") + "|" + Other() + "\\new.bin\""), 0);
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(FileExists(Other() + "\\new.bin"));

    EXPECT_EQ(Run("\"/DELETEFILE:" + target + "\""), 1);
    EXPECT_FALSE(FileExists(target));
    EXPECT_EQ(Run("\"/DELETEFILE:" + target + "\""), 0);
}

TEST_F(Maintenance, OnlyTheFirstCommandOfTheTableRuns) {
    std::string source = At("source.txt");
    std::string target = Other() + "\\copy.txt";
    WriteText(source, "data");
    // DELETEFILE comes first on the command line but after COPYFILE in the table.
    EXPECT_EQ(Run("\"/DELETEFILE:" + source + "\" \"/COPYFILE:" + source + "|" + target + "\""), 1);
    // Both commands return 1 on success, so the exit code alone cannot tell which one ran. The
    // surviving source rules out the deletion, and the target proves the copy.
    EXPECT_TRUE(FileExists(source));
    EXPECT_EQ(ReadText(target), "data");
}

TEST_F(Maintenance, CommandWithRemoveRunsOnlyTheCommand) {
    std::string file = At("delete.me");
    WriteText(file, "x");
    EXPECT_EQ(Run(LogSwitch() + " \"/DELETEFILE:" + file + "\" -REMOVE Product"), 1);
    EXPECT_FALSE(FileExists(file));
    std::string log = Log();
    EXPECT_NE(log.find("TestArgValue(\"DELETEFILE\", 0) returned 1"), std::string::npos) << log;
    // The program logs its argument tests, so a missing line means that the switch was never asked
    // for. The DELETEFILE line found above shows that such lines do reach the log.
    EXPECT_EQ(log.find("TestArgValue(\"REMOVE\""), std::string::npos) << log;
    EXPECT_EQ(log.find("TestArgValue(\"ORDER\""), std::string::npos) << log;
}

TEST_F(Maintenance, AdminWithoutHookModuleIsAnsweredByTheDefault) {
    EXPECT_EQ(RunWithBox("/ADMIN:ADDPRINTER", IDS_PRINTER_ADDED), 0);
    // Mixed case and the dash form with a separate value must work like the first call.
    EXPECT_EQ(RunWithBox("-ADMIN removePrinter", IDS_PRINTER_REMOVED), 0);
    EXPECT_EQ(RunWithBox("/ADMIN:CLEANUP", 0), 0);
}

TEST_F(Maintenance, AdminGoesToTheHookModuleWhichDecidesAboutTheBox) {
    PlaceHook("SETUPHOOK.dll");
    EXPECT_EQ(RunWithBox("/ADMIN:ADDPRINTER", IDS_PRINTER_ADDED), 0);
    WriteText(At("hook-control.txt"), "SetupHook.256=0\n");
    EXPECT_EQ(RunWithBox("/ADMIN:REMOVEPRINTER", 0), 0);

    std::string record = ReadText(At("hook-record.txt"));
    EXPECT_NE(record.find("SetupHook\tevent=256\ttext=\"ADDPRINTER\"\tresult=1"), std::string::npos) << record;
    EXPECT_NE(record.find("SetupHook\tevent=256\ttext=\"REMOVEPRINTER\"\tresult=0"), std::string::npos) << record;
    // The record collects both runs, and each process loads and releases the module exactly once,
    // which makes two of each.
    EXPECT_EQ(Count(record, "DllMain\tattach"), 2) << record;
    EXPECT_EQ(Count(record, "DllMain\tdetach"), 2) << record;
}
