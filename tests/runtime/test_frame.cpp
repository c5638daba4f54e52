// The application frame's pure parts: splitting the command line, the argument queries,
// gathering argument files, trimming build folders and the debug hotkeys.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "base/osys_win32.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"
#include "tests/support/scratch.h"

namespace {

// The returned length ends the string, so the result does not depend on a terminating zero.
std::string SelfPath() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    return std::string(path, n);
}

// Runs the splitter on a writable copy of the line and returns slot 0 and the words as strings of
// their own, copied while the buffers still exist. The slots are filled with a marker first, so
// the null check on the slot after the last word proves that the splitter wrote the terminator
// itself. The count must therefore stay below slotcount.
std::vector<std::string> Split(const std::string& commandline, int slotcount = QUENDALAPP_ARGSLOTS) {
    std::vector<char> buffer(commandline.begin(), commandline.end());
    buffer.push_back(0);
    char programpath[MAX_PATH];
    std::vector<char*> slots(slotcount, (char*)"not written");
    int count = SplitCommandLine(buffer.data(), programpath, sizeof programpath, slots.data(), slotcount);
    std::vector<std::string> words;
    for (int i = 0; i < count; i++) words.push_back(slots[i]);
    EXPECT_EQ(slots[count], nullptr) << commandline;
    return words;
}

// A folder of its own below the temporary folder, removed with everything in it.
class TEMPFOLDER {
public:
    explicit TEMPFOLDER(const char* name) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        Path = std::string(temp) + name + "." + std::to_string(GetCurrentProcessId());
        // A run that ended early may have left a folder under the same process id; removing it
        // first means that each test starts with an empty one.
        scratch::RemoveTree(Path);
        CreateDirectoryA(Path.c_str(), NULL);
    }
    ~TEMPFOLDER() { scratch::RemoveTree(Path); }
    // A copy would remove the folder while the first object still uses it.
    TEMPFOLDER(const TEMPFOLDER&) = delete;
    TEMPFOLDER& operator=(const TEMPFOLDER&) = delete;

    std::string Make(const std::string& relative, const std::string& content = "") const {
        std::string full = Path + "\\" + relative;
        // Creates each parent folder from the top down, since CreateDirectoryA makes one level at
        // a time. For "src\\main.cpp" the search starts behind Path and its backslash, finds the
        // one after "src" and creates Path\src. The call fails harmlessly for a parent that exists
        // already.
        for (size_t slash = full.find('\\', Path.size() + 1); slash != std::string::npos;
             slash = full.find('\\', slash + 1))
            CreateDirectoryA(full.substr(0, slash).c_str(), NULL);
        HANDLE file = CreateFileA(full.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD written = 0;
        WriteFile(file, content.data(), (DWORD)content.size(), &written, NULL);
        CloseHandle(file);
        return full;
    }
    // Makes one level only, so the parent has to exist: "dirtree" is made before
    // "dirtree\\main.cpp".
    std::string MakeDir(const std::string& relative) const {
        std::string full = Path + "\\" + relative;
        CreateDirectoryA(full.c_str(), NULL);
        return full;
    }

    std::string Path;
};

// gArguments as a test needs it; the list before the test is put back afterwards.
class FrameArguments : public ::testing::Test {
protected:
    void SetUp() override { Saved = gArguments; }
    void TearDown() override { gArguments = Saved; }
    // Replaces the whole list. The first entry stands for the program's path, as AcquireArguments
    // puts it there.
    void Use(const std::vector<std::string>& arguments) {
        gArguments.DeleteAllItems();
        for (const std::string& argument : arguments) gArguments.AddItem(STRING(argument.c_str()));
    }
    STRINGARRAY Saved;
};

}  // namespace

