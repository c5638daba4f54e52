// Crash reports of a program on the application frame: the dump on the desktop, the
// question box, the assertion stop, and no handler at all without the switch.
#include "setup_fixture.h"

#include <zlib.h>

#include <set>

#include "base/osys_win32.h"

using namespace setuptest;

namespace {

std::string Gunzip(const std::string& path) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) return std::string();
    std::string out;
    char block[65536];
    // gzread returns 0 at the end and -1 on an error; both end the loop, so a damaged file yields
    // what was decoded up to that point.
    int n;
    while ((n = gzread(in, block, sizeof block)) > 0) out.append(block, n);
    gzclose(in);
    return out;
}

// The dumps land on the user's desktop, outside the test's folder. The fixture therefore lists the
// matching files before the test and takes only names that were not there as the test's own.
class Crash : public SetupRun {
protected:
    void SetUp() override {
        SetupRun::SetUp();
        std::string probe = ProbeFolder() + "\\crashprobe.exe";
        ASSERT_TRUE(CopyFileA(probe.c_str(), At("crashprobe.exe").c_str(), FALSE)) << probe;
        Desktop = OSYS::GetSystemPath(8).Printable();
        while (!Desktop.empty() && Desktop.back() == '\\') Desktop.pop_back();
        // Trailing backslashes are gone by now, so joining with "\\" gives the same path text that
        // the log and the question box are expected to show.
        ASSERT_FALSE(Desktop.empty());
        STRING user = OSYS::GetUserName();
        user.Replace(" ", "_", 0);
        // SETUP100 comes from the name "setup" and version "1.00" that the probe binds. For a user
        // "test user" the prefix is Quendal.CrashInfo.SETUP100.test_user.
        Prefix = "Quendal.CrashInfo.SETUP100." + std::string(user.Printable());
        // Must come after Desktop and Prefix are set, since Dumps() builds its search pattern from
        // both.
        Before = Dumps();
    }
    void TearDown() override {
        for (const std::string& name : Dumps())
            if (!Before.count(name)) DeleteFileA((Desktop + "\\" + name).c_str());
        SetupRun::TearDown();
    }

