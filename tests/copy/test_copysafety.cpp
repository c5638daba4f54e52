// The copy step's guards: archives that cannot be installed stop it before it writes
// anything, a failure half-way is undone, and a file in use is retried, replaced at the
// restart or puts everything back.
#include <windows.h>

#include <algorithm>

#include "copy_fixture.h"
#include "resources/dialogids.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/install.h"
#include "setup/journal.h"
#include "setup/outcome.h"
#include "setup/setupglobals.h"
#include "uidriver.h"

using namespace copytest;

namespace {

typedef std::vector<std::string> LINES;

// Reads a 16-bit number stored low byte first. The casts to unsigned char matter: a plain char of
// 0x80 or more would be sign-extended and spoil the upper bits. The caller makes sure that at + 1
// is still inside the string.
unsigned Read16(const std::string& b, size_t at) { return (unsigned char)b[at] | ((unsigned char)b[at + 1] << 8); }
// Overwrites two bytes in place, low byte first, so the archive keeps its length and every other
// offset stays valid.
void Write16(std::string& b, size_t at, unsigned v)
{
    b[at] = (char)(v & 255);
    b[at + 1] = (char)(v >> 8);
}
// The same for four bytes: 1000 (0x3E8) is stored as E8 03 00 00.
void Write32(std::string& b, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; i++) b[at + i] = (char)((v >> (8 * i)) & 255);
}

// Offsets of the headers with signature "PK" a b, in order.
std::vector<size_t> Headers(const std::string& bytes, char a, char b)
{
    // This is a plain byte search that knows nothing of the archive's structure, so the same four
    // bytes inside packed data would be found too. Callers therefore check the number of hits
    // before they use one as an index.
    std::vector<size_t> found;
    const std::string signature = std::string("PK") + a + b;
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
        found.push_back(at);
    return found;
}

// Builds the message a box should show from the same text resource, with two placeholders filled
// in. The result goes through Squash, as the box text does in the comparisons, so both sides have
// the same form.
std::string Filled(int id, const char* name1, const std::string& value1, const char* name2, const std::string& value2)
{
    return Squash(SETUP::FillPlaceholders(STRING(Text(id).c_str()), name1, STRING(value1.c_str()), name2,
                                          STRING(value2.c_str()))
                      .Printable());
}

// The system's renames for the next start as "source|target" lines (source names only
// by their last part, target empty for a deletion).
std::string PendingRenames()
{
    std::string out;
    HKEY key;
    // No key or no value gives an empty string, which reads as "nothing is pending".
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return out;
    DWORD size = 0;
    // The first query passes no buffer and only fetches the size in bytes.
    if (RegQueryValueExA(key, "PendingFileRenameOperations", NULL, NULL, NULL, &size) == ERROR_SUCCESS) {
        // Two extra zero bytes end the last string even if the stored data lacks its own
        // terminator, so strlen below cannot run past the buffer.
        std::vector<char> data(size + 2, 0);
        RegQueryValueExA(key, "PendingFileRenameOperations", NULL, NULL, (BYTE*)data.data(), &size);
        std::vector<std::string> items;
        // Empty strings are kept as items on purpose: an empty target stands for a deletion, and
        // dropping it would shift all later source and target pairs.
        for (const char* p = data.data(); p < data.data() + size; p += strlen(p) + 1) items.push_back(p);
        // Items are taken in pairs. The condition on i + 1 ignores a last item without a partner,
        // such as the empty string that closes the list.
        for (size_t i = 0; i + 1 < items.size(); i += 2) {
            // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole
            // name is kept. A deletion of C:\\dir\\x.old ends up as "x.old|" on a line of its own.
            std::string source = items[i].substr(items[i].find_last_of('\\') + 1);
            std::string target = items[i + 1].empty() ? "" : items[i + 1].substr(items[i + 1].find_last_of('\\') + 1);
            out += source + "|" + target + "\n";
        }
    }
    RegCloseKey(key);
    return out;
}

}  // namespace