TEST(SplitCommandLine, SplitsWordsAndQuotedWords) {
    const std::string self = SelfPath();
    struct {
        const char* commandline;
        std::vector<std::string> words;  // after slot 0
    } cases[] = {
        {"setup.exe /A -B", {"setup.exe", "/A", "-B"}},
        {"   setup.exe    /A    ", {"setup.exe", "/A"}},
        {"\"C:\\Program Files\\x\\setup.exe\" -LANG   GER", {"C:\\Program Files\\x\\setup.exe", "-LANG", "GER"}},
        {"setup.exe \"/LOGIT:C:\\my log.txt\" /X", {"setup.exe", "/LOGIT:C:\\my log.txt", "/X"}},
        {"setup.exe \"/LOGIT:a b\"", {"setup.exe", "/LOGIT:a b"}},
        // Only a word that begins with a quote is quoted.
        {"setup.exe /VALUE:\"a b\"", {"setup.exe", "/VALUE:\"a", "b\""}},
        // ...except the value after "=", which keeps its quotes for the switch's reader.
        {"setup.exe /DIR=\"C:\\a b\\c\" /X", {"setup.exe", "/DIR=\"C:\\a b\\c\"", "/X"}},
        {"setup.exe /DIR=\"C:\\a b\"", {"setup.exe", "/DIR=\"C:\\a b\""}},
        {"setup.exe /DIR=\"a b", {"setup.exe", "/DIR=\"a", "b"}},
        // A missing closing quote: the rest arrives unsplit, without the opening quote.
        {"setup.exe \"/A b c", {"setup.exe", "/A b c"}},
        {"setup.exe \"\" x", {"setup.exe", "", "x"}},
        {"\"a\"b c", {"a", "b", "c"}},
        {"", {}},
        {"    ", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected = c.words;
        // Slot 0 holds the running program's path whatever the command line says, even for an
        // empty one, so it is added to each expectation here.
        expected.insert(expected.begin(), self);
        EXPECT_EQ(Split(c.commandline), expected) << c.commandline;
    }
}

TEST(SplitCommandLine, SplitsAtMost253WordsAndKeepsTheRestWhole) {
    std::string commandline = "setup.exe";
    // The line has 300 words, setup.exe and w1 to w299. Slot 0 is the program's path, slots 1 to
    // 253 take setup.exe to w252, and slot 254 takes everything from w253 on, unsplit: 255
    // entries.
    for (int i = 1; i < 300; i++) commandline += " w" + std::to_string(i);
    std::vector<std::string> words = Split(commandline);
    ASSERT_EQ(words.size(), 255u);
    EXPECT_EQ(words[1], "setup.exe");
    EXPECT_EQ(words[253], "w252");
    std::string rest = "w253";
    for (int i = 254; i < 300; i++) rest += " w" + std::to_string(i);
    EXPECT_EQ(words[254], rest);

    // Exactly 253 words: the last one arrives as the remainder, still a single word.
    std::string full = "setup.exe";
    for (int i = 1; i < 253; i++) full += " w" + std::to_string(i);
    words = Split(full);
    ASSERT_EQ(words.size(), 254u);
    EXPECT_EQ(words[253], "w252");
}

TEST(SplitCommandLine, RespectsASmallSlotCount) {
    // Of the four slots one goes to the program's path and one to the null at the end. That leaves
    // one split word, "a", and one slot for the rest.
    std::vector<std::string> words = Split("a b c d", 4);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1], "a");
    EXPECT_EQ(words[2], "b c d");
}

