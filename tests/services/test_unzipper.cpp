// The archive reader on archives built here with libzip (or patched byte by byte where libzip
// will not write what a test needs).
#include <gtest/gtest.h>
#include <windows.h>
#include <zip.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "services/unzipper.h"
#include "tests/support/scratch.h"

namespace {

// One entry for MakeZip to write. A name ending in "/" becomes a directory entry and its data is
// then ignored. The defaults give a stored file without extra field or attributes, so a test
// spells out just the members it is about.
struct ITEM {
    std::string name;
    std::string data;
    bool deflate = false;
    time_t mtime = 0;           // DOS time, 0 leaves libzip's own
    // Zero would be a valid time, 1970-01-01, so "none" has to be negative.
    long long exacttime = -1;   // extended timestamp field, -1 for none
    // Zero is a real host system (ZIP_OPSYS_DOS), so -1 marks "leave the attributes alone".
    int opsys = -1;             // with attributes: host system of the external attributes
    zip_uint32_t attributes = 0;
};

// A file that cannot be opened gives the text "<missing>" instead of an empty string, so one
// comparison tells an absent file from an empty one. Binary mode keeps CR LF pairs and zero bytes
// as they are on disk.
std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

// Replaces whatever the file held. A failed open ends this function and marks the test as failed,
// but the caller runs on, because ASSERT_NE only returns from the function it stands in.
void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// True for directories as well as files; where the difference matters, the tests look at the
// directory attribute themselves.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Wide and with the long-path prefix, so that entries deeper than MAX_PATH go too.
void RemoveTreeW(const std::wstring& dir)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // In a do-while loop, continue jumps to the condition, so the next entry is still
            // fetched. Without this test the recursion would run into the directory itself and its
            // parent.
            if (name == L"." || name == L"..") continue;
            std::wstring path = dir + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTreeW(path);
            } else {
                // DeleteFileW refuses read-only files, and the attribute tests leave some behind.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(h, &found));
        // The search handle has to be closed before the directory is removed, since an open one
        // keeps the directory in use.
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

// The prefix switches off path normalization, so dir must be absolute and use backslashes. Each
// byte is widened on its own, which is right for plain ASCII paths.
void RemoveTree(const std::string& dir) { RemoveTreeW(L"\\\\?\\" + std::wstring(dir.begin(), dir.end())); }

// Every file below dir, as paths relative to it.
void ListTree(const std::string& dir, const std::string& prefix, std::vector<std::string>* out)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    // A missing directory adds nothing. The result is appended to out, so callers pass an empty
    // vector.
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        // Directories are descended into but not reported themselves: bin\tool.exe under dir
        // yields "bin/tool.exe", while an empty folder leaves no trace in the list.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListTree(dir + "\\" + name, prefix + name + "/", out);
        else
            out->push_back(prefix + name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

// Writes the items in the given order, which is the order the tests expect a reader to list them
// in. libzip reads the data buffers when the archive is closed, so items must stay alive and
// unchanged until zip_close has returned.
void MakeZip(const std::string& path, const std::vector<ITEM>& items)
{
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const ITEM& item : items) {
        zip_int64_t index;
        if (!item.name.empty() && item.name.back() == '/') {
            index = zip_dir_add(za, item.name.c_str(), 0);
        } else {
            // The last argument 0 leaves the buffer with the caller: libzip neither copies nor
            // frees it, and the string in the item remains its owner.
            zip_source_t* source = zip_source_buffer(za, item.data.data(), item.data.size(), 0);
            index = zip_file_add(za, item.name.c_str(), source, 0);
            // Storing is requested explicitly because libzip's default method compresses. Tests
            // that alter single data bytes need the content to stand in the archive as it is.
            zip_set_file_compression(za, (zip_uint64_t)index, item.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        ASSERT_GE(index, 0) << item.name;
        if (item.mtime) zip_file_set_mtime(za, (zip_uint64_t)index, item.mtime, 0);
        if (item.exacttime >= 0) {
            // The field holds a flag byte, where 1 says that a modification time follows, and then
            // the time as four bytes, lowest first. 2208988800 is 0x83AA7E80 and gives 80 7E AA
            // 83, so times up to the unsigned 32-bit limit fit.
            zip_uint8_t field[5] = {1, (zip_uint8_t)item.exacttime, (zip_uint8_t)(item.exacttime >> 8),
                                    (zip_uint8_t)(item.exacttime >> 16), (zip_uint8_t)(item.exacttime >> 24)};
            zip_file_extra_field_set(za, (zip_uint64_t)index, 0x5455, ZIP_EXTRA_FIELD_NEW, field, 5,
                                     ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
        }
        if (item.opsys >= 0)
            zip_file_set_external_attributes(za, (zip_uint64_t)index, 0, (zip_uint8_t)item.opsys, item.attributes);
    }
    // Nothing reaches the disk before this call, so an error in writing or compressing shows up
    // here.
    ASSERT_EQ(zip_close(za), 0);
}

// Applies patch to the local and the central header of the named entry: patch receives the
// archive bytes and the offsets of both header signatures.
template <class PATCH>
void PatchEntryHeaders(const std::string& path, const std::string& name, PATCH patch)
{
    // The whole archive is read, changed in memory and written back. A patch must overwrite bytes
    // in place: inserting or removing some would shift the positions that the central directory
    // and the end record store.
    std::string bytes = ReadFileBytes(path);
    size_t local = std::string::npos, central = std::string::npos;
    // 46 is the fixed length of a central header, so the length fields read below lie inside the
    // buffer for either header type. The end record and its 22 bytes need no scan.
    for (size_t i = 0; i + 46 < bytes.size(); ++i) {
        if (bytes.compare(i, 4, "PK\3\4") == 0) {
            // The name length is two bytes, low byte first, at offset 26 of a local header and 28
            // of a central one. The casts keep bytes above 127 from turning negative.
            size_t length = (unsigned char)bytes[i + 26] | ((unsigned char)bytes[i + 27] << 8);
            if (bytes.compare(i + 30, length, name) == 0 && length == name.size()) local = i;
        } else if (bytes.compare(i, 4, "PK\1\2") == 0) {
            size_t length = (unsigned char)bytes[i + 28] | ((unsigned char)bytes[i + 29] << 8);
            if (bytes.compare(i + 46, length, name) == 0 && length == name.size()) central = i;
        }
    }
    // A misspelled name or an entry that was never written stops here, before patch could index
    // with npos.
    ASSERT_NE(local, std::string::npos) << name;
    ASSERT_NE(central, std::string::npos) << name;
    patch(bytes, local, central);
    WriteFileBytes(path, bytes);
}

// Last write time in seconds since 1970, or -1 if the path does not exist. It works for
// directories too, which the folder time test relies on.
long long UnixWriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    ULONGLONG ticks = ((ULONGLONG)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    // A FILETIME counts steps of 100 nanoseconds from 1601. Dividing by ten million gives seconds,
    // and 11644473600 is the number of seconds between 1601 and 1970.
    return (long long)(ticks / 10000000ULL) - 11644473600LL;
}

// The question box's stand-in: records what it was shown and answers as told.
struct QUESTIONS {
    BOOL answer = TRUE;
    std::vector<std::string> titles, texts;
};
// AnswerQuestion is called through a plain function pointer and has no way to receive the fixture,
// so it finds the current test's record here. SetUp points this at the fixture's member and
// TearDown clears it.
QUESTIONS* gQuestions = nullptr;

// Title and text are recorded before the answer is given. TRUE lets the existing file be replaced,
// FALSE keeps it.
BOOL AnswerQuestion(HWND, const STRING& title, const STRING& text)
{
    gQuestions->titles.push_back(title.Printable());
    gQuestions->texts.push_back(text.Printable());
    return gQuestions->answer;
}

// Gives each test an empty directory of its own under the temp path and makes it the current one,
// so that a relative name such as "setup.fil" resolves there. The target directory is only named,
// not created, which leaves room for tests about its creation.
class Unzipper : public ::testing::Test {
protected:
    std::string root, target, archive;
    QUESTIONS questions;
    char previousdir[MAX_PATH] = "";

    void SetUp() override
    {
        // The static initializer runs in the first SetUp and keeps the library loaded for later
        // tests. Its path is built from the executable's directory, so it does not depend on the
        // current directory, which SetUp changes.
        static HMODULE texts = [] {
            char exe[MAX_PATH];
            GetModuleFileNameA(NULL, exe, MAX_PATH);
            std::string dir(exe);
            dir.resize(dir.find_last_of('\\'));
            return LoadLibraryA((dir + "\\unzipper_texts.dll").c_str());
        }();
        ASSERT_NE(texts, nullptr);
        gResourceModule = texts;
        gNoAssert = TRUE;
        gQuestions = &questions;
        gpfnUnzipperAsk = AnswerQuestion;

        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "qunzip_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Names of parameterized tests contain "/", which would split the directory name into
        // several levels.
        for (char& c : root)
            if (c == '/') c = '_';
        // Leftovers of an aborted run have to go first, or CreateDirectoryA would fail on the
        // existing directory.
        RemoveTree(root);
        ASSERT_TRUE(CreateDirectoryA(root.c_str(), NULL));
        GetCurrentDirectoryA(MAX_PATH, previousdir);
        SetCurrentDirectoryA(root.c_str());
        target = root + "\\target";
        archive = root + "\\setup.fil";
    }

    void TearDown() override
    {
        // Windows does not remove a directory that is the current one of a process, so the old
        // directory is restored before root is deleted.
        SetCurrentDirectoryA(previousdir);
        RemoveTree(root);
        gQuestions = nullptr;
    }

    // The tests expect "<missing>" here, which means that no log was written at all.
    std::string AssertLog() { return ReadFileBytes(root + "\\assert.log"); }

    // A fresh target holding the given files with the text "old".
    void PrepareTarget(const std::vector<std::string>& existing)
    {
        RemoveTree(target);
        CreateDirectoryA(target.c_str(), NULL);
        for (const std::string& name : existing) {
            std::string path = target + "\\" + name;
            // Starts behind the target's own path and makes each parent in turn: for
            // "conf/user.cfg" the slash becomes a backslash and target\conf is created. A parent
            // that already exists just makes the call fail, which is harmless.
            for (size_t i = target.size() + 1; i < path.size(); ++i)
                if (path[i] == '/' || path[i] == '\\') {
                    path[i] = '\\';
                    CreateDirectoryA(path.substr(0, i).c_str(), NULL);
                }
            WriteFileBytes(path, "old");
        }
    }
};

// Collects name and size of each entry from first to last. The walk restarts with GetFirst, so it
// can be repeated on the same reader.
std::vector<std::pair<std::string, long long>> Walk(UNZIPPER& reader)
{
    std::vector<std::pair<std::string, long long>> entries;
    STRING name;
    long long size = reader.GetFirst(name);
    // The end is marked by an empty name. A size of 0 would not do, since folders and empty files
    // have it too.
    while (name.NotEmpty()) {
        entries.push_back({name.Printable(), size});
        size = reader.GetNext(name);
    }
    return entries;
}

TEST_F(Unzipper, ListsEntriesInArchiveOrderWithSizes)
{
    // The sizes add up to 10 + 30 + 0 + 60 = 100, the expected Total; the deflated entry counts
    // with its unpacked size. The backslash in the second name is expected back as a slash.
    MakeZip(archive, {{"readme.txt", std::string(10, 'r')},
                      {"bin\\tool.exe", std::string(30, 't'), true},
                      {"conf/", ""},
                      {"conf/user.cfg", std::string(60, 'u')}});
    UNZIPPER reader("setup.fil", STRING(), STRING());
    EXPECT_EQ(reader.Total, 100);
    EXPECT_EQ(reader.Count(), 4);
    std::vector<std::pair<std::string, long long>> expected = {
        {"readme.txt", 10}, {"bin/tool.exe", 30}, {"conf/", 0}, {"conf/user.cfg", 60}};
    EXPECT_EQ(Walk(reader), expected);

    // Walk has already reached the end, so another GetNext must overwrite the "x" with an empty
    // string that is not null, and a following GetFirst must start over.
    STRING name("x");
    EXPECT_EQ(reader.GetNext(name), 0);
    EXPECT_TRUE(name.IsEmpty() && !name.IsNull());
    EXPECT_EQ(reader.GetFirst(name), 10);
    EXPECT_STREQ(name.Printable(), "readme.txt");
    EXPECT_EQ(reader.GetNext(name), 30);
    EXPECT_EQ(AssertLog(), "<missing>");
}

TEST_F(Unzipper, EmptyArchiveHasNoEntries)
{
    // The smallest valid archive: the end record's four signature bytes and 18 zero bytes for its
    // counts, sizes, offset and comment length.
    WriteFileBytes(archive, std::string("PK\5\6", 4) + std::string(18, '\0'));
    UNZIPPER reader(archive.c_str(), "", "");
    EXPECT_EQ(reader.Total, 0);
    STRING name;
    EXPECT_EQ(reader.GetFirst(name), 0);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(AssertLog(), "<missing>");
}

TEST_F(Unzipper, UnlistableArchiveIsReportedAndWalksNothing)
{
    MakeZip(archive, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    std::string good = ReadFileBytes(archive);
    std::string badcentral = good;
    // The replacement has the same length, so the end record still points to the right place and
    // just the signature found there is wrong.
    badcentral.replace(badcentral.find(std::string("PK\1\2", 4)), 4, "XX\1\2");
    // An end record without comment is 22 bytes long, so cutting 12 bytes leaves its first 10,
    // with the signature but without the directory's size and position.
    struct { const char* what; std::string bytes; bool create; } cases[] = {
        {"missing", "", false},
        {"no zip", "this is plain text, not an archive", true},
        {"empty file", "", true},
        {"cut before the end record", good.substr(0, good.size() - 12), true},
        {"damaged central directory", badcentral, true},
        {"four bytes", ReadFileBytes(scratch::FixturePath("setup_4bytes.fil")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(archive.c_str());
        // The log is removed for each case, so a line written in one case cannot fail the next.
        DeleteFileA((root + "\\assert.log").c_str());
        if (c.create) WriteFileBytes(archive, c.bytes);
        UNZIPPER reader(archive.c_str(), "", "");
        EXPECT_EQ(reader.Count(), 0);
        EXPECT_EQ(reader.Total, 0);
        STRING name;
        reader.GetFirst(name);
        EXPECT_TRUE(name.IsEmpty());
        EXPECT_FALSE(reader.Readable());
        EXPECT_EQ(AssertLog(), "<missing>");
        EXPECT_EQ(reader.Extract("a.txt", target.c_str()), 0);
    }
}

TEST_F(Unzipper, WildcardRules)
{
    struct { const char* pattern; const char* name; BOOL match; } cases[] = {
        {"*.cfg", "conf/user.cfg", TRUE},
        {"*.cfg", "user.cfg", TRUE},
        {"*.CFG", "Conf/User.cfg", TRUE},
        {"*.cfg", "user.cfg.bak", FALSE},
        {"conf/*", "conf/a/b/c.txt", TRUE},
        {"*", "", TRUE},
        {"a*b*c", "axxbyyc", TRUE},
        {"a*b*c", "axxbyy", FALSE},
        {"?.txt", "a.txt", TRUE},
        {"?.txt", "ab.txt", FALSE},
        {"a?b", "a/b", TRUE},
        {"[abc].txt", "B.txt", TRUE},
        {"[abc].txt", "d.txt", FALSE},
        {"[a-c]x", "bx", TRUE},
        {"[A-C]x", "bx", TRUE},
        {"[a-c]x", "dx", FALSE},
        {"[!a-c]x", "dx", TRUE},
        {"[^a-c]x", "ax", FALSE},
        {"[]]", "]", TRUE},
        {"[a-]", "-", TRUE},
        {"[ab", "[ab", TRUE},
        {"data/*/[0-9][0-9].dat", "data/x/y/42.dat", TRUE},
        {"data/*/[0-9][0-9].dat", "data/x/4a.dat", FALSE},
        {"user.cfg", "conf/user.cfg", FALSE},
        {"*user.cfg", "conf/user.cfg", TRUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UNZIPPER::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(Unzipper, ProtectionKeepsExistingFilesByNameOrPattern)
{
    // One entry is literally called "[a-c]onf.txt", and "bonf.txt" is a name that it would match
    // if it were read as a set.
    MakeZip(archive, {{"conf/user.cfg", "new"}, {"[a-c]onf.txt", "new"}, {"bonf.txt", "new"}, {"readme.txt", "new"}});
    // The list is split at "|", and text after ";" does not belong to the name. A file is kept
    // when it is listed and already there; a listed file that does not exist yet is written as
    // usual.
    struct { const char* protect; const char* entry; bool existing; bool kept; } cases[] = {
        {"conf/user.cfg", "conf/user.cfg", true, true},
        {"CONF/USER.CFG", "conf/user.cfg", true, true},
        {"conf\\user.cfg", "conf/user.cfg", true, true},
        {"*.cfg", "conf/user.cfg", true, true},
        {"c?nf/*", "conf/user.cfg", true, true},
        {"readme.txt|*.cfg;kept settings|other", "conf/user.cfg", true, true},
        {"*.ini", "conf/user.cfg", true, false},
        {"*.cfg", "conf/user.cfg", false, false},
        {"conf/user.cfg", "conf/user.cfg", false, false},
        // Without "*" or "?" a set is plain text.
        {"[a-c]onf/user.cfg", "conf/user.cfg", true, false},
        {"[a-c]onf.txt", "[a-c]onf.txt", true, true},
        {"[a-c]onf.txt", "bonf.txt", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.protect) + " / " + c.entry);
        PrepareTarget(c.existing ? std::vector<std::string>{c.entry} : std::vector<std::string>{});
        UNZIPPER reader(archive.c_str(), "", c.protect);
        // Starts at -1, a value neither outcome produces, so a call that leaves it unset is
        // noticed.
        int extracted = -1;
        // Keeping a protected file counts as success: the result is 1 either way, and the second
        // value tells whether the file was written.
        EXPECT_EQ(reader.Extract(c.entry, target.c_str(), &extracted), 1);
        EXPECT_EQ(extracted, c.kept ? 0 : 1);
        EXPECT_EQ(ReadFileBytes(target + "\\" + c.entry), c.kept ? "old" : "new");
    }
    // The record covers the whole loop, so this shows that protection works without a question in
    // each case.
    EXPECT_TRUE(questions.texts.empty());
}

TEST_F(Unzipper, QuestionBeforeReplacingAListedFile)
{
    MakeZip(archive, {{"conf/user.cfg", "new"}, {"readme.txt", "new"}});
    // An item of the ask list is "name;description", and the first one that fits supplies the
    // description; without one the entry name is shown. Protection is settled first, so a
    // protected existing file is kept unasked even when the answer would be TRUE. Without an
    // existing file there is nothing to ask about.
    struct {
        const char* ask;
        const char* protect;
        bool existing;
        BOOL answer;
        const char* question;   // NULL: no question
        bool kept;
    } cases[] = {
        {"conf/user.cfg;your settings", "", true, FALSE, "Replace the existing file your settings?", true},
        {"conf/user.cfg;your settings", "", true, TRUE, "Replace the existing file your settings?", false},
        {"conf/user.cfg", "", true, FALSE, "Replace the existing file conf/user.cfg?", true},
        {"readme.txt;x|CONF\\USER.CFG;second", "", true, FALSE, "Replace the existing file second?", true},
        {"conf/user.cfg;first|conf/user.cfg;again", "", true, TRUE, "Replace the existing file first?", false},
        {"conf/user.cfg;your settings", "", false, FALSE, NULL, false},
        {"conf/user.cfg;your settings", "*.cfg", true, TRUE, NULL, true},
        {"conf/user.cfg;your settings", "conf/user.cfg", false, FALSE, NULL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ask) + " / " + c.protect);
        PrepareTarget(c.existing ? std::vector<std::string>{"conf/user.cfg"} : std::vector<std::string>{});
        // Empties the record so that the count below belongs to this case. The assignment leaves
        // the object where it is, so gQuestions stays valid.
        questions = QUESTIONS();
        questions.answer = c.answer;
        UNZIPPER reader(archive.c_str(), c.ask, c.protect);
        int extracted = -1;
        EXPECT_EQ(reader.Extract("conf/user.cfg", target.c_str(), &extracted), 1);
        EXPECT_EQ(extracted, c.kept ? 0 : 1);
        EXPECT_EQ(ReadFileBytes(target + "\\conf\\user.cfg"), c.kept ? "old" : "new");
        if (c.question) {
            // Must be an ASSERT, because the next lines index the first element.
            ASSERT_EQ(questions.texts.size(), 1u);
            EXPECT_EQ(questions.texts[0], c.question);
            EXPECT_EQ(questions.titles[0], "Replace file");
        } else {
            EXPECT_TRUE(questions.texts.empty());
        }
    }
}

TEST_F(Unzipper, LongQuestionIsCut)
{
    MakeZip(archive, {{"a.txt", "new"}});
    PrepareTarget({"a.txt"});
    std::string description(3000, 'd');
    UNZIPPER reader(archive.c_str(), ("a.txt;" + description).c_str(), "");
    EXPECT_EQ(reader.Extract("a.txt", target.c_str()), 1);
    ASSERT_EQ(questions.texts.size(), 1u);
    // The text before the description has 26 characters, so of the 3000 letters 997 remain (26 +
    // 997 = 1023) and the closing question mark is cut off.
    EXPECT_EQ(questions.texts[0].size(), 1023u);
    EXPECT_EQ(questions.texts[0], ("Replace the existing file " + description).substr(0, 1023));
}

TEST_F(Unzipper, MissingTargetDirectoryIsMadeAlongThePath)
{
    MakeZip(archive, {{"readme.txt", "text"}, {"a/b/c.txt", "deep"}});
    std::string bin = root + "\\Apps\\Vex\\Bin";
    UNZIPPER reader(archive.c_str(), "", "");
    // The directories before the last separator come first; the last one only with an entry.
    EXPECT_EQ(reader.Extract("not-in-archive.txt", bin.c_str()), 0);
    EXPECT_TRUE(Exists(root + "\\Apps\\Vex"));
    EXPECT_FALSE(Exists(bin));
    EXPECT_EQ(reader.Extract("readme.txt", bin.c_str()), 1);
    EXPECT_EQ(ReadFileBytes(bin + "\\readme.txt"), "text");
    // A target with a trailing separator and an entry name with backslashes must lead to the same
    // entry and path as the plain forms.
    EXPECT_EQ(reader.Extract("a\\b\\c.txt", (bin + "\\").c_str()), 1);
    EXPECT_EQ(ReadFileBytes(bin + "\\a\\b\\c.txt"), "deep");
}

TEST_F(Unzipper, StoredAndDeflatedContentIsExact)
{
    std::string text;
    // Repetitive lines that compress well, spread over far more than one buffer. The CR LF endings
    // would reveal any text mode translation.
    for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
    std::string binary;
    unsigned seed = 12345;
    // Pseudo-random bytes hardly compress, so both methods are tried on difficult input. The fixed
    // seed gives the same bytes in each run, and the unsigned arithmetic wraps around by
    // definition.
    for (int i = 0; i < 300000; ++i) binary += (char)((seed = seed * 1103515245 + 12345) >> 24);
    MakeZip(archive, {{"text.txt", text, true}, {"binary.bin", binary, false}, {"packed.bin", binary, true},
                      {"empty.txt", ""}, {"folder/", ""}});
    UNZIPPER reader(archive.c_str(), "", "");
    for (const auto& entry : Walk(reader)) EXPECT_EQ(reader.Extract(entry.first.c_str(), target.c_str()), 1) << entry.first;
    EXPECT_EQ(ReadFileBytes(target + "\\text.txt"), text);
    EXPECT_EQ(ReadFileBytes(target + "\\binary.bin"), binary);
    EXPECT_EQ(ReadFileBytes(target + "\\packed.bin"), binary);
    EXPECT_EQ(ReadFileBytes(target + "\\empty.txt"), "");
    // A plain file named "folder" would also exist, so the directory attribute is tested.
    DWORD attributes = GetFileAttributesA((target + "\\folder").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(Unzipper, KeepsModificationTimesAndAttributes)
{
    const time_t even = 1614834368;     // 2021-03-04 05:06:08 UTC
    const long long exact = 1614834369; // odd: DOS time cannot hold it
    ITEM dos{"dos.txt", "d"};
    dos.mtime = even;
    ITEM precise{"precise.txt", "p"};
    // The DOS time is one second below the exact one, so the result shows which of the two was
    // used: the extended timestamp has to win.
    precise.mtime = even;
    precise.exacttime = exact;
    ITEM readonly{"readonly.txt", "r"};
    readonly.opsys = ZIP_OPSYS_DOS;
    // With DOS as host system the low byte of the attributes has the same bits as the Windows file
    // attributes.
    readonly.attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ITEM unixreadonly{"unixro.txt", "u"};
    unixreadonly.opsys = ZIP_OPSYS_UNIX;
    // With Unix as host system the file mode stands in the upper 16 bits. Mode 0444 has no write
    // bit and must give a read-only file; 0644 below lets the owner write and must not.
    unixreadonly.attributes = 0100444u << 16;
    ITEM unixwritable{"unixrw.txt", "w"};
    unixwritable.opsys = ZIP_OPSYS_UNIX;
    unixwritable.attributes = 0100644u << 16;
    MakeZip(archive, {dos, precise, readonly, unixreadonly, unixwritable});

    UNZIPPER reader(archive.c_str(), "", "");
    // The second round meets the files of the first, so read-only and hidden ones have to be
    // replaced and must get their attributes again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "new files" : "replacing read-only and hidden files");
        for (const auto& entry : Walk(reader)) EXPECT_EQ(reader.Extract(entry.first.c_str(), target.c_str()), 1);
        EXPECT_EQ(UnixWriteTime(target + "\\dos.txt"), (long long)even);
        EXPECT_EQ(UnixWriteTime(target + "\\precise.txt"), exact);
        EXPECT_EQ(GetFileAttributesA((target + "\\readonly.txt").c_str()) &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                  (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        EXPECT_TRUE(GetFileAttributesA((target + "\\unixro.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_FALSE(GetFileAttributesA((target + "\\unixrw.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(ReadFileBytes(target + "\\readonly.txt"), "r");
    }
}

TEST_F(Unzipper, TimesAfter2038AndFolderTimes)
{
    // The signed 32-bit range ends at 2147483647, so a reader that took the field as signed would
    // get a date before 1970.
    const long long in2040 = 2208988800LL;   // 2040-01-01 00:00:00 UTC, above the signed range
    const long long folderexact = 2209075201LL;
    ITEM exact{"exact.txt", "e"};
    exact.mtime = (time_t)in2040;
    exact.exacttime = in2040;
    ITEM folder{"dated/", ""};
    // One second less makes the DOS time even and different from the exact one, so a folder that
    // got its time from the DOS stamp would be noticed.
    folder.mtime = (time_t)(folderexact - 1);
    folder.exacttime = folderexact;
    MakeZip(archive, {exact, {"dos.txt", "d"}, folder, {"dated/inside.txt", "i"}});
    // libzip cannot write a DOS stamp after 2038, so it is set in the headers: 2040-01-01 01:00:00.
    PatchEntryHeaders(archive, "dos.txt", [](std::string& bytes, size_t local, size_t central) {
        // Low byte first, the time is 0x0800, which is hour 1, and the date is 0x7821: year 1980 +
        // 60, month 1, day 1.
        const unsigned char stamp[4] = {0x00, 0x08, 0x21, 0x78};   // time, date
        // Time and date stand at offset 10 of the local header and at 12 of the central one, which
        // has one more two-byte field ahead of them. Both copies are set so that they agree.
        memcpy(&bytes[local + 10], stamp, 4);
        memcpy(&bytes[central + 12], stamp, 4);
    });

    UNZIPPER reader(archive.c_str(), "", "");
    for (const auto& entry : Walk(reader)) EXPECT_EQ(reader.Extract(entry.first.c_str(), target.c_str()), 1);
    EXPECT_EQ(UnixWriteTime(target + "\\exact.txt"), in2040);
    EXPECT_EQ(UnixWriteTime(target + "\\dos.txt"), in2040 + 3600);
    // The file written into the folder after it does not move the folder's time.
    EXPECT_EQ(UnixWriteTime(target + "\\dated"), folderexact);
}

TEST_F(Unzipper, CurrentDirectoryPrefixesAreDropped)
{
    // As tar.exe and bsdtar write an archive of ".".
    MakeZip(archive, {{"./", ""}, {"./readme.txt", "r"}, {"./bin/", ""}, {"././bin/tool.exe", "t"},
                      {".//docs/a.txt", "a"}});
    // The file is on the protection list but does not exist yet, so the first extraction still
    // writes it; the list takes effect further down.
    UNZIPPER reader(archive.c_str(), "", "readme.txt");
    auto entries = Walk(reader);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.first);
    // Five entries were written and four are listed: "./" has nothing left once the prefix is
    // gone.
    EXPECT_EQ(names, (std::vector<std::string>{"readme.txt", "bin/", "bin/tool.exe", "docs/a.txt"}));
    for (const auto& entry : entries) EXPECT_EQ(reader.Extract(entry.first.c_str(), target.c_str()), 1) << entry.first;
    std::vector<std::string> files;
    ListTree(target, "", &files);
    // The order of a directory search is not guaranteed, so the names are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bin/tool.exe", "docs/a.txt", "readme.txt"}));
    EXPECT_EQ(ReadFileBytes(target + "\\bin\\tool.exe"), "t");

    // The prefix is dropped from a name the caller gives too, before the protection list sees it.
    WriteFileBytes(target + "\\readme.txt", "mine");
    int extracted = -1;
    EXPECT_EQ(reader.Extract("./readme.txt", target.c_str(), &extracted), 1);
    EXPECT_EQ(extracted, 0);
    EXPECT_EQ(ReadFileBytes(target + "\\readme.txt"), "mine");
    // The name shrinks to nothing, which stands for the target itself: a success with nothing
    // extracted.
    EXPECT_EQ(reader.Extract("./", target.c_str(), &extracted), 1);
    EXPECT_EQ(extracted, 0);
}

TEST_F(Unzipper, TenThousandEntries)
{
    std::vector<ITEM> items;
    long long total = 0;
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        // The entries go round 50 folders, 200 files in each: number 7 is d07/f00007.txt and 9999
        // is d49/f09999.txt.
        snprintf(name, sizeof name, "d%02d/f%05d.txt", i % 50, i);
        items.push_back({name, "entry " + std::to_string(i)});
        total += (long long)items.back().data.size();
    }
    MakeZip(archive, items);
    UNZIPPER reader(archive.c_str(), "", "d07/*");
    EXPECT_EQ(reader.Count(), 10000);
    EXPECT_EQ(reader.Total, total);
    auto entries = Walk(reader);
    ASSERT_EQ(entries.size(), 10000u);
    EXPECT_EQ(entries.front().first, "d00/f00000.txt");
    EXPECT_EQ(entries.back().first, "d49/f09999.txt");

    STRING name;
    int ok = 0;
    // Extracting in the middle of a walk must not disturb its position, or entries would be
    // skipped or repeated and the sum would miss 10000.
    for (reader.GetFirst(name); name.NotEmpty(); reader.GetNext(name)) ok += reader.Extract(name, target.c_str());
    EXPECT_EQ(ok, 10000);
    EXPECT_EQ(ReadFileBytes(target + "\\d00\\f00000.txt"), "entry 0");
    EXPECT_EQ(ReadFileBytes(target + "\\d49\\f09999.txt"), "entry 9999");
    std::vector<std::string> files;
    ListTree(target, "", &files);
    EXPECT_EQ(files.size(), 10000u);
    // Names looked up out of walk order are found too.
    WriteFileBytes(target + "\\d07\\f00007.txt", "mine");
    int extracted = -1;
    EXPECT_EQ(reader.Extract("d07/f00007.txt", target.c_str(), &extracted), 1);
    EXPECT_EQ(extracted, 0);
    // The neighbour in d08 is replaced, which shows that the protection pattern is confined to its
    // own folder.
    EXPECT_EQ(reader.Extract("d08/f00008.txt", target.c_str(), &extracted), 1);
    EXPECT_EQ(extracted, 1);
    EXPECT_EQ(ReadFileBytes(target + "\\d07\\f00007.txt"), "mine");
}

TEST_F(Unzipper, LongNamesAreListedWhole)
{
    // 5 + 250 + 1 + 40 + 4 gives 300 characters, more than MAX_PATH without the target in front,
    // while each single part stays below the 255 that the file system allows.
    std::string longname = "long/" + std::string(250, 'n') + "/" + std::string(40, 'm') + ".txt";
    MakeZip(archive, {{longname, "far"}, {"short.txt", "near"}});
    UNZIPPER reader(archive.c_str(), "", "");
    auto entries = Walk(reader);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, longname);
    // Paths the system cannot make fail cleanly; where it can, the content is exact.
    std::string path = target + "\\" + longname;
    for (char& c : path)
        if (c == '/') c = '\\';
    // Whether such a path can be made depends on the system's long path setting, so both outcomes
    // are accepted.
    if (reader.Extract(longname.c_str(), target.c_str()) == 1) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        std::wstring wide = L"\\\\?\\" + std::wstring(path.begin(), path.end());
        ASSERT_TRUE(GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(data.nFileSizeLow, 3u);
    } else {
        EXPECT_FALSE(Exists(path));
    }
    EXPECT_EQ(reader.Extract("short.txt", target.c_str()), 1);
    EXPECT_EQ(ReadFileBytes(target + "\\short.txt"), "near");
}

TEST_F(Unzipper, EntriesThatCannotBeDecodedFail)
{
    MakeZip(archive, {{"plain.txt", "plain data"}, {"secret.txt", "secret data"},
                      {"imploded.txt", "old method"}, {"damaged.txt", "damaged data"}});
    // Encrypted: general purpose flag bit 0 in both headers.
    PatchEntryHeaders(archive, "secret.txt", [](std::string& b, size_t local, size_t central) {
        // The flags stand at offset 6 of the local header and at 8 of the central one; both are
        // changed so that the headers do not contradict each other.
        b[local + 6] |= 1;
        b[central + 8] |= 1;
    });
    PatchEntryHeaders(archive, "imploded.txt", [](std::string& b, size_t local, size_t central) {
        // The method number stands at offset 8 of the local header and at 10 of the central one.
        b[local + 8] = 6;
        b[central + 10] = 6;
    });
    PatchEntryHeaders(archive, "damaged.txt", [](std::string& b, size_t local, size_t) {
        // The data begins behind the 30 fixed bytes, the name and the extra fields, whose lengths
        // come from the local header. The fourth byte is flipped: "damaged data" becomes "dam4ged
        // data". The size still fits, so the checksum is what gives it away.
        size_t names = (unsigned char)b[local + 26] | ((unsigned char)b[local + 27] << 8);
        size_t extras = (unsigned char)b[local + 28] | ((unsigned char)b[local + 29] << 8);
        b[local + 30 + names + extras + 3] ^= 0x55;
    });
    PrepareTarget({"damaged.txt"});
    UNZIPPER reader(archive.c_str(), "", "");
    EXPECT_EQ(reader.Count(), 4);
    struct { const char* name; int result; const char* content; } cases[] = {
        {"plain.txt", 1, "plain data"},
        {"secret.txt", 0, "<missing>"},
        {"imploded.txt", 0, "<missing>"},
        // The file already there stays as it was.
        {"damaged.txt", 0, "old"},
    };
    for (const auto& c : cases) {
        int extracted = -1;
        EXPECT_EQ(reader.Extract(c.name, target.c_str(), &extracted), c.result) << c.name;
        // Here the value is 1 even for entries that fail: it says that writing was attempted,
        // while the result tells whether it worked.
        EXPECT_EQ(extracted, 1) << c.name;
        EXPECT_EQ(ReadFileBytes(target + "\\" + c.name), c.content) << c.name;
    }
    std::vector<std::string> files;
    ListTree(target, "", &files);
    std::sort(files.begin(), files.end());
    // Nothing else may remain in the target, neither a partial nor a temporary file from the
    // failed entries.
    EXPECT_EQ(files, (std::vector<std::string>{"damaged.txt", "plain.txt"}));
}

TEST_F(Unzipper, HostileNamesNeverLeaveTheTarget)
{
    std::string absolute = root + "\\escape_absolute.txt";
    // Names that climb out of the target, start at a root, drive or share, consist of dots and
    // spaces in one part, mean a device, address a stream, or have an empty or "." part in the
    // middle.
    std::vector<std::string> hostile = {
        "../escape1.txt", "a/../../escape2.txt", "..\\escape3.txt", "/escape4.txt", "\\escape5.txt",
        "C:escape6.txt", absolute, "\\\\server\\share\\escape7.txt", "//server/share/escape8.txt",
        "ok/.../escape9.txt", "ok/. ./escape10.txt", "CON", "con.txt", "dir/NUL.log", "AUX", "PRN .txt",
        "LPT1", "com9.dat", "x:stream", "safe.txt:hidden", "a//b.txt", "a/./b.txt",
    };
    std::vector<ITEM> items;
    for (const std::string& name : hostile) items.push_back({name, "hostile"});
    items.push_back({"safe/ok.txt", "fine"});
    // Two dots inside a longer part are harmless; a check that just searched for ".." would reject
    // this name.
    items.push_back({"dots.in.name..txt", "fine"});
    MakeZip(archive, items);

    CreateDirectoryA(target.c_str(), NULL);
    UNZIPPER reader(archive.c_str(), "", "");
    // Refused names are still listed and counted; the refusal comes with Extract.
    ASSERT_EQ(reader.Count(), (int)items.size());
    for (const std::string& name : hostile) {
        int extracted = -1;
        EXPECT_EQ(reader.Extract(name.c_str(), target.c_str(), &extracted), 0) << name;
        // Unlike entries that fail while being decoded, these report 0, so they are turned away
        // before any writing is attempted.
        EXPECT_EQ(extracted, 0) << name;
    }
    EXPECT_EQ(reader.Extract("safe/ok.txt", target.c_str()), 1);
    EXPECT_EQ(reader.Extract("dots.in.name..txt", target.c_str()), 1);

    std::vector<std::string> inside, everywhere;
    ListTree(target, "", &inside);
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::string>{"dots.in.name..txt", "safe/ok.txt"}));
    // Searching root as well finds files that climbed one level above the target. The two checks
    // on drive C below cover names that begin at a drive's root, which this search cannot see.
    ListTree(root, "", &everywhere);
    std::sort(everywhere.begin(), everywhere.end());
    EXPECT_EQ(everywhere, (std::vector<std::string>{"setup.fil", "target/dots.in.name..txt", "target/safe/ok.txt"}));
    EXPECT_FALSE(Exists("C:\\escape4.txt"));
    EXPECT_FALSE(Exists("C:\\escape5.txt"));
}

TEST_F(Unzipper, NonAsciiNamesAreListedExactlyAndWrittenExactly)
{
    // If converted to the nearest ASCII characters, this name would read "../escape.txt" and lead
    // out of the target.
    const std::string fullwidth = "\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\x8F" "escape.txt";   // U+FF0E U+FF0E U+FF0F
    // The literals are split because a hex escape takes in every hex digit that follows: "\x9C"
    // joined to "bersicht" would swallow the b.
    MakeZip(archive, {{"\xC3\x9C" "bersicht/stra\xC3\x9F" "e.txt", "utf-8"},   // flagged UTF-8
                      {"\x81" "ber.txt", "cp437"},                                 // no flag: code page 437
                      {fullwidth, "wide"}});
    UNZIPPER reader(archive.c_str(), "", "");
    auto entries = Walk(reader);
    ASSERT_EQ(entries.size(), 3u);
    // The UTF-8 name and the code page 437 name are both expected in the single-byte Windows code
    // page, where these letters are DC, DF and FC.
    EXPECT_EQ(entries[0].first, "\xDC" "bersicht/stra\xDF" "e.txt");
    EXPECT_EQ(entries[1].first, "\xFC" "ber.txt");
    CreateDirectoryA(target.c_str(), NULL);
    EXPECT_EQ(reader.Extract(entries[0].first.c_str(), target.c_str()), 1);
    EXPECT_EQ(reader.Extract(entries[1].first.c_str(), target.c_str()), 1);
    // The files are looked up through the wide functions, so the check does not depend on how a
    // narrow name would be converted.
    std::wstring wtarget(target.begin(), target.end());
    EXPECT_NE(GetFileAttributesW((wtarget + L"\\\u00DCbersicht\\stra\u00DFe.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW((wtarget + L"\\\u00FCber.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // A name with characters outside the code page is listed in UTF-8, never with look-alikes,
    // and written under its own name.
    EXPECT_EQ(entries[2].first, fullwidth);
    EXPECT_EQ(reader.Extract(entries[2].first.c_str(), target.c_str()), 1);
    EXPECT_NE(GetFileAttributesW((wtarget + L"\\\uFF0E\uFF0E\uFF0Fescape.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(Exists(root + "\\escape.txt"));
    std::vector<std::string> everywhere;
    ListTree(root, "", &everywhere);
    // Just the beginning of each path is compared, because the narrow search may return
    // substitutes for characters outside the code page.
    for (const std::string& file : everywhere) EXPECT_TRUE(file == "setup.fil" || file.rfind("target/", 0) == 0) << file;
}

TEST_F(Unzipper, SafeEntryPathRules)
{
    // Device names count regardless of case, extension, trailing space or folder, and the
    // superscript digit in the last case counts like a 1. Longer words such as "console" or
    // "com10" and the bare "lpt" are ordinary names. A slash at the end is allowed since it marks
    // a folder.
    struct { const wchar_t* path; BOOL safe; } cases[] = {
        {L"a.txt", TRUE}, {L"dir/sub/a.txt", TRUE}, {L"dir/", TRUE}, {L"a..b/c", TRUE},
        {L"console.txt", TRUE}, {L"com10.txt", TRUE}, {L"lpt.txt", TRUE}, {L"nulls/a", TRUE},
        {L"", FALSE}, {L"/a", FALSE}, {L"\\a", FALSE}, {L"c:/a", FALSE}, {L"a:b", FALSE},
        {L"../a", FALSE}, {L"a/..", FALSE}, {L"a/./b", FALSE}, {L"a//b", FALSE}, {L"a/ /b", FALSE},
        {L"CON", FALSE}, {L"dir/con.txt", FALSE}, {L"Nul", FALSE}, {L"com1", FALSE},
        {L"LPT9.log", FALSE}, {L"CONOUT$", FALSE}, {L"aux /b", FALSE}, {L"COM\u00b9", FALSE},
    };
    for (const auto& c : cases) EXPECT_EQ(UNZIPPER::IsSafeEntryPath(c.path), c.safe) << c.path;
}

}  // namespace