class CopySafety : public CopyTest {
protected:
    // Replaces the fixture's windows with fresh ones. Tests that run several copies in one loop
    // call it before each, so button states and status text of the previous copy cannot satisfy a
    // check.
    void NewWindows()
    {
        delete Windows;
        Windows = new COPYWINDOWS();
    }
    // Puts two files and an uninstall record in place as an installed version 1.0.
    // ExpectEarlierVersion checks for exactly this state, so the two have to be changed together.
    void MakeEarlierVersion()
    {
        ASSERT_TRUE(WriteFileBytes(Target + "\\app.exe", "old program"));
        ASSERT_TRUE(WriteFileBytes(Target + "\\help.txt", "old help"));
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, RecordKey().c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
                  ERROR_SUCCESS);
        // The sizes of string values count the closing zero: "1.0" takes 4 bytes, and the file
        // list takes 16 + 1 = 17.
        RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, (const BYTE*)"1.0", 4);
        RegSetValueExA(key, "UninstallFiles", 0, REG_SZ, (const BYTE*)"app.exe|help.txt", 17);
        RegCloseKey(key);
    }
    // Checks that the target folder and the record are exactly as MakeEarlierVersion left them.
    // Whole lists are compared, so a leftover file or an additional registry value fails as well
    // as a missing one.
    void ExpectEarlierVersion()
    {
        // A second name of a file that was held open goes at the restart with the lock.
        LINES files = Listing(Target);
        // Runs from the end so that erasing an entry does not move one still to be looked at. The
        // test comes before the decrement, which keeps the unsigned index right for an empty list.
        for (size_t i = files.size(); i-- > 0;) {
            // An .old file is forgiven only if the system has it down for deletion, that is, with
            // an empty target after the bar. Any other .old file stays in the list and fails the
            // comparison below.
            if (files[i].size() > 4 && files[i].substr(files[i].size() - 4) == ".old" &&
                PendingRenames().find(files[i] + "|\n") != std::string::npos) {
                DeleteFileA((Target + "\\" + files[i]).c_str());
                files.erase(files.begin() + i);
            }
        }
        EXPECT_EQ(files, (LINES{"app.exe", "help.txt"}));
        EXPECT_EQ(ReadFileBytes(Target + "\\app.exe"), "old program");
        EXPECT_EQ(ReadFileBytes(Target + "\\help.txt"), "old help");
        // Comparing the whole map also catches values that the undone run added, such as a
        // Publisher.
        EXPECT_EQ(Record(), (std::map<std::string, std::string>{{"DisplayVersion", "1.0"},
                                                                {"UninstallFiles", "app.exe|help.txt"}}));
    }
};