TEST_F(FrameArguments, QueriesFollowTheirMatchingRules) {
    // The three queries match differently. TestArg wants the bare name after the sign, in either
    // case. TestArgValue counts "-NAME" alone and "/NAME:" with its colon. GetArgValue takes
    // anything that begins with the name. An occurrence number therefore means different
    // arguments: for REMOVE, number 0 is "-remove" to TestArgValue but "/REMOVE" to GetArgValue.
    Use({"C:\\dist\\setup.exe", "setup.exe", "/REMOVE", "-remove", "/REMOVE:x", "/removeall",
         "-LANG", "hungarian", "/LANGX:1", "-LANG GER", "/ORDER:", "-COPYFILE"});
    struct {
        const char* name;
        BOOL arg;
        std::vector<BOOL> value;  // TestArgValue for occurrences 0, 1, ...
    } cases[] = {
        {"REMOVE", TRUE, {TRUE, TRUE, FALSE}},
        {"remove", TRUE, {TRUE, TRUE, FALSE}},
        {"REMOVEALL", TRUE, {FALSE}},
        {"LANG", TRUE, {TRUE, FALSE}},
        {"LANGX", FALSE, {TRUE, FALSE}},
        {"ORDER", FALSE, {TRUE}},
        {"COPYFILE", TRUE, {TRUE}},
        {"REM", FALSE, {FALSE}},
        {"dist\\setup.exe", FALSE, {FALSE}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TestArg(c.name), c.arg) << c.name;
        // The vector's position is the occurrence number, and a closing FALSE shows that the count
        // ends there. REMOVE has two, "-remove" and "/REMOVE:x"; the bare "/REMOVE" carries no
        // value and "/removeall" is another name.
        for (size_t i = 0; i < c.value.size(); i++)
            EXPECT_EQ(TestArgValue(c.name, (int)i), c.value[i]) << c.name << " #" << i;
    }

    struct {
        const char* name;
        int index;
        const char* value;  // NULL: a null STRING
    } values[] = {
        {"REMOVE", 0, ""},          // "/REMOVE": the text after the name
        {"REMOVE", 1, "/REMOVE:x"}, // "-remove": the next argument
        {"REMOVE", 2, "x"},
        {"REMOVE", 3, "all"},       // "/removeall" is a prefix match
        {"LANG", 0, "hungarian"},
        {"LANG", 1, "X:1"},         // "/LANGX:1": a prefix match; only a colon right after the name goes
        {"LANG", 2, "/ORDER:"},     // "-LANG GER" begins with LANG; its value is the next argument
        {"LANG", 3, NULL},
        {"COPYFILE", 0, NULL},      // "-COPYFILE" as the last argument
        {"MISSING", 0, NULL},
    };
    for (const auto& v : values) {
        STRING value = GetArgValue(v.name, v.index);
        // Null and empty are different answers: "/REMOVE" has an empty value, while a missing
        // switch or one without a following argument has none.
        if (!v.value) {
            EXPECT_TRUE(value.IsNull()) << v.name << " #" << v.index << ": " << value.Printable();
        } else {
            ASSERT_FALSE(value.IsNull()) << v.name << " #" << v.index;
            EXPECT_STREQ(value.Text(), v.value) << v.name << " #" << v.index;
        }
    }
}

TEST_F(FrameArguments, SlashFormSkipsOneColonOnly) {
    // The text after the name is the value, with or without a colon, so "/LANGFRENCH" gives
    // "FRENCH" and the second colon of "/LANG::x" stays in the value.
    Use({"C:\\setup.exe", "/LANG:GER", "/LANGFRENCH", "/LANG::x"});
    EXPECT_STREQ(GetArgValue("LANG", 0).Text(), "GER");
    EXPECT_STREQ(GetArgValue("LANG", 1).Text(), "FRENCH");
    EXPECT_STREQ(GetArgValue("LANG", 2).Text(), ":x");
}

TEST_F(FrameArguments, ArgumentFilesAddStrippedLinesAndChooseTheLanguage) {
    TEMPFOLDER folder("quendal_frame_args");
    // The start folder's two files: commandline.ini, then <stem>_commandline.ini.
    folder.Make("commandline.ini", "  /STARTUPDELAY:0 \t\r\n-LANG GER\r\n\r\n   \r\n/LANG:FRENCH\r\n");
    folder.Make("test_runtime_commandline.ini", "/LANG:HUNGARIAN\n");
    // AcquireArguments makes the program's folder current, as checked below, so the old folder is
    // noted here and put back at the end.
    std::string before = OSYS::GetCurrentDirectory().Printable();
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path.c_str()));

    std::string self = SelfPath();
    // The null ends the list, as SplitCommandLine leaves it. The 10 passed along below is the
    // locale that stays when no argument names a known language.
    char* raw[] = {(char*)self.c_str(), (char*)"test_runtime.exe", (char*)"/X", NULL};
    int localebefore = gLocale;
    QUENDALAPP::AcquireArguments(raw, 10);

    std::vector<std::string> arguments;
    for (int i = 0; i < gArguments.NumItems(); i++) arguments.push_back(gArguments.Item(i)->Printable());
    // The order is command line first, then commandline.ini, then the program's own file. Spaces
    // and tabs around a line are gone, but the space inside "-LANG GER" does not split it. The
    // empty line and the blank line together leave one empty argument.
    std::vector<std::string> expected = {self, "test_runtime.exe", "/X", "/STARTUPDELAY:0", "-LANG GER",
                                         "", "/LANG:FRENCH", "/LANG:HUNGARIAN"};
    EXPECT_EQ(arguments, expected);

    // "-LANG GER" is one argument: no switch named LANG (only the two "/LANG:" lines match),
    // yet a prefix match for the value, which is the next line, so the language stays.
    EXPECT_FALSE(TestArg("LANG"));
    EXPECT_TRUE(TestArgValue("LANG", 1));
    EXPECT_FALSE(TestArgValue("LANG", 2));
    EXPECT_STREQ(GetArgValue("LANG", 0).Printable(), "");
    // The first value for LANG is the empty argument after "-LANG GER". It names no language, and
    // the later FRENCH and HUNGARIAN are not tried, so the 10 stays.
    EXPECT_EQ(gLocale, 10);

    EXPECT_STREQ(gStartDir.Printable(), folder.Path.c_str());
    // Everything before the last backslash is the program's folder, without a backslash at its
    // end.
    std::string programdir = self.substr(0, self.rfind('\\'));
    EXPECT_STREQ(gProgramDir.Printable(), programdir.c_str());
    EXPECT_STREQ(OSYS::GetCurrentDirectory().Printable(), programdir.c_str());
    EXPECT_STREQ(gAppName.Printable(), "test_runtime");

    SetCurrentDirectoryA(before.c_str());
    gLocale = localebefore;
}