    std::set<std::string> Dumps() const {
        std::set<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((Desktop + "\\" + Prefix + "*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        // FindFirstFileA has already delivered the first match, so it is stored before the next
        // one is asked for.
        do names.insert(data.cFileName);
        while (FindNextFileA(find, &data));
        FindClose(find);
        return names;
    }
    // The files of one dump kind that this test made.
    std::vector<std::string> NewDumps(const std::string& kind) const {
        std::vector<std::string> found;
        for (const std::string& name : Dumps()) {
            // The pattern matches both .dmp and .dmp.gz, so an uncompressed file left beside the
            // compressed one counts as a second dump and fails the size check in
            // ExpectOneCompressedDump.
            if (Before.count(name) || name.find("." + kind + ".dmp") == std::string::npos) continue;
            found.push_back(name);
        }
        return found;
    }
    void ExpectOneCompressedDump(const std::string& kind) {
        std::vector<std::string> dumps = NewDumps(kind);
        ASSERT_EQ(dumps.size(), 1u);
        const std::string& name = dumps[0];
        // Prefix, an optional number, the kind.
        std::string middle = name.substr(Prefix.size(), name.size() - Prefix.size() - kind.size() - 8);
        // The 8 counts the dot before the kind and ".dmp.gz" after it. With kind MINI,
        // "2.MINI.dmp.gz" behind the prefix leaves "2", and ".MINI.dmp.gz" leaves an empty middle,
        // which passes too.
        EXPECT_EQ(middle.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_EQ(name.substr(name.size() - kind.size() - 8), "." + kind + ".dmp.gz") << name;
        Content = Gunzip(Desktop + "\\" + name);
        // MDMP is the signature at the start of a Windows minidump.
        EXPECT_EQ(Content.substr(0, 4), "MDMP") << name;
        // Dropping ".gz" gives the name of the uncompressed file, which the log mentions and which
        // must no longer exist afterwards.
        DumpName = name.substr(0, name.size() - 3);
    }

    // DumpName and Content are filled by ExpectOneCompressedDump, so a test reads them only after
    // calling it.
    std::string Desktop, Prefix, DumpName, Content;
    std::set<std::string> Before;
};

}  // namespace

TEST_F(Crash, FaultWithCrashDumpLeavesACompressedMinidumpOnTheDesktop) {
    uidriver::UIPROCESS process;
    Start(process, LogSwitch() + " /CRASHDUMP /FAULT", "", {}, "crashprobe.exe");
    int exitcode = Finish(process);
    // The probe returns 7 when it gets past its fault switches, so a code that is neither 7 nor 0
    // shows that the fault ended it.
    EXPECT_NE(exitcode, 7);
    EXPECT_NE(exitcode, 0);
    ExpectOneCompressedDump("QUENDAL");
    std::string log = Log();
    EXPECT_NE(log.find("QUENDALAPP::WriteDumpToFileHandler entered"), std::string::npos) << log;
    EXPECT_NE(log.find("QUENDALAPP::WriteDumpToFileHandler dump file written (" + Desktop + "\\" + DumpName + ")"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("QUENDALAPP::WriteDumpToFileHandler finished"), std::string::npos) << log;
    EXPECT_FALSE(FileExists(Desktop + "\\" + DumpName));
}

TEST_F(Crash, WithoutTheSwitchNoHandlerIsInstalled) {
    uidriver::UIPROCESS process;
    Start(process, LogSwitch() + " /FAULT", "", {}, "crashprobe.exe");
    int exitcode = Finish(process);
    EXPECT_NE(exitcode, 7);
    EXPECT_NE(exitcode, 0);
    std::string log = Log();
    // Proves that the probe saw the switch and that logging worked; without this, the missing
    // handler lines checked next would mean nothing.
    EXPECT_NE(log.find("TestArg(\"FAULT\") returned 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("WriteDumpToFileHandler"), std::string::npos) << log;
}

TEST_F(Crash, WithoutLoggingTheUserIsAsked) {
    // No: nothing is written.
    uidriver::UIPROCESS refused;
    // No log switch here: that is what makes the program ask before it writes.
    Start(refused, "/CRASHDUMP:4 /FAULT", "", {}, "crashprobe.exe");
    std::string title;
    std::string text = Answer(refused, "The program SETUP100 has encountered an error and will be terminated.",
                              IDNO, &title);
    EXPECT_EQ(title, "Setup");
    EXPECT_NE(text.find(" Filename: " + Prefix + ".MAXI.dmp\n (in folder '" + Desktop + "')"), std::string::npos)
        << text;
    // A timeout returns -1 and would pass this comparison, but Finish has then already recorded a
    // failure.
    EXPECT_NE(Finish(refused), 7);
    EXPECT_TRUE(NewDumps("MAXI").empty());

    // Yes: the dump is written.
    uidriver::UIPROCESS accepted;
    Start(accepted, "/CRASHDUMP:3 /FAULT", "", {}, "crashprobe.exe");
    Answer(accepted, "The program SETUP100 has encountered an error", IDYES);
    EXPECT_NE(Finish(accepted), 7);
    ExpectOneCompressedDump("MIDI");
}

TEST_F(Crash, AssertionStopWritesTheReportWithItsReason) {
    uidriver::UIPROCESS process;
    Start(process, LogSwitch() + " /CRASHDUMP:1 /ASSERT", "", {}, "crashprobe.exe");
    // This is the assertion's own box. With logging on, no second question about the dump follows,
    // so one answer is enough to reach the end.
    Answer(process, "An unexpected condition has been encountered.", IDNO);
    EXPECT_EQ(Finish(process), 3);
    ExpectOneCompressedDump("MINI");
    // argc is never negative, so the probe's assertion always fires, and its condition text must
    // be found inside the unpacked dump.
    EXPECT_NE(Content.find("Condition: argc < 0"), std::string::npos);
}