// Makes one good archive, derives each faulty one by changing a few bytes, and runs the copy on
// each. Every case must end with a single message, an empty target folder, no record and the
// outcome "failed".
TEST_F(CopySafety, ArchivesThatCannotBeInstalledStopBeforeAnythingIsWritten)
{
    // a.txt and b.txt have the same content, so their sizes and checksums agree. In the
    // overlapping case b.txt can then point at a.txt's data without a mismatch in those fields.
    ASSERT_TRUE(MakeZip(Root + "\\good.zip", {{"a.txt", std::string(3000, 'a')}, {"b.txt", std::string(3000, 'a')},
                                              {"c.txt", std::string(20000, 'c')}}));
    const std::string good = ReadFileBytes(Root + "\\good.zip");
    // Each entry has a local header (PK 3 4) before its data and a central one (PK 1 2) in the
    // directory at the end. Index 0 is a.txt, 1 is b.txt and 2 is c.txt in both lists.
    const std::vector<size_t> local = Headers(good, 3, 4), central = Headers(good, 1, 2);
    ASSERT_EQ(local.size(), 3u);
    ASSERT_EQ(central.size(), 3u);

    // The directory sits at the end of a zip file, so half the file has none. That is why this
    // case expects the same text as an absent archive.
    std::string truncated = good.substr(0, good.size() / 2);
    std::string damaged = good;
    // The data follows the 30 fixed bytes of the local header, the name (length at 26) and the
    // extra field (length at 28). For c.txt that is 30 + 5 + the extra length.
    const size_t cdata = local[2] + 30 + Read16(good, local[2] + 26) + Read16(good, local[2] + 28);
    // Inverts ten bytes of packed data and leaves the headers alone, so the archive still opens
    // and only the content of c.txt is wrong.
    for (size_t i = cdata + 2; i < cdata + 12; i++) damaged[i] = (char)~damaged[i];
    std::string method = good;
    // The method is stored twice, at 8 in the local header and at 10 in the central one. Both are
    // changed so that they agree and the method itself is the only thing to object to.
    Write16(method, local[1] + 8, 12);
    Write16(method, central[1] + 10, 12);
    std::string overlapping = good;
    // Offset 42 of a central header holds the position of the local header; b.txt now claims the
    // bytes that belong to a.txt.
    Write32(overlapping, central[1] + 42, (unsigned long)local[0]);
    std::string expanding = good;
    // Both headers now state an unpacked size of 1000 for c.txt, while its data unpacks to 20000
    // bytes.
    Write32(expanding, local[2] + 22, 1000);
    Write32(expanding, central[2] + 24, 1000);

    const struct {
        const char* Name;
        const std::string* Archive;     // null: no setup.fil at all
        int TextId;
        const char* Entry;
    } cases[] = {
        {"missing", nullptr, IDS_CHECK_ARCHIVE_MISSING, ""},
        {"truncated", &truncated, IDS_CHECK_ARCHIVE_MISSING, ""},
        {"damaged data", &damaged, IDS_CHECK_ARCHIVE_DAMAGED, "c.txt"},
        {"unsupported method", &method, IDS_CHECK_ARCHIVE_UNSUPPORTED, "b.txt"},
        {"overlapping entries", &overlapping, IDS_CHECK_ARCHIVE_OVERSIZED, "b.txt"},
        {"expanding entry", &expanding, IDS_CHECK_ARCHIVE_OVERSIZED, "c.txt"},
        {"four bytes", nullptr, IDS_CHECK_ARCHIVE_MISSING, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes the archive of the previous case; otherwise the "missing" case would find it.
        DeleteFileA((Dist + "\\setup.fil").c_str());
        if (c.Archive) {
            ASSERT_TRUE(WriteFileBytes(Dist + "\\setup.fil", *c.Archive));
        }
        // This case has a null Archive like "missing" but writes its own file: a local header
        // signature with nothing after it.
        if (std::string(c.Name) == "four bytes") {
            ASSERT_TRUE(WriteFileBytes(Dist + "\\setup.fil", "PK\x03\x04"));
        }
        Config("IniKey", IniKey);
        Config("AppName", "CopyProd");
        // The box list and the outcome outlive a copy, so they are cleared for each case; the
        // count of one box below depends on it.
        Boxes.clear();
        SETUP::ResetOutcome();
        NewWindows();

        // True here does not mean that the product was installed: the copy fails in all these
        // cases, and the result is read from GetOutcome.
        ASSERT_TRUE(RunCopy());

        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Squash(Boxes[0]), Filled(c.TextId, "$FILE", "setup.fil", "$ENTRY", c.Entry));
        EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_FAILED);
        EXPECT_TRUE(Listing(Target).empty()) << Listing(Target).size();
        EXPECT_TRUE(Record().empty());
        // After the failure the user can go back or cancel but not go on.
        EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_BACK));
        EXPECT_TRUE(Windows->Enabled(IDC_WIZARD_CANCEL));
        EXPECT_FALSE(Windows->Enabled(IDC_WIZARD_NEXT));
        EXPECT_TRUE(gHookCalls.size() <= 1u);
        // Emptied at the end of each case so that the limit of one call applies to each copy
        // separately.
        gHookCalls.clear();
    }
}