TEST_F(FrameArguments, ArgumentFileSavedAsUtf16IsReadLineByLine) {
    TEMPFOLDER folder("quendal_frame_utf16");
    // The fixture's bytes are copied unchanged, so the reader itself has to recognise the
    // encoding.
    folder.Make("commandline.ini", scratch::ReadFile(scratch::FixturePath("args_utf16.ini")));
    std::string before = OSYS::GetCurrentDirectory().Printable();
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path.c_str()));
    std::string self = SelfPath();
    char* raw[] = {(char*)self.c_str(), NULL};
    int localebefore = gLocale;
    QUENDALAPP::AcquireArguments(raw, 10);

    std::vector<std::string> arguments;
    for (int i = 0; i < gArguments.NumItems(); i++) arguments.push_back(gArguments.Item(i)->Printable());
    // The expected text holds the single byte 0xFC, so the wide characters have to arrive as
    // eight-bit text and each line as one argument, spaces included.
    EXPECT_EQ(arguments, (std::vector<std::string>{self, "/LANG:GER", "/DIR=C:\\Programme\\Quillfern B\xfcro",
                                                   "/NOICONS"}));
    EXPECT_EQ(gLocale, 7);
    SetCurrentDirectoryA(before.c_str());
    gLocale = localebefore;
}

TEST_F(FrameArguments, LanguageSwitchSetsTheLocaleOnlyForKnownNames) {
    TEMPFOLDER folder("quendal_frame_lang");
    std::string before = OSYS::GetCurrentDirectory().Printable();
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path.c_str()));
    std::string self = SelfPath();
    struct {
        std::vector<const char*> words;
        int locale;
    } cases[] = {
        {{"-LANG", "hungarian"}, 14}, {{"/LANG:GER"}, 7},  {{"/lang:engl"}, 9}, {{"-LANG", "French"}, 12},
        {{"/LANG:HUN"}, 10},          {{"/LANG:GERMAN"}, 10}, {{}, 10},
    };
    int localebefore = gLocale;
    for (const auto& c : cases) {
        std::vector<char*> raw = {(char*)self.c_str()};
        for (const char* word : c.words) raw.push_back((char*)word);
        raw.push_back(NULL);
        // Each round expects its own language, so the call has to replace the arguments of the
        // round before; appended ones would leave the first round's "hungarian" in front.
        QUENDALAPP::AcquireArguments(raw.data(), 10);
        EXPECT_EQ(gLocale, c.locale) << (c.words.empty() ? "(none)" : c.words.back());
        // The call has moved to the program's folder. Going back makes the next round look for
        // argument files in the empty folder again, where none can add a language.
        SetCurrentDirectoryA(folder.Path.c_str());
    }
    // Windows does not remove a folder that is a process's current directory, so this has to
    // happen before the destructor of folder runs.
    SetCurrentDirectoryA(before.c_str());
    gLocale = localebefore;
}

