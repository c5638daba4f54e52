/*
 * Tests FILENAME, from the form of names to operations on single files, and the OSYS functions
 * that create, list, copy and delete whole trees. The tests of names compare texts from tables;
 * those that touch the disk use FileOpsTest, whose helpers take names relative to a scratch
 * folder. They prepare and check files mostly through Win32 calls and the scratch helpers, so the
 * tested classes do not vouch for themselves. Directory links come from MakeDirectoryLink, which
 * tries Windows means first and then, under Wine, a Linux program.
 */
#include <windows.h>
#include <winioctl.h>
#include <share.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/osysfile.h"
#include "base/stringarray.h"
#include "runtime/quendal.h"
#include "tests/support/scratch.h"

namespace {

// Keeps a null STRING apart from an empty one, which several tests rely on, and passes the length
// so that an inner NUL survives.
std::string Str(const STRING& text) {
    return text.IsNull() ? "<null>" : std::string(text.Text(), text.Length());
}

std::vector<std::string> All(const STRINGARRAY& array) {
    std::vector<std::string> items;
    for (int i = 0; i < array.NumItems(); i++) items.push_back(Str(*array.Item(i)));
    return items;
}

bool IsReparse(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a reparse point.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The Linux path of a Windows path when running under Wine; empty elsewhere.
std::string UnixName(const std::string& path) {
    typedef char*(CDECL * UNIXNAMEPROC)(LPCWSTR);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    UNIXNAMEPROC unixname = reinterpret_cast<UNIXNAMEPROC>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    // Only Wine's kernel32 has this function. An empty result therefore also tells the callers
    // that they run on Windows.
    if (!unixname) return "";
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* name = unixname(wide);
    std::string result = name ? name : "";
    // The name was allocated on the process heap for the caller, so it is freed here once it has
    // been copied.
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Runs a Linux program under Wine and waits, bounded, until done() holds: the process handle
// Wine gives for a Linux program does not tell when it has ended.
template <class DONE>
bool RunUnix(const std::string& commandline, DONE done) {
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process;
    // CreateProcessA takes a pointer to writable text, hence the copy with its own closing zero.
    std::vector<char> line(commandline.begin(), commandline.end());
    line.push_back(0);
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // At most 1000 waits of 10 ms, about ten seconds. done is asked once more afterwards, so a
    // condition met during the last wait still counts.
    for (int i = 0; i < 1000 && !done(); i++) Sleep(10);
    return done();
}

// A junction where the system can make one (Windows); under Wine 8, which cannot, a symbolic
// link made from the Linux side, which Wine reports as a directory reparse point.
bool MakeDirectoryLink(const std::string& link, const std::string& target) {
    // A junction is an empty directory that is given mount point data. If any step fails the
    // directory is removed again and the Linux way is tried.
    if (CreateDirectoryA(link.c_str(), NULL)) {
        HANDLE hdir = CreateFileA(link.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
        std::wstring substitute = L"\\??\\", print;
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wide, MAX_PATH);
        substitute += wide;
        print = wide;
        // 16 bytes of header, then both names in UTF-16, each with a closing zero. For the target
        // "C:\t" the names have 8 and 4 characters, so the buffer takes 16 + (8 + 4 + 2) * 2 = 44
        // bytes, and the length field, which leaves out the first 8, says 36.
        std::vector<BYTE> buffer(16 + (substitute.size() + print.size() + 2) * 2, 0);
        WORD sublen = static_cast<WORD>(substitute.size() * 2);
        WORD printlen = static_cast<WORD>(print.size() * 2);
        WORD* fields = reinterpret_cast<WORD*>(buffer.data() + 8);
        *reinterpret_cast<DWORD*>(buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
        *reinterpret_cast<WORD*>(buffer.data() + 4) = static_cast<WORD>(buffer.size() - 8);
        // Offsets and lengths are in bytes, counted from the start of the names, and the lengths
        // leave out the closing zeros. In the example these are 0, 16, 18 and 8.
        fields[0] = 0;
        fields[1] = sublen;
        fields[2] = sublen + 2;
        fields[3] = printlen;
        memcpy(buffer.data() + 16, substitute.data(), sublen);
        memcpy(buffer.data() + 16 + sublen + 2, print.data(), printlen);
        DWORD returned = 0;
        BOOL ok = hdir != INVALID_HANDLE_VALUE &&
                  DeviceIoControl(hdir, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                  static_cast<DWORD>(buffer.size()), NULL, 0, &returned, NULL);
        // The handle was opened without sharing, so the directory could not be removed while it is
        // open.
        if (hdir != INVALID_HANDLE_VALUE) CloseHandle(hdir);
        // A successful call is not enough; the link counts only if the system also reports it as a
        // reparse point.
        if (ok && IsReparse(link)) return true;
        // With the directory still there, ln would put the link inside it and not in its place.
        RemoveDirectoryA(link.c_str());
    }
    std::string unixlink = UnixName(link), unixtarget = UnixName(target);
    // On Windows both names are empty, so a junction that could not be made ends here with false.
    if (unixlink.empty() || unixtarget.empty()) return false;
    return RunUnix("Z:\\bin\\ln -s \"" + unixtarget + "\" \"" + unixlink + "\"",
                   [&] { return IsReparse(link); });
}

// The scratch folder's removal leaves directory links alone; where a test made some, the
// folder is removed from the Linux side first.
class FileOpsTest : public scratch::SCRATCHTEST {
protected:
    FileOpsTest() : SCRATCHTEST("qfiles_") {}
    void TearDown() override {
        // Windows does not remove a directory that is the current one of a process, so the test
        // leaves the scratch folder first.
        SetCurrentDirectoryA(OldDir);
        if (LinksMade && !UnixName(Dir).empty()) {
            RunUnix("Z:\\bin\\rm -rf \"" + UnixName(Dir) + "\"",
                    [&] { return GetFileAttributesA(Dir.c_str()) == INVALID_FILE_ATTRIBUTES; });
        }
        // Comes last, because the base class removes whatever is left of the folder.
        SCRATCHTEST::TearDown();
    }

    std::string P(const std::string& relative) const { return Path(relative); }
    // The constructor of FILENAME expands placeholders, so a name such as "%USERNAME%.txt" that is
    // meant literally has to go through P.
    FILENAME F(const std::string& relative) const { return FILENAME(P(relative).c_str()); }
    // "<missing>" lets a test compare contents in one step and still tell a missing file from an
    // empty one.
    std::string Read(const std::string& relative) const {
        std::string bytes;
        return scratch::ReadWhole(P(relative), &bytes) ? bytes : "<missing>";
    }
    // Parents must come before their children, since CreateDirectoryA makes one level only. A
    // failed ASSERT leaves this helper but not the test that called it.
    void MakeDirs(std::initializer_list<const char*> dirs) const {
        for (const char* d : dirs) ASSERT_TRUE(CreateDirectoryA(P(d).c_str(), NULL)) << d;
    }
    bool IsDir(const std::string& relative) const {
        DWORD attributes = GetFileAttributesA(P(relative).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool Missing(const std::string& relative) const {
        return GetFileAttributesA(P(relative).c_str()) == INVALID_FILE_ATTRIBUTES;
    }
    // Runs work with the log going to a file of this folder and returns what was logged.
    template <class WORK>
    std::string Logged(WORK work) const {
        std::string name = P("logit.log");
        LogitOption(("/LOGIT:" + name).c_str());
        work();
        // Closed before reading, so that the file holds all that work has logged.
        LogitOption("/LOGITCLOSE");
        return Read("logit.log");
    }
    // A tree with nested and empty directories, bytes that text mode would change, and names
    // that placeholder expansion or the absolute-name rule would change.
    void MakeTree(const std::string& root) const {
        MakeDirs({root.c_str()});
        MakeDirs({(root + "\\empty").c_str(), (root + "\\sub").c_str(),
                  (root + "\\sub\\deep").c_str()});
        Write(root + "\\a.txt", "A");
        // The length is given because the text contains a NUL, where a plain C string would end.
        Write(root + "\\sub\\b.bin", std::string("1\r\n2\n\x1a\0end", 9));
        Write(root + "\\sub\\deep\\c.txt", "C");
        Write(root + "\\~$lock.txt", "lock");
        Write(root + "\\%USERNAME%.txt", "user");
    }

    // Set by a test before it tries to make its first link, so that TearDown clears up even when
    // the test ends early.
    bool LinksMade = false;
};

// The value is read straight from the registry, so the expected text does not come from FILENAME.
// A missing value gives "", and trailing backslashes are cut to match the normal form of FILENAME.
std::string ShellFolder(const char* value) {
    char data[MAX_PATH] = "";
    DWORD size = sizeof(data);
    RegGetValueA(HKEY_CURRENT_USER,
                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", value,
                 RRF_RT_REG_SZ, NULL, data, &size);
    std::string folder = data;
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

std::string UserName() {
    char name[256] = "";
    DWORD size = sizeof(name);
    GetUserNameA(name, &size);
    return name;
}

// The normal form has backslashes only and none at the end. This holds for a root too: "C:\"
// becomes "C:" and "\" becomes empty. The two leading backslashes of a share stay.
TEST(FileNameForm, NormalFormOnConstructionAndAssignment) {
    struct {
        const char* text;
        const char* normal;
    } cases[] = {
        {"C:/Temp/x/", "C:\\Temp\\x"}, {"C:\\", "C:"},          {"\\", ""},
        {"a\\\\\\", "a"},             {"rel/dir\\f.txt", "rel\\dir\\f.txt"},
        {"", ""},                     {"\\\\server\\share\\", "\\\\server\\share"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(FILENAME(c.text)), c.normal) << c.text;
        FILENAME assigned;
        assigned = c.text;
        EXPECT_EQ(Str(assigned), c.normal) << c.text;
    }
    // Null input gives an empty text, not a null one, which Str would show as "<null>".
    EXPECT_EQ(Str(FILENAME(static_cast<const char*>(NULL))), "");
    EXPECT_EQ(Str(FILENAME(STRING())), "");
    FILENAME assigned;
    // Assignment brings the text into normal form but leaves placeholders alone; only the
    // constructors expand them.
    assigned = STRING("%APPDATA%/x/");
    EXPECT_EQ(Str(assigned), "%APPDATA%\\x");
}

TEST(FileNamePlaceholders, ShellNamesExpandAtTheStartOnly) {
    const std::string appdata = ShellFolder("AppData");
    const std::string documents = ShellFolder("Personal");
    // Without these values the cases below would compare against paths that lack their beginning.
    ASSERT_FALSE(appdata.empty());
    ASSERT_FALSE(documents.empty());
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof(computer);
    GetComputerNameA(computer, &size);
    // Shell folders are replaced only at the start, in either spelling and in any case, while the
    // user and computer names are replaced further inside as well. "~" stands for the documents
    // folder only when a separator follows, and unknown names stay as written.
    struct {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"%appdata%\\Box", appdata + "\\Box"},
        {"$(APPDATA)\\Box", appdata + "\\Box"},
        {"%APPDATA%/Box/", appdata + "\\Box"},
        {"%APPDATA%", appdata},
        {"x\\%APPDATA%", "x\\%APPDATA%"},
        {"~\\notes.txt", documents + "\\notes.txt"},
        {"~", "~"},
        {"%USERHOME%\\a", documents + "\\a"},
        {"%USERDESKTOP%\\a", ShellFolder("Desktop") + "\\a"},
        {"D:\\%USERNAME%\\cfg", "D:\\" + UserName() + "\\cfg"},
        {"D:\\%username%\\%ComputerName%", "D:\\" + UserName() + "\\" + computer},
        {"%UNKNOWN%\\a", "%UNKNOWN%\\a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(FILENAME(c.text)), c.expanded) << c.text;
}

TEST(FileNamePlaceholders, SelfTempAndOwnShellStrings) {
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, sizeof(self));
    EXPECT_EQ(Str(FILENAME("<SELF>")), self);

    char tempdir[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("TEMP", tempdir, sizeof(tempdir)), 0u);
    // Built by assignment, which gives TEMP the same normal form as DirPart without expanding
    // anything in it.
    FILENAME expected;
    expected = tempdir;
    FILENAME first("<temp>"), second("<TMP>");
    EXPECT_EQ(Str(first.DirPart()), Str(expected));
    EXPECT_EQ(Str(second.DirPart()), Str(expected));
    // Each expansion gives a different name, and it is only a name: no file has been created for
    // it.
    EXPECT_NE(Str(first), Str(second));
    EXPECT_FALSE(first.Exists());

    // The table is filled once per process, by whichever expansion needs it first.
    FILENAME::ShellStringsInit();
    // The result of the call before is not checked, since an earlier expansion may have filled the
    // table already; only this one is sure to be FALSE.
    EXPECT_FALSE(FILENAME::ShellStringsInit());
    // The value ends in a backslash, yet the expanded name has just one between the parts. Setting
    // the same name again below replaces the value.
    EXPECT_TRUE(FILENAME::ShellStringSet("%QTESTDIR%", "D:\\qtest\\"));
    EXPECT_EQ(Str(FILENAME("%qtestdir%\\x")), "D:\\qtest\\x");
    EXPECT_EQ(Str(FILENAME("$(QTESTDIR)/y")), "D:\\qtest\\y");
    EXPECT_TRUE(FILENAME::ShellStringSet("%QTESTDIR%", "E:/other/"));
    EXPECT_EQ(Str(FILENAME("%QTESTDIR%\\x")), "E:\\other\\x");
}

TEST(FileNameJoin, DirAndName) {
    const std::string appdata = ShellFolder("AppData");
    // An absolute name wins over the directory, and "\b", "~x" and a name that becomes absolute by
    // expansion count as such. An empty or null directory stands for ".", and an empty or null
    // name gives the directory itself.
    struct {
        const char* dir;
        const char* name;
        std::string joined;
    } cases[] = {
        {"C:\\prog", "D:\\data\\a.txt", "D:\\data\\a.txt"},
        {"C:\\prog\\", "a.txt", "C:\\prog\\a.txt"},
        {"C:/prog/", "sub/a.txt", "C:\\prog\\sub\\a.txt"},
        {"", "a.txt", ".\\a.txt"},
        {NULL, "a.txt", ".\\a.txt"},
        {"C:\\a", "", "C:\\a"},
        {"C:\\a", NULL, "C:\\a"},
        {"C:\\a", "\\b", "\\b"},
        {"C:\\a", "~x", "~x"},
        {"C:\\", "a", "C:\\a"},
        {"C:\\x\\", "%APPDATA%\\y", appdata + "\\y"},
        {"%APPDATA%", "y", appdata + "\\y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(FILENAME(c.dir, c.name)), c.joined)
            << (c.dir ? c.dir : "NULL") << " + " << (c.name ? c.name : "NULL");
    }
    EXPECT_EQ(Str(FILENAME(STRING("C:\\p"), "n")), "C:\\p\\n");
    EXPECT_EQ(Str(FILENAME("C:\\p", STRING("n"))), "C:\\p\\n");
    // A middle part of "." disappears from the result.
    EXPECT_EQ(Str(FILENAME("C:\\a", ".", "b.txt")), "C:\\a\\b.txt");
    EXPECT_EQ(Str(FILENAME(STRING("C:\\a"), STRING("s"), STRING("b.txt"))), "C:\\a\\s\\b.txt");
    // One left-to-right pass: the text after a replacement is not searched again.
    EXPECT_EQ(Str(FILENAME("C:\\a\\.", ".", "b")), "C:\\a\\.\\b");
}

TEST(FileNameForm, LongPathsGetTheirLiteralForm) {
    // 270 characters are more than MAX_PATH, which is 260, so each path built with it is too long
    // for the ordinary form.
    const std::wstring deep(270, L'd');
    // Windows takes a path behind "\\?\" literally, so slashes and ".." have to be resolved before
    // the prefix is added, and a share needs "UNC\" in place of its two backslashes. Short,
    // relative and already literal paths stay unchanged.
    struct {
        std::wstring path, form;
    } cases[] = {
        {L"C:\\short\\a.txt", L"C:\\short\\a.txt"},
        {L"C:\\" + deep, L"\\\\?\\C:\\" + deep},
        {L"C:/x/../" + deep + L"/f.txt", L"\\\\?\\C:\\" + deep + L"\\f.txt"},
        {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
        {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},
        {L"relative\\" + deep, L"relative\\" + deep},
    };
    for (const auto& c : cases) {
        WSTRING form = FILENAME::LongForm(WSTRING(c.path.c_str()));
        EXPECT_EQ(std::wstring(form.Text()), c.form) << c.path.size();
    }
    // A UTF-8 name becomes UTF-16 as UTF-8; any other as the system code page reads it.
    EXPECT_EQ(std::wstring(FILENAME::WidePath(STRING("C:\\\xCE\xA9.txt", UNICODE_CPUTF8)).Text()), L"C:\\\u03a9.txt");
    // This expects a system code page in which the byte E9 is an e with an acute accent, as in
    // 1252.
    EXPECT_EQ(std::wstring(FILENAME::WidePath(STRING("C:\\\xE9.txt")).Text()), L"C:\\\u00e9.txt");
}

TEST(FileNameParts, DirPartNamePartAndIsAbsolute) {
    // A colon and a leading "~" end the directory part just as a backslash does. A bare name has
    // the directory ".", but "\f" has an empty one, so the two stay distinct. Any name with a
    // drive counts as absolute, even "C:file".
    struct {
        const char* name;
        const char* dir;
        const char* file;
        bool absolute;
    } cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir", "file.txt", true},
        {"file.txt", ".", "file.txt", false},
        {"C:file", "C:", "file", true},
        {"C:\\file", "C:", "file", true},
        {"rel\\f", "rel", "f", false},
        {"\\f", "", "f", true},
        {"~x", "~", "x", true},
        {"\\\\srv\\share\\f", "\\\\srv\\share", "f", true},
    };
    for (const auto& c : cases) {
        FILENAME name(c.name);
        EXPECT_EQ(Str(name.DirPart()), c.dir) << c.name;
        EXPECT_EQ(Str(name.NamePart()), c.file) << c.name;
        EXPECT_EQ(name.IsAbsolute(), c.absolute) << c.name;
    }
}

TEST_F(FileOpsTest, QueriesAndAttributes) {
    Write("f.txt", "12345");
    FILENAME file(P("f.txt").c_str());
    EXPECT_TRUE(file.Exists());
    EXPECT_TRUE(file.IsFile());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_TRUE(FileExists(P("f.txt").c_str()));
    EXPECT_EQ(file.Size(), 5);

    EXPECT_TRUE(file.SetReadOnly(TRUE));
    EXPECT_TRUE(file.GetAttributes() & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(file.SetReadOnly(FALSE));
    EXPECT_FALSE(file.GetAttributes() & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(file.SetAttributes(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(file.GetAttributes() & FILE_ATTRIBUTE_HIDDEN);

    // 2020-01-02 03:04:05 UTC, then one day later.
    auto settime = [&](long long seconds) {
        HANDLE h = CreateFileA(P("f.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING,
                               0, NULL);
        // The reverse of reading a FILETIME: seconds are moved from 1970 to 1601 and turned into
        // 100-nanosecond ticks, so that 0 gives 116444736000000000.
        ULONGLONG ticks = (seconds + 11644473600LL) * 10000000ULL;
        FILETIME ft = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SetFileTime(h, NULL, NULL, &ft);
        CloseHandle(h);
    };
    settime(1577934245LL);
    EXPECT_EQ(file.ModifyTime(), 1577934245LL);
    settime(1577934245LL + 86400);
    // The object remembers the time it has read once, so it still gives the old one; TRUE makes it
    // read the file again.
    EXPECT_EQ(file.ModifyTime(), 1577934245LL);
    EXPECT_EQ(file.ModifyTime(TRUE), 1577934245LL + 86400);
    FILENAME copy(file);
    EXPECT_EQ(copy.ModifyTime(), 1577934245LL + 86400);

    // For a missing file each query has its own answer: -1 for the size, 0 for the time and
    // INVALID_FILE_ATTRIBUTES for the attributes.
    FILENAME missing(P("missing.txt").c_str());
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.IsFile());
    EXPECT_EQ(missing.Size(), -1);
    EXPECT_EQ(missing.GetAttributes(), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(missing.SetReadOnly(TRUE));
    EXPECT_EQ(missing.ModifyTime(), 0);
    EXPECT_FALSE(missing.Delete());

    FILENAME dir(P("d").c_str());
    EXPECT_TRUE(dir.MakeDir());
    EXPECT_TRUE(dir.IsDirectory());
    EXPECT_FALSE(dir.IsFile());
    // MakeDir fails for a directory that exists, unlike OSYS::CreateDirectoryPath, which then
    // returns TRUE.
    EXPECT_FALSE(dir.MakeDir());
    EXPECT_TRUE(dir.RemoveDir());
    EXPECT_FALSE(dir.Exists());
    EXPECT_TRUE(file.Delete());
    EXPECT_TRUE(Missing("f.txt"));
}

TEST_F(FileOpsTest, RenameStaysInTheFilesOwnDirectory) {
    MakeDirs({"dir"});
    Write("dir\\old.txt", "old");
    Write("dir\\taken.txt", "taken");
    FILENAME old(P("dir\\old.txt").c_str());
    // With FALSE an existing target is refused and keeps its contents; TRUE, used further down,
    // replaces it.
    EXPECT_FALSE(old.Rename(F("dir\\taken.txt"), FALSE));
    EXPECT_EQ(Read("dir\\taken.txt"), "taken");
    // Only the last part of the new name counts, so the file becomes dir\new.txt and nothing is
    // looked for on drive D.
    EXPECT_TRUE(old.Rename(FILENAME("D:\\other\\new.txt"), FALSE));
    EXPECT_EQ(Read("dir\\new.txt"), "old");
    EXPECT_TRUE(Missing("dir\\old.txt"));

    FILENAME moved(P("dir\\new.txt").c_str());
    EXPECT_TRUE(moved.Rename(FILENAME("taken.txt"), TRUE));
    EXPECT_EQ(Read("dir\\taken.txt"), "old");
    EXPECT_TRUE(Missing("dir\\new.txt"));
}

TEST_F(FileOpsTest, CopyContentsWithoutTranslation) {
    std::string bytes;
    // 7 and 256 have no common factor, so every byte value occurs. The line ends and the Ctrl-Z
    // added next are what text mode would change or stop at.
    for (int i = 0; i < 10000; i++) bytes += static_cast<char>(i * 7 % 256);
    bytes += "\r\n\n\x1a";
    Write("src.bin", bytes);
    FILENAME source(P("src.bin").c_str());
    EXPECT_TRUE(source.Copy(F("dst.bin"), FALSE));
    EXPECT_EQ(Read("dst.bin"), bytes);

    // Data that ends exactly at 4096 bytes, and the empty file below, are the sizes at which a
    // copy in blocks could miss its end.
    Write("block.bin", std::string(4096, 'b'));
    EXPECT_TRUE(F("block.bin").Copy(F("block2.bin"), FALSE));
    EXPECT_EQ(Read("block2.bin"), std::string(4096, 'b'));

    Write("empty.bin", "");
    EXPECT_TRUE(F("empty.bin").Copy(F("empty2.bin"), FALSE));
    EXPECT_EQ(Read("empty2.bin"), "");

    Write("other.bin", "other");
    EXPECT_FALSE(F("other.bin").Copy(F("dst.bin"), FALSE));
    EXPECT_EQ(Read("dst.bin"), bytes);
    EXPECT_EQ(Read("other.bin"), "other");
    EXPECT_TRUE(F("other.bin").Copy(F("dst.bin"), TRUE));
    EXPECT_EQ(Read("dst.bin"), "other");

    // Refused even with overwriting allowed, since opening the target for writing would empty the
    // source.
    EXPECT_FALSE(source.Copy(source, TRUE));
    EXPECT_EQ(Read("src.bin"), bytes);
    // A source that cannot be read must not leave an empty target behind.
    EXPECT_FALSE(F("missing.bin").Copy(F("m2.bin"), TRUE));
    EXPECT_TRUE(Missing("m2.bin"));
}

TEST_F(FileOpsTest, FsopenDerivesSharingFromMode) {
    Write("f.txt", "abc");
    // Tells whether someone else could open the file now. It allows the others both reading and
    // writing, so a refusal comes from the sharing that the open stream grants.
    auto canopen = [&](DWORD access) {
        HANDLE h = CreateFileA(P("f.txt").c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               NULL, OPEN_EXISTING, 0, NULL);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    };
    // With -1 the sharing follows from the mode: a stream that only reads lets others read but not
    // write, and one that can write shuts out both. "w" has to come last, as it empties the file
    // that the "a" case still needs.
    struct {
        const char* mode;
        bool othersread;
        bool otherswrite;
    } cases[] = {
        {"r", true, false}, {"rb", true, false}, {"r+", false, false},
        {"a", false, false}, {"w", false, false},
    };
    for (const auto& c : cases) {
        FILE* f = FILENAME::fsopen(P("f.txt").c_str(), c.mode, -1);
        ASSERT_NE(f, nullptr) << c.mode;
        EXPECT_EQ(canopen(GENERIC_READ), c.othersread) << c.mode;
        EXPECT_EQ(canopen(GENERIC_WRITE), c.otherswrite) << c.mode;
        if (c.mode[0] == 'a') {
            // Appending starts behind the three bytes of "abc", and the position must say so
            // before anything has been written.
            EXPECT_EQ(ftell(f), 3L);
        }
        fclose(f);
    }
    FILE* f = FILENAME::fsopen(STRING(P("f.txt").c_str()), "rb", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    // An explicit sharing value is used as given; with -1 the same mode "rb" refuses writers.
    EXPECT_TRUE(canopen(GENERIC_WRITE));
    fclose(f);
    EXPECT_EQ(FILENAME::fsopen(P("missing\\f.txt").c_str(), "r", -1), nullptr);
}

TEST_F(FileOpsTest, CreateDirectoryPathMakesEveryLevelOnce) {
    EXPECT_TRUE(OSYS::CreateDirectoryPath(STRING(P("a\\b\\c").c_str())));
    EXPECT_TRUE(IsDir("a\\b\\c"));
    std::string again = Logged([&] { EXPECT_TRUE(OSYS::CreateDirectoryPath(P("a\\b\\c").c_str())); });
    // A path that exists in full is a success without a single attempt to make a directory.
    EXPECT_EQ(again.find("mkdir"), std::string::npos) << again;

    std::string log = Logged([&] { EXPECT_TRUE(OSYS::CreateDirectoryPath(P("a\\x\\y").c_str())); });
    EXPECT_NE(log.find("OSYS::CreateDirectoryPath mkdir " + P("a\\x") + " returns ok= 1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("OSYS::CreateDirectoryPath mkdir " + P("a\\x\\y") + " returns ok= 1"),
              std::string::npos);

    Write("file", "x");
    // A file stands where a directory is needed, so no level can be made below it.
    EXPECT_FALSE(OSYS::CreateDirectoryPath(P("file\\sub").c_str()));
    EXPECT_TRUE(Missing("file\\sub"));
}

TEST_F(FileOpsTest, CreateDirectoryPathOnUncNamesStartsBelowTheShare) {
    // "\\?\C:\..." is a UNC-form name whose "server" and "share" are "?" and the drive.
    std::string unc = "\\\\?\\" + Dir + "\\u\\v";
    EXPECT_TRUE(OSYS::CreateDirectoryPath(unc.c_str()));
    EXPECT_TRUE(IsDir("u\\v"));

    std::string log = Logged(
        [&] { EXPECT_FALSE(OSYS::CreateDirectoryPath("\\\\nosuchserver\\share\\a\\b")); });
    // Server and share cannot be made with mkdir, so the first attempt has to be the level below
    // them. When that fails the levels further down are not tried, which the last check shows by
    // the missing "b".
    EXPECT_EQ(log.find("mkdir \\\\nosuchserver returns"), std::string::npos) << log;
    EXPECT_EQ(log.find("mkdir \\\\nosuchserver\\share returns"), std::string::npos) << log;
    EXPECT_NE(log.find("mkdir \\\\nosuchserver\\share\\a returns ok= 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("nosuchserver\\share\\a\\b"), std::string::npos) << log;
}

TEST_F(FileOpsTest, ListFilesCountsAndOrdersEntries) {
    MakeDirs({"t", "t\\sub", "t\\.hidden"});
    Write("t\\a.txt", "a");
    Write("t\\b.dat", "b");
    Write("t\\sub\\c.txt", "c");
    Write("t\\.hidden\\d.txt", "d");
    const std::string t = P("t");

    STRINGARRAY flat;
    // Without recursion subdirectories are neither counted nor listed. The order comes from the
    // file system, so the items are sorted before comparing.
    EXPECT_EQ(OSYS::ListFiles(t.c_str(), "*", &flat, FALSE), 2);
    std::vector<std::string> items = All(flat);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{t + "\\a.txt", t + "\\b.dat"}));

    STRINGARRAY deep;
    // The four are a.txt, b.dat, sub\c.txt and sub itself; the directory whose name starts with a
    // dot is left out with its contents.
    EXPECT_EQ(OSYS::ListFiles(t.c_str(), "*", &deep, TRUE), 4);
    items = All(deep);
    ASSERT_EQ(items.size(), 4u);
    // A name that is not in the list gives its end, 4, so "less than 4" below means that the name
    // was found.
    auto at = [&](const std::string& name) {
        return std::find(items.begin(), items.end(), name) - items.begin();
    };
    // A directory comes after its contents, so the list can be deleted from front to back.
    EXPECT_LT(at(t + "\\sub\\c.txt"), at(t + "\\sub"));
    EXPECT_LT(at(t + "\\sub"), 4);
    EXPECT_LT(at(t + "\\a.txt"), 4);
    EXPECT_LT(at(t + "\\b.dat"), 4);

    // Subdirectories are reached only when they match the pattern.
    STRINGARRAY texts;
    // "sub" does not match "*.txt", so sub\c.txt is not found although it matches itself.
    EXPECT_EQ(OSYS::ListFiles(t.c_str(), "*.txt", &texts, TRUE), 1);
    EXPECT_EQ(All(texts), (std::vector<std::string>{t + "\\a.txt"}));
    // Without an array the entries are only counted.
    EXPECT_EQ(OSYS::ListFiles(t.c_str(), "*", NULL, TRUE), 4);
    EXPECT_EQ(OSYS::ListFiles(P("missing").c_str(), "*", &texts, TRUE), 0);
}

TEST_F(FileOpsTest, ListFilesKeepsOddEntryNamesInsideTheTree) {
    MakeTree("t");
    STRINGARRAY list;
    OSYS::ListFiles(P("t").c_str(), "*", &list, FALSE);
    std::vector<std::string> items = All(list);
    std::sort(items.begin(), items.end());
    // "~$lock.txt" looks like an absolute name and "%USERNAME%.txt" like a placeholder; as entries
    // of a directory both must stay literal and below t.
    EXPECT_EQ(items, (std::vector<std::string>{P("t\\%USERNAME%.txt"), P("t\\a.txt"),
                                               P("t\\~$lock.txt")}));
}

TEST_F(FileOpsTest, CopyTreeRebuildsTheTree) {
    MakeTree("from");
    EXPECT_TRUE(OSYS::CopyTree(P("from").c_str(), P("to").c_str(), "*", TRUE, FALSE));
    for (const char* file : {"a.txt", "sub\\b.bin", "sub\\deep\\c.txt", "~$lock.txt",
                             "%USERNAME%.txt"})
        EXPECT_EQ(Read(std::string("to\\") + file), Read(std::string("from\\") + file)) << file;
    // Directories are made for their own sake, not only when a file goes into them.
    EXPECT_TRUE(IsDir("to\\empty"));
    EXPECT_EQ(Read("to\\sub\\b.bin").size(), 9u);

    Write("from\\a.txt", "changed");
    // The last argument TRUE keeps files that exist and makes the result FALSE. FILENAME::Copy
    // reads its flag the other way round, where TRUE overwrites.
    EXPECT_FALSE(OSYS::CopyTree(P("from").c_str(), P("to").c_str(), "*", TRUE, TRUE));
    EXPECT_EQ(Read("to\\a.txt"), "A");
    EXPECT_TRUE(OSYS::CopyTree(P("from").c_str(), P("to").c_str(), "*", TRUE, FALSE));
    EXPECT_EQ(Read("to\\a.txt"), "changed");

    // Without recursion only the files directly in from are copied, and no subdirectory is made.
    EXPECT_TRUE(OSYS::CopyTree(P("from").c_str(), P("flat").c_str(), "*", FALSE, FALSE));
    EXPECT_EQ(Read("flat\\a.txt"), "changed");
    EXPECT_TRUE(Missing("flat\\sub"));
    EXPECT_TRUE(Missing("flat\\empty"));
}

TEST_F(FileOpsTest, CopyFileListSkipsItemsOutsideFrom) {
    MakeDirs({"from", "elsewhere"});
    Write("from\\a.txt", "a");
    Write("elsewhere\\b.txt", "b");
    STRINGARRAY list;
    // The item from elsewhere comes first, so the test also shows that the ones after it are still
    // copied.
    list.AddItem(STRING(P("elsewhere\\b.txt").c_str()));
    list.AddItem(STRING(P("from\\a.txt").c_str()));
    list.AddItem(STRING(P("from").c_str()));
    // A skipped item leaves an assertion in the log but does not make the result FALSE.
    EXPECT_TRUE(OSYS::CopyFileList(P("from").c_str(), P("to").c_str(), list, FALSE));
    EXPECT_EQ(Read("to\\a.txt"), "a");
    EXPECT_TRUE(Missing("to\\b.txt"));
    std::string log = Read("assert.log");
    EXPECT_NE(log.find("Condition: source.Left((STRING_SIZE_T)fromlen)==from"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Add. Info: " + P("elsewhere\\b.txt") + "::" + P("from")),
              std::string::npos)
        << log;
}

TEST_F(FileOpsTest, DeleteTreeRemovesFilesThenDirectories) {
    MakeTree("t");
    // Has the same name as a file in the tree. If the entry were taken for an absolute name and
    // lost its directory, this file would be deleted in its place.
    Write("~$lock.txt", "decoy in the current directory");
    // The result is not the number of files: t holds five of them, while 4 matches its directories
    // with t itself included. In the last case below the result is 1 although the only file stays.
    EXPECT_EQ(OSYS::DeleteTree(P("t").c_str(), "*", TRUE), 4);
    EXPECT_TRUE(Missing("t"));
    EXPECT_EQ(Read("~$lock.txt"), "decoy in the current directory");

    MakeDirs({"p", "p\\sub"});
    Write("p\\x.tmp", "x");
    Write("p\\y.txt", "y");
    // sub does not match the pattern and y.txt stays, so p itself has to remain too.
    EXPECT_EQ(OSYS::DeleteTree(P("p").c_str(), "*.tmp", TRUE), 1);
    EXPECT_TRUE(Missing("p\\x.tmp"));
    EXPECT_EQ(Read("p\\y.txt"), "y");
    EXPECT_TRUE(IsDir("p\\sub"));

    MakeDirs({"n", "n\\sub"});
    Write("n\\sub\\keep.txt", "k");
    EXPECT_EQ(OSYS::DeleteTree(P("n").c_str(), "*", FALSE), 1);
    EXPECT_EQ(Read("n\\sub\\keep.txt"), "k");
}

TEST_F(FileOpsTest, TreeOperationsNeverFollowDirectoryLinks) {
    MakeDirs({"outside", "outside\\inner", "emptyoutside", "t"});
    Write("outside\\keep.txt", "keep");
    Write("t\\file.txt", "f");
    // Set before the first attempt, because the second link can fail after the first was made.
    LinksMade = true;
    if (!MakeDirectoryLink(P("t\\link"), P("outside")) ||
        !MakeDirectoryLink(P("t\\elink"), P("emptyoutside")))
        GTEST_SKIP() << "no way to make a directory link here";

    STRINGARRAY list;
    // Each link counts as one entry and is not entered; with file.txt that makes three.
    EXPECT_EQ(OSYS::ListFiles(P("t").c_str(), "*", &list, TRUE), 3);
    std::vector<std::string> items = All(list);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{P("t\\elink"), P("t\\file.txt"), P("t\\link")}));

    EXPECT_TRUE(OSYS::CopyTree(P("t").c_str(), P("copy").c_str(), "*", TRUE, FALSE));
    EXPECT_EQ(Read("copy\\file.txt"), "f");
    // In the copy a link becomes an ordinary directory without contents, so nothing from outside
    // is duplicated.
    EXPECT_TRUE(IsDir("copy\\link"));
    EXPECT_FALSE(IsReparse(P("copy\\link")));
    EXPECT_TRUE(Missing("copy\\link\\keep.txt"));
    EXPECT_TRUE(Missing("copy\\link\\inner"));

    OSYS::DeleteTree(P("t").c_str(), "*", TRUE);
    EXPECT_TRUE(Missing("t\\file.txt"));
    // What the links point to must outlive the deletion, the empty directory as well, which a
    // plain removal through the link could take away unnoticed.
    EXPECT_EQ(Read("outside\\keep.txt"), "keep");
    EXPECT_TRUE(IsDir("outside\\inner"));
    EXPECT_TRUE(IsDir("emptyoutside"));
    // Where the system can delete a link without touching its target (Windows) the links and
    // the tree are gone; Wine 8 can only reach the target, so there the links stay.
    if (UnixName(Dir).empty()) {
        EXPECT_TRUE(Missing("t"));
    } else {
        EXPECT_TRUE(IsReparse(P("t\\link")));
        EXPECT_TRUE(IsReparse(P("t\\elink")));
    }
}

}  // namespace