// Holds app.exe open while a new version is copied over the old one and answers the question about
// it in three ways. The first answer is Retry with the file still locked, so the same question
// must come a second time.
TEST_F(CopySafety, AFileInUseIsRetriedReplacedAtTheRestartOrEverythingGoesBack)
{
    const struct {
        const char* Name;
        int Answer;         // to the second question, the first is always Retry
        const char* After;  // app.exe once the copy ended
        SETUP::OUTCOME Outcome;
        int Status;
    } cases[] = {
        {"retry after the program let go", IDRETRY, "new program", SETUP::OUTCOME_FINISHED, IDS_COPY_DONE},
        {"ignore", IDIGNORE, "old program", SETUP::OUTCOME_RESTART, IDS_COPY_RESTART_NEEDED},
        {"cancel", IDABORT, "old program", SETUP::OUTCOME_CANCELLED, IDS_COPY_UNDONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // help.txt stands before the locked app.exe and z.txt after it, so the cancel case covers
        // more than the file in use: help.txt must have its old content and z.txt must not be
        // there.
        ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"help.txt", "new help"}, {"app.exe", "new program"}, {"z.txt", "z"}}));
        MakeEarlierVersion();
        Config("IniKey", IniKey);
        Config("AppName", "CopyProd");
        Boxes.clear();
        SETUP::ResetOutcome();
        NewWindows();
        // Share mode 0 refuses every other open of the file, for reading too, until this handle is
        // closed.
        HANDLE lock = CreateFileA((Target + "\\app.exe").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);

        int asked = 0;
        ASSERT_TRUE(RunCopy([&](const std::string&) {
            if (++asked == 1)
                return IDRETRY;
            // In the retry case the lock is released while the second question is open, so the
            // attempt that follows it succeeds. Marking the handle invalid prevents a second
            // CloseHandle after the copy.
            if (c.Answer == IDRETRY) {
                CloseHandle(lock);
                lock = INVALID_HANDLE_VALUE;
            }
            return c.Answer;
        }));
        // Has to happen before the checks, because ReadFileBytes could not open app.exe while the
        // lock is held.
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);

        ASSERT_GE(Boxes.size(), 2u);
        EXPECT_EQ(Squash(Boxes[0]), Filled(IDS_FILE_IN_USE_QUESTION, "$FILE", Target + "\\app.exe", "$HOLDER", ""));
        EXPECT_EQ(Boxes[1], Boxes[0]);
        EXPECT_EQ(ReadFileBytes(Target + "\\app.exe"), c.After);
        EXPECT_EQ(SETUP::GetOutcome(), c.Outcome);
        if (c.Outcome == SETUP::OUTCOME_CANCELLED) {
            ExpectEarlierVersion();
        } else {
            EXPECT_EQ(ReadFileBytes(Target + "\\help.txt"), "new help");
            // The record lists the files in the order of the archive, not sorted.
            EXPECT_EQ(Record()["UninstallFiles"], "help.txt|app.exe|z.txt");
            EXPECT_EQ(Windows->Status(), Text(c.Status));
        }
        if (c.Outcome == SETUP::OUTCOME_RESTART) {
            // The new program waits beside the old one for the restart, and the old one's
            // second name goes at the restart too.
            LINES files = Listing(Target);
            // In sorted order the six are Setup.ins, app.exe, the .new file, the .old file,
            // help.txt and z.txt, which is why indexes 2 and 3 are used below.
            ASSERT_EQ(files.size(), 6u) << ::testing::PrintToString(files);
            const std::string beside = files[2], aside = files[3];
            EXPECT_EQ(beside.substr(beside.size() - 4), ".new") << beside;
            EXPECT_EQ(ReadFileBytes(Target + "\\" + beside), "new program");
            EXPECT_EQ(aside.substr(aside.size() - 4), ".old") << aside;
            std::string pending = PendingRenames();
            // The waiting file must be set to become app.exe, and the second name must have an
            // empty target, which means deletion.
            EXPECT_NE(pending.find(beside + "|app.exe\n"), std::string::npos) << pending;
            EXPECT_NE(pending.find(aside + "|\n"), std::string::npos) << pending;
            DeleteFileA((Target + "\\" + beside).c_str());
            DeleteFileA((Target + "\\" + aside).c_str());
        } else if (c.Outcome == SETUP::OUTCOME_FINISHED) {
            EXPECT_EQ(Listing(Target), (LINES{"Setup.ins", "app.exe", "help.txt", "z.txt"}));
        }
        // The next case starts from MakeEarlierVersion again, so files and record of this one must
        // go. Deleting a name that a case did not produce simply fails.
        for (const char* name : {"app.exe", "help.txt", "z.txt", "Setup.ins"}) DeleteFileA((Target + "\\" + name).c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, RecordKey().c_str());
    }
}