TEST(TrimBuildDirectory, RemovesABuildFolderOnlyInsideASourceTree) {
    TEMPFOLDER folder("quendal_frame_trim");
    // The folder above the build folder decides: src holds main.cpp and app holds approot.cpp, so
    // both count as source trees, while plain holds neither.
    folder.Make("src\\main.cpp");
    folder.Make("app\\approot.cpp");
    folder.MakeDir("plain");
    folder.MakeDir("dirtree");
    folder.MakeDir("dirtree\\main.cpp");
    const std::string& root = folder.Path;
    struct {
        std::string dir;
        std::string expected;
    } cases[] = {
        {root + "\\src\\Release", root + "\\src"},
        {root + "\\src\\release2", root + "\\src"},
        {root + "\\src\\Debug", root + "\\src"},
        {root + "\\src\\DEBUG2", root + "\\src"},
        {root + "\\app\\Debug", root + "\\app"},
        {root + "\\src\\Output", root + "\\src\\Output"},
        {root + "\\src\\MyRelease", root + "\\src\\MyRelease"},
        {root + "\\plain\\Release", root + "\\plain\\Release"},
        // A folder named main.cpp is no source file.
        {root + "\\dirtree\\Release", root + "\\dirtree\\Release"},
    };
    for (const auto& c : cases) {
        // The build folder really exists in each case, so a path that stays untrimmed does so
        // because of its name or its parent. The name has to begin with Release or Debug in either
        // case: "release2" goes, "MyRelease" stays.
        CreateDirectoryA(c.dir.c_str(), NULL);
        EXPECT_STREQ(TrimBuildDirectory(STRING(c.dir.c_str())).Printable(), c.expected.c_str()) << c.dir;
    }
    // A null path comes back null and not as an empty string.
    EXPECT_TRUE(TrimBuildDirectory(STRING()).IsNull());
}

TEST(DebugHotkey, CtrlShiftF8ClosesTheLogFromKeysAndListViews) {
    TEMPFOLDER folder("quendal_frame_hotkey");
    std::string log = "/LOGIT:" + folder.Path + "\\hotkey.log";
    BYTE saved[256];
    // The key table belongs to this thread and outlives the test, so it is saved here and put back
    // at the end.
    GetKeyboardState(saved);

    // Replaces the thread's whole key table, in which the high bit 0x80 means that a key is down.
    // Keys not asked for are therefore up, whatever is held on the real keyboard. The handler has
    // to be called on the same thread to see it.
    auto press = [](bool ctrl, bool shift, bool alt) {
        BYTE keys[256] = {};
        if (ctrl) keys[VK_CONTROL] = 0x80;
        if (shift) keys[VK_SHIFT] = 0x80;
        if (alt) keys[VK_MENU] = 0x80;
        SetKeyboardState(keys);
    };
    // NMLVKEYDOWN begins with its NMHDR, so its address serves as the LPARAM of WM_NOTIFY, and the
    // code in the header tells what the rest holds.
    NMLVKEYDOWN notify = {};
    notify.hdr.code = LVN_KEYDOWN;
    notify.wVKey = VK_F8;
    // It carries the same F8 under another notification code, so a handler that reads the key
    // without checking the code would fail this case.
    NMLVKEYDOWN other = notify;
    other.hdr.code = LVN_ITEMCHANGED;

    struct {
        bool ctrl, shift, alt;
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        bool closes;
    } cases[] = {
        {true, true, false, WM_KEYDOWN, VK_F8, 0, true},
        {true, true, false, WM_NOTIFY, 0, (LPARAM)&notify, true},
        {true, true, false, WM_NOTIFY, 0, (LPARAM)&other, false},
        {true, true, false, WM_KEYUP, VK_F8, 0, false},
        {true, true, false, WM_KEYDOWN, VK_F9, 0, false},
        {true, false, false, WM_KEYDOWN, VK_F8, 0, false},
        {false, true, false, WM_KEYDOWN, VK_F8, 0, false},
        {true, true, true, WM_KEYDOWN, VK_F8, 0, false},
    };
    for (const auto& c : cases) {
        // Opened anew in each round, since a matching key closes the log and the next case needs
        // an active one.
        ASSERT_TRUE(LogitOption(log.c_str()));
        ASSERT_TRUE(gLogitActive);
        press(c.ctrl, c.shift, c.alt);
        HandleDebugHotkey(c.message, c.wparam, c.lparam);
        EXPECT_EQ(!gLogitActive, c.closes) << "message " << c.message << " key " << c.wparam;
    }
    // The last cases leave the log open; it has to be closed before folder removes the file.
    LogitOption("/LOGITCLOSE");
    SetKeyboardState(saved);
}