// Plays a run by hand, with each journal call ahead of the change it covers, and lets it end
// unfinished. CompleteInterruptedRun must then restore files, folders and registry from the
// journal alone.
TEST_F(CopySafety, TheNextStartUndoesWhatAKilledRunLeft)
{
    MakeEarlierVersion();
    // Widens the path character by character, which is right for plain ASCII paths.
    const std::wstring target(Target.begin(), Target.end());
    {
        JOURNAL journal;
        ASSERT_TRUE(journal.Begin(STRING(IniKey.c_str()), STRING(Target.c_str())));
        // One call with the deepest path covers both folders made below; the final listing shows
        // that neither is left.
        ASSERT_TRUE(journal.BeforeFolders(target + L"\\new\\deeper"));
        ASSERT_TRUE(CreateDirectoryA((Target + "\\new").c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA((Target + "\\new\\deeper").c_str(), NULL));
        ASSERT_TRUE(journal.BeforeFile(target + L"\\new\\deeper\\added.txt"));
        ASSERT_TRUE(WriteFileBytes(Target + "\\new\\deeper\\added.txt", "added"));
        // Unlike added.txt, this file exists already. The call must come before the move, which
        // destroys the old content that the undo has to bring back.
        ASSERT_TRUE(journal.BeforeFile(target + L"\\app.exe"));
        ASSERT_TRUE(WriteFileBytes(Target + "\\app.exe.~1.tmp", "new program"));
        ASSERT_TRUE(MoveFileExA((Target + "\\app.exe.~1.tmp").c_str(), (Target + "\\app.exe").c_str(),
                                MOVEFILE_REPLACE_EXISTING));
        ASSERT_TRUE(journal.BeforeKey(HKEY_LOCAL_MACHINE, STRING(RecordKey().c_str())));
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordKey().c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        // One value is changed and one is added, so the undo has to restore the first and remove
        // the second.
        RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, (const BYTE*)"2.0", 4);
        RegSetValueExA(key, "Publisher", 0, REG_SZ, (const BYTE*)"Quendal", 8);
        RegCloseKey(key);
        const std::string type = TypeName("Killed");
        // None of this key exists yet. The check after the undo looks at the top key of the type,
        // so the parent keys created along with it must go too.
        ASSERT_TRUE(journal.BeforeKey(HKEY_CLASSES_ROOT, STRING((type + "\\Shell\\open\\command").c_str())));
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (type + "\\Shell\\open\\command").c_str(), 0, NULL, 0,
                                  KEY_ALL_ACCESS, NULL, &key, NULL),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        // The process ends here without a word: the journal stays on disk.
    }
    // Makes sure the change really took place; otherwise the checks after the undo would pass
    // without proving anything.
    ASSERT_EQ(ReadFileBytes(Target + "\\app.exe"), "new program");

    ASSERT_TRUE(LogitOption(("/LOGIT:" + Root + "\\next.log").c_str()));
    EXPECT_TRUE(SETUP::CompleteInterruptedRun(STRING(IniKey.c_str())));
    // The log is closed before its content is read below.
    LogitOption("/LOGITCLOSE");

    ExpectEarlierVersion();
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, "QuendalCopyTest.Killed"));
    EXPECT_NE(ReadFileBytes(Root + "\\next.log").find("the last installation was interrupted"), std::string::npos);
    // Done once: the journal is gone.
    EXPECT_FALSE(SETUP::CompleteInterruptedRun(STRING(IniKey.c_str())));
}

// A file of a folder the run makes is taken for new without a look; one that another
// program puts there meanwhile is still the other program's after the undo.
TEST_F(CopySafety, AFileAnotherProgramPutsIntoANewFolderSurvivesTheUndo)
{
    // Through the copy step: the question about old.txt is the moment the other program
    // writes new\\b.txt; a damaged last entry makes the copy undo everything.
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "undone" : "finished");
        ASSERT_TRUE(WriteFileBytes(Target + "\\old.txt", "old"));
        // The order matters: new/a.txt makes the folder, the question about old.txt follows, and
        // only then comes new/b.txt, so the other program's file is there before the copy reaches
        // its own.
        ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"new/a.txt", "a"}, {"old.txt", "new old"}, {"new/b.txt", "ours"},
                                                   {"z.txt", std::string(20000, 'z')}}));
        if (damaged) {
            std::string archive = ReadFileBytes(Dist + "\\setup.fil");
            const std::vector<size_t> local = Headers(archive, 3, 4);
            ASSERT_EQ(local.size(), 4u);
            // Finds the packed data of z.txt, the fourth entry, in the same way as in the first
            // test.
            const size_t data = local[3] + 30 + Read16(archive, local[3] + 26) + Read16(archive, local[3] + 28);
            for (size_t i = data + 2; i < data + 12; i++) archive[i] = (char)~archive[i];
            ASSERT_TRUE(WriteFileBytes(Dist + "\\setup.fil", archive));
        }
        Config("IniKey", IniKey);
        Config("AppName", "CopyProd");
        Config("AskOverwrite", "old.txt");
        Boxes.clear();
        SETUP::ResetOutcome();
        NewWindows();
        // The box is already counted when the answer is asked for, so a size of 1 means the
        // overwrite question. It is answered with Yes after the other file is written; a later box
        // gets OK.
        ASSERT_TRUE(RunCopy([&](const std::string&) {
            if (Boxes.size() == 1) WriteFileBytes(Target + "\\new\\b.txt", "theirs");
            return Boxes.size() == 1 ? IDYES : IDOK;
        }));
        if (damaged) {
            ASSERT_EQ(Boxes.size(), 2u);
            EXPECT_EQ(Squash(Boxes[1]), Filled(IDS_CHECK_ARCHIVE_DAMAGED, "$FILE", "setup.fil", "$ENTRY", "z.txt"));
            // The folder was made by the run, but it has to stay because it still holds the other
            // program's file; new\\a.txt, z.txt and Setup.ins are gone.
            EXPECT_EQ(Listing(Target), (LINES{"new", "new\\b.txt", "old.txt"}));
            EXPECT_EQ(ReadFileBytes(Target + "\\new\\b.txt"), "theirs");
            EXPECT_EQ(ReadFileBytes(Target + "\\old.txt"), "old");
            EXPECT_TRUE(Record().empty());
        } else {
            // Written over as any existing file is.
            EXPECT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_FINISHED);
            EXPECT_EQ(Listing(Target), (LINES{"Setup.ins", "new", "new\\a.txt", "new\\b.txt", "old.txt", "z.txt"}));
            EXPECT_EQ(ReadFileBytes(Target + "\\new\\b.txt"), "ours");
            EXPECT_EQ(Record()["UninstallFiles"], "new/a.txt|old.txt|new/b.txt|z.txt");
        }
        // Each name is tried as a file and as a folder, and the call that does not fit fails. The
        // files in "new" come before "new" itself, since only an empty folder can be removed.
        for (const char* name : {"new\\a.txt", "new\\b.txt", "new", "old.txt", "z.txt", "Setup.ins"}) {
            DeleteFileA((Target + "\\" + name).c_str());
            RemoveDirectoryA((Target + "\\" + name).c_str());
        }
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, RecordKey().c_str());
    }

    // A killed run: its journal is played back by the next start.
    ASSERT_TRUE(WriteFileBytes(Target + "\\old.txt", "old"));
    const std::wstring target(Target.begin(), Target.end());
    {
        JOURNAL journal;
        ASSERT_TRUE(journal.Begin(STRING(IniKey.c_str()), STRING(Target.c_str())));
        ASSERT_TRUE(journal.BeforeFolders(target + L"\\made"));
        ASSERT_TRUE(CreateDirectoryA((Target + "\\made").c_str(), NULL));
        BOOL assumed = FALSE;
        // The second argument reports whether the file was taken for new because its folder was
        // made by this run.
        ASSERT_TRUE(journal.BeforeFile(target + L"\\made\\mine.txt", &assumed));
        EXPECT_TRUE(assumed);
        ASSERT_TRUE(WriteFileBytes(Target + "\\made\\mine.txt", "mine"));
        // Written without telling the journal first, as another program would do it.
        ASSERT_TRUE(WriteFileBytes(Target + "\\made\\theirs.txt", "theirs"));
        ASSERT_TRUE(journal.BeforeFile(target + L"\\made\\theirs.txt", &assumed));
        EXPECT_TRUE(assumed);
        // The exclusive create finds it there: the record is taken back before it is touched.
        ASSERT_TRUE(journal.NotNew(target + L"\\made\\theirs.txt"));
        ASSERT_TRUE(WriteFileBytes(Target + "\\made\\theirs.txt.~1.tmp", "replaced"));
        ASSERT_TRUE(MoveFileExA((Target + "\\made\\theirs.txt.~1.tmp").c_str(),
                                (Target + "\\made\\theirs.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
        // A file in a folder the run did not make is looked up as always.
        ASSERT_TRUE(journal.BeforeFile(target + L"\\old.txt", &assumed));
        EXPECT_FALSE(assumed);
        ASSERT_TRUE(WriteFileBytes(Target + "\\old.txt.~1.tmp", "changed"));
        ASSERT_TRUE(MoveFileExA((Target + "\\old.txt.~1.tmp").c_str(), (Target + "\\old.txt").c_str(),
                                MOVEFILE_REPLACE_EXISTING));
    }
    ASSERT_TRUE(SETUP::CompleteInterruptedRun(STRING(IniKey.c_str())));
    // mine.txt is removed as the run's own file, while its folder stays for the sake of
    // theirs.txt.
    EXPECT_EQ(Listing(Target), (LINES{"made", "made\\theirs.txt", "old.txt"}));
    EXPECT_EQ(ReadFileBytes(Target + "\\made\\theirs.txt"), "theirs");
    EXPECT_EQ(ReadFileBytes(Target + "\\old.txt"), "old");
}

// The journal accepts names outside the target folder and the product's keys, and nothing exists
// under them at that moment, so they count as created by the run. Playing it back must still leave
// alone what appears there later.
TEST_F(CopySafety, AJournalNamingThingsOutsideTheProductChangesNothingThere)
{
    const std::string victim = Root + "\\victim.txt";
    HKEY key;
    {
        JOURNAL journal;
        ASSERT_TRUE(journal.Begin(STRING(IniKey.c_str()), STRING(Target.c_str())));
        ASSERT_TRUE(journal.BeforeFile(std::wstring(victim.begin(), victim.end())));
        ASSERT_TRUE(journal.BeforeKey(HKEY_CLASSES_ROOT, STRING("CLSID\\{QuendalCopyTestPlanted}")));
        ASSERT_TRUE(journal.BeforeKey(HKEY_LOCAL_MACHINE, STRING("Software\\QuendalCopyTestPlanted")));
    }
    // Made after the journal named them, as a user's own file and a key the run never made.
    ASSERT_TRUE(WriteFileBytes(victim, "keep me"));
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QuendalCopyTestPlanted", 0, NULL, 0, KEY_ALL_ACCESS,
                              NULL, &key, NULL),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The start still reports that it dealt with an interrupted run, although the file and the key
    // named in it are left as they are.
    ASSERT_TRUE(SETUP::CompleteInterruptedRun(STRING(IniKey.c_str())));
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\QuendalCopyTestPlanted"));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\QuendalCopyTestPlanted");
}

namespace {

// A drive letter of the test prefix on a fresh 1 MB tmpfs, made from the Linux side; the
// root is empty when this machine does not allow the mount.
class SMALLDRIVE {
public:
    // Picks a free letter, mounts the small volume and links the letter to it. Whatever goes
    // wrong, Root ends up empty, which callers must check before using the drive.
    SMALLDRIVE()
    {
        char prefix[MAX_PATH];
        // The result is 0 without the variable and the needed size if the buffer is too small, so
        // both cases are turned away.
        DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
        if (n == 0 || n >= sizeof prefix) return;
        DWORD drives = GetLogicalDrives();
        // From the top, away from the letters the removal tests map from 'Q' on.
        for (char letter = 'Y'; letter >= 'Q' && Root.empty(); letter--) {
            // Bit 0 stands for A, so Y is bit 24; a set bit means that the letter is taken.
            if (drives & (1u << (letter - 'A'))) continue;
            Mount = "/tmp/quendal-small-" + std::to_string(GetCurrentProcessId());
            // Wine finds its drives through links in dosdevices, named with a lower-case letter
            // and a colon.
            Link = std::string(prefix, n) + "/dosdevices/" + (char)(letter - 'A' + 'a') + ":";
            Root = std::string(1, letter) + ":\\";
        }
        if (Root.empty()) return;
        // The steps are joined with && so that the link appears only after a successful mount. The
        // quotes keep a prefix path with spaces together.
        Unix("mkdir -p " + Mount + " && mount -t tmpfs -o size=1m quendal-small " + Mount + " && ln -sfn " + Mount +
             " '" + Link + "'");
        // Unix does not wait for the shell, so the drive is polled for up to ten seconds.
        if (!uidriver::WaitFor([&] { return Small(); }, 10000)) {
            // Joined with semicolons so that each step is tried even if an earlier one fails. With
            // Root cleared the destructor has nothing left to do.
            Unix("rm -f '" + Link + "'; umount " + Mount + "; rmdir " + Mount);
            Root.clear();
        }
    }
    ~SMALLDRIVE()
    {
        if (Root.empty()) return;
        Unix("rm -f '" + Link + "'; umount " + Mount + "; rmdir " + Mount);
        // Waits until the letter is really gone, because the commands run on after Unix returns.
        uidriver::WaitFor([&] { return GetFileAttributesA(Root.c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000);
    }
    // A copy would unmount the volume in its destructor while the original still uses it.
    SMALLDRIVE(const SMALLDRIVE&) = delete;
    SMALLDRIVE& operator=(const SMALLDRIVE&) = delete;

    std::string Root;

private:
    // Checks the size and not just that the drive answers: a letter that leads to an ordinary disk
    // would report far more than the limit of 2 MB.
    bool Small() const
    {
        ULARGE_INTEGER total;
        return GetDiskFreeSpaceExA(Root.c_str(), NULL, &total, NULL) && total.QuadPart <= 2 * 1024 * 1024;
    }
    static void Unix(const std::string& command)
    {
        // Z: is Wine's usual letter for the Linux root. The command is put in double quotes, so it
        // may contain single quotes but no double ones.
        std::string line = "Z:\\bin\\sh -c \"" + command + "\"";
        STARTUPINFOA startup = {sizeof(startup)};
        PROCESS_INFORMATION process;
        // CreateProcess gets a writable copy with a closing zero, since it may modify the command
        // line.
        std::vector<char> text(line.begin(), line.end());
        text.push_back(0);
        // Neither a failed start nor the exit code is reported. Closing the handles does not end
        // the process.
        if (CreateProcessA(NULL, text.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    std::string Mount, Link;
};

}  // namespace

// The product needs a little over 3 MB and the volume has 1 MB in all, so the copy must refuse
// with one message that names the folder.
TEST_F(CopySafety, AProductLargerThanItsVolumeStopsBeforeWritingThere)
{
    SMALLDRIVE drive;
    if (drive.Root.empty())
        GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";
    ASSERT_TRUE(MakeZip(Dist + "\\setup.fil", {{"small.txt", "s"}, {"big.dat", std::string(3 * 1024 * 1024, 'b')}}));
    Config("IniKey", IniKey);
    Config("AppName", "CopyProd");
    const std::string target = drive.Root + "Big Product";
    gInstallDir = target.c_str();

    ASSERT_TRUE(RunCopy());

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("free space"), std::string::npos) << Boxes[0];
    EXPECT_NE(Boxes[0].find(target), std::string::npos) << Boxes[0];
    EXPECT_EQ(SETUP::GetOutcome(), SETUP::OUTCOME_FAILED);
    // The volume must be quite empty: neither the product folder nor small.txt, which would have
    // fitted, may be there.
    EXPECT_TRUE(Listing(drive.Root).empty());
    EXPECT_TRUE(Record().empty());
}
