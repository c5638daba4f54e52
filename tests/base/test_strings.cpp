// Tests of BINARY, STRING, WSTRING, the codecs and the code-page converter.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/strings.h"
#include "base/unicode.h"
#include "runtime/quendal.h"

namespace {

// Copies StrLen bytes instead of stopping at a zero byte, so binary content compares whole. A null
// STRING and an empty one both give "", which is why tests that care about the difference also
// check IsNull.
std::string Bytes(const STRING& s) { return s.Buffer ? std::string(s.Buffer, (size_t)s.StrLen) : std::string(); }

// Grants every kind of sharing, because the log is read while the logger may still hold it open
// for writing. The bytes come back untranslated, so line ends show as "\r\n"; a file that can't be
// opened reads as empty text.
std::string ReadShared(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof(chunk), &got, NULL) && got > 0) text.append(chunk, got);
    CloseHandle(h);
    return text;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty result from ReadShared simply counts as 0.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Runs in a private folder (assertions append to assert.log in the current directory) with
// assertion boxes off and the log written to a file the test can read.
class StringsLogged : public ::testing::Test {
protected:
    // The process id in the folder name keeps test processes running side by side apart. The
    // current directory and gNoAssert are saved before they are changed, and the folder must exist
    // before the log is opened in it.
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        mDir = std::string(temp) + "qstrings_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(mDir.c_str(), NULL);
        GetCurrentDirectoryA(sizeof(mSavedDir), mSavedDir);
        SetCurrentDirectoryA(mDir.c_str());
        mSavedNoAssert = gNoAssert;
        gNoAssert = TRUE;
        mLog = mDir + "\\strings.log";
        LogitOption(("/LOGIT:" + mLog).c_str());
    }
    // The order matters: the log is closed before it is deleted, and the process leaves the folder
    // before removing it, since Windows does not remove a current directory. RemoveDirectoryA also
    // needs an empty folder, so a test that writes another file has to delete it itself or add it
    // here.
    void TearDown() override
    {
        LogitOption("/LOGITCLOSE");
        gNoAssert = mSavedNoAssert;
        SetCurrentDirectoryA(mSavedDir);
        DeleteFileA(mLog.c_str());
        DeleteFileA((mDir + "\\assert.log").c_str());
        DeleteFileA((mDir + "\\file.txt").c_str());
        RemoveDirectoryA(mDir.c_str());
    }
    std::string Log() const { return ReadShared(mLog); }
    std::string Path(const char* name) const { return mDir + "\\" + name; }

    std::string mDir, mLog;
    char mSavedDir[MAX_PATH];
    BOOL mSavedNoAssert = FALSE;
};

// ---------------------------------------------------------------------------------------
// Buffers and growth

TEST(StringsGrowth, BufferSizesAndAdaptiveBlockSize)
{
    // The expected buffer is the smallest multiple of the block size that holds len plus two
    // bytes: 94 + 2 fits in 96, while 95 + 2 needs 192. A larger block size takes effect only at
    // the next growth: 1100 still gives 12 * 96 = 1152, and 1024 is stored afterwards. A block
    // size of 0 counts as 96.
    struct CASE {
        int blocksize;
        int len;
        int buflen;
        int newblocksize;
    } cases[] = {
        {96, 0, 96, 96},      {96, 94, 96, 96},     {96, 95, 192, 96},   {0, 95, 192, 96},
        {16, 5, 16, 16},      {96, 500, 576, 96},   {96, 1100, 1152, 1024}, {96, 4200, 4224, 2048},
        {96, 8200, 8256, 4096},
    };
    for (const CASE& c : cases) {
        STRING s;
        s.BlockSize = c.blocksize;
        s.Make(c.len, NULL);
        EXPECT_EQ(s.BufLen, c.buflen) << "len " << c.len;
        EXPECT_EQ(s.BlockSize, c.newblocksize) << "len " << c.len;
        EXPECT_EQ(s.StrLen, c.len);
        EXPECT_EQ(s.Flags, 0u);
    }
}

TEST_F(StringsLogged, DynablockUpgradeAndGrowth)
{
    const std::string upgrade = "STRING::Make Upgrade String to STRINGFLAG_DYNABLOCK\r\n";
    const std::string newsize = "STRING::Make STRINGFLAG_DYNABLOCK new blocksize ";
    STRING s;
    s.BlockSize = 4096;
    // 32999 + 2 bytes take nine blocks of 4096, which is 36864. Only then does the block size jump
    // to 32768 and the flag get set, with one log line.
    s.Make(32999, NULL);
    EXPECT_EQ(s.BufLen, 36864);
    EXPECT_EQ(s.BlockSize, 32768);
    EXPECT_TRUE(s.Flags & STRINGFLAG_DYNABLOCK);
    EXPECT_EQ(Count(Log(), upgrade), 1u);

    // 36864 + 2 bytes no longer fit, so two blocks of 32768 are used. Half of the new 65536 is the
    // block size already in force, and nothing is logged.
    s.Make(36864, NULL);
    EXPECT_EQ(s.BufLen, 65536);
    EXPECT_EQ(s.BlockSize, 32768);
    EXPECT_EQ(Count(Log(), newsize), 0u);

    // Three blocks of 32768 give 98304, and the block size rises to half of that, 49152. The log
    // is never emptied during a test, so the upgrade count of 1 also proves that the upgrade was
    // not repeated.
    s.Make(65536, NULL);
    EXPECT_EQ(s.BufLen, 98304);
    EXPECT_EQ(s.BlockSize, 49152);
    EXPECT_EQ(Count(Log(), newsize + "49152\r\n"), 1u);
    EXPECT_EQ(Count(Log(), upgrade), 1u);
}

TEST(StringsGrowth, DynablockCapsAtTwoMegabytes)
{
    STRING s;
    // Setting the flag by hand skips the upgrade step. Five blocks of 1048576 give 5242880; half
    // of that would be 2621440, so the expected 2097152 is the upper limit.
    s.Flags = STRINGFLAG_DYNABLOCK;
    s.BlockSize = 1048576;
    s.Make(5000000, NULL);
    EXPECT_EQ(s.BufLen, 5242880);
    EXPECT_EQ(s.BlockSize, 2097152);
}

TEST(StringsGrowth, ContentSurvivesGrowthAndBufferNeverShrinks)
{
    STRING s("abc");
    for (int i = 0; i < 2000; i++) s.Append("0123456789");
    EXPECT_EQ(s.Length(), 20003);
    EXPECT_EQ(Bytes(s.Left(13)), "abc0123456789");
    EXPECT_EQ(s.Buffer[s.StrLen], 0);
    // Assigning a shorter text keeps the large buffer, so BufLen tells the space held and not the
    // length of the text.
    STRING_SIZE_T buflen = s.BufLen;
    s = "x";
    EXPECT_EQ(s.BufLen, buflen);
    EXPECT_EQ(Bytes(s), "x");
    // Appending a string to itself reads its own buffer while that buffer is replaced.
    STRING self("0123456789");
    // Each round doubles the text: 10, 20, 40, 80, 160, 320. The source pointer and length must
    // stay usable until the copy is done.
    for (int i = 0; i < 5; i++) self.Append(self);
    EXPECT_EQ(self.Length(), 320);
    EXPECT_EQ(Bytes(self.Right(10)), "0123456789");
}

TEST(StringsGrowth, NullEmptyAndCopies)
{
    // Null and empty are two states: null has no buffer, so Text() is nullptr and BufLen is 0,
    // while empty owns a buffer holding just the terminator. IsEmpty is true for both, so only
    // IsNull tells them apart.
    STRING null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(null.IsEmpty());
    EXPECT_EQ(null.Text(), nullptr);
    EXPECT_EQ(null.BufLen, 0);
    STRING empty("");
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty.Text(), "");
    EXPECT_TRUE(STRING((const char*)NULL).IsNull());

    // The unusual block size, flag and code page would not arise by default, so finding them in
    // the copy proves that they were carried over along with the text, into a separate buffer.
    STRING big("abc", 866);
    big.BlockSize = 200;
    big.Flags = STRINGFLAG_DYNABLOCK;
    STRING copy(big);
    EXPECT_EQ(copy.BlockSize, 200);
    EXPECT_EQ(copy.Flags, STRINGFLAG_DYNABLOCK);
    EXPECT_EQ(copy.CodePage, 866);
    EXPECT_NE(copy.Buffer, big.Buffer);
    copy = null;
    EXPECT_TRUE(copy.IsNull());
    // Self-assignment is checked on a null string, where there is no buffer to compare or copy.
    copy = copy;
    EXPECT_TRUE(copy.IsNull());
    STRING moved(std::move(big));
    EXPECT_EQ(Bytes(moved), "abc");
    EXPECT_TRUE(big.IsNull());

    EXPECT_EQ(Bytes(STRING(-42)), "-42");
    // Numbers get small blocks of 16 bytes. The longest 32-bit value, "-2147483648", has 11
    // characters and fits with the two spare bytes.
    EXPECT_EQ(STRING(7).BlockSize, 16);
    // Default fills in a value only while the string is null; the second call finds "d" and leaves
    // it alone.
    null.Default(STRING("d"));
    EXPECT_EQ(Bytes(null), "d");
    null.Default(STRING("e"));
    EXPECT_EQ(Bytes(null), "d");
    STRING ensure;
    ensure.EnsureBuffer();
    EXPECT_FALSE(ensure.IsNull());
}

TEST(StringsGrowth, BlockCacheAfterShutdown)
{
    // This buffer is obtained before the cache is shut down, then grown afterwards and released
    // after the second shutdown at the end of the test. Strings with a longer life than the cache,
    // such as static ones, depend on this.
    STRING before("survives the shutdown");
    STRING::ShutdownBlockCache();
    // Each round takes and releases a buffer of the common 96-byte size, so 300 rounds exercise
    // both paths repeatedly after the shutdown.
    for (int i = 0; i < 300; i++) {
        STRING s("cached size");
        EXPECT_EQ(s.BufLen, 96);
        s.Append("!");
    }
    before.Append(" and is released later");
    EXPECT_EQ(Bytes(before), "survives the shutdown and is released later");
    STRING::ShutdownBlockCache();
}

// ---------------------------------------------------------------------------------------
// Text operations

TEST(StringsText, CompareIgnoresCaseAndNullDiffersFromEmpty)
{
    // Equality ignores case but keeps null and empty apart: null equals only another null, whether
    // given as a STRING or as a NULL pointer.
    STRING null, empty("");
    EXPECT_TRUE(STRING("ABC") == "abc");
    EXPECT_TRUE(STRING("ABC") == STRING("abc"));
    EXPECT_FALSE(STRING("ABC") == "abcd");
    EXPECT_FALSE(null == "");
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(null == STRING());
    EXPECT_TRUE(null == (const char*)NULL);
    EXPECT_TRUE(null != "x");
    EXPECT_TRUE(STRING("apple") < STRING("BANANA"));
    EXPECT_TRUE(STRING("b") > STRING("A"));
    EXPECT_TRUE(STRING("ab") < STRING("abc"));
    // A null operand orders as "<NULL>".
    EXPECT_TRUE(null < STRING("="));
    EXPECT_TRUE(null > STRING(";"));
}

TEST(StringsText, Token)
{
    // A separator at the end opens one more, empty token: "a|b|" has tokens 0 to 2, and index 3
    // gives null, or empty with TOKEN_NOTNULL. Each character of seps separates on its own, and
    // TOKEN_REST returns everything from the token's start, later separators included.
    struct CASE {
        const char* text;
        int index;
        const char* seps;
        int flags;
        const char* expected;  // NULL: a null result
    } cases[] = {
        {"a|b|", 0, "|", 0, "a"},       {"a|b|", 1, "|", 0, "b"},        {"a|b|", 2, "|", 0, ""},
        {"a|b|", 3, "|", 0, NULL},      {"a|b|", 3, "|", TOKEN_NOTNULL, ""},
        {"key=a=b", 1, "=", TOKEN_REST, "a=b"}, {"key=a=b", 1, "=", 0, "a"},
        {"x;y,z", 2, ";,", 0, "z"},     {"||", 1, "|", 0, ""},           {"", 0, "|", 0, ""},
        {"", 1, "|", 0, NULL},          {NULL, 0, "|", 0, NULL},         {"abc", 0, "|", 0, "abc"},
    };
    for (const CASE& c : cases) {
        STRING t = STRING(c.text).Token(c.index, c.seps, c.flags);
        // Null has to be checked by itself, because Bytes would turn a null result into the same
        // "" that an empty token gives.
        if (!c.expected) {
            EXPECT_TRUE(t.IsNull()) << (c.text ? c.text : "<null>") << " #" << c.index;
        } else {
            EXPECT_FALSE(t.IsNull()) << c.text << " #" << c.index;
            EXPECT_EQ(Bytes(t), c.expected) << c.text << " #" << c.index;
        }
    }
    EXPECT_EQ(Bytes(STRING("l0\nl1\nl2").Line(1)), "l1");
}

TEST(StringsText, Replace)
{
    // Inserted text is not searched again in the same pass, so "aaa" with "a" to "aa" ends at six
    // letters. An empty or NULL search text changes nothing, while a NULL replacement is written
    // as "<NULL>".
    struct CASE {
        const char* text;
        const char* from;
        const char* to;
        int casesensitive;
        const char* expected;
    } cases[] = {
        {"aaa", "a", "aa", 1, "aaaaaa"}, {"xXx", "X", "y", 0, "yyy"},  {"xXx", "X", "y", 1, "xyx"},
        {"xax", "x", "x", 1, "xax"},     {"abc", "", "z", 1, "abc"},   {"abc", NULL, "z", 1, "abc"},
        {"abcabc", "bc", "", 1, "aa"},   {"a.b", ".", NULL, 1, "a<NULL>b"},
        {"path\\to\\x", "\\", "\\\\", 1, "path\\\\to\\\\x"},
    };
    for (const CASE& c : cases) {
        STRING s(c.text);
        s.Replace(c.from, c.to, c.casesensitive);
        EXPECT_EQ(Bytes(s), c.expected) << c.text;
    }
    STRING grows("-");
    // Each pass doubles the dashes, giving 2^10 = 1024 after ten. Rescanning the inserted dashes
    // would never end.
    for (int i = 0; i < 10; i++) grows.Replace("-", "--", 1);
    EXPECT_EQ(grows.Length(), 1024);

    // An agreement's many line ends and a long product name, in one pass each.
    std::string lines, expected;
    // The result has 20000 lines of 3000 + 6 characters, about 60 million bytes. Moving the
    // remaining text at every hit would make this far too slow, so the case guards the running
    // time as well as the result.
    const std::string name(3000, 'Q');
    for (int i = 0; i < 20000; i++) {
        lines += "$PROGRAM line\r\n";
        expected += name + " line\n";
    }
    STRING agreement(lines.c_str());
    agreement.Replace("$program", name.c_str(), 0);
    agreement.Replace("\r\n", "\n", 1);
    EXPECT_EQ(agreement.Length(), (int)expected.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of some 60 MB.
    EXPECT_TRUE(Bytes(agreement) == expected);
}

TEST_F(StringsLogged, TrimAndInvalidHow)
{
    STRING s(" \t a b\t ");
    // The second argument is a set of characters to strip from the ends; the blank between "a" and
    // "b" stays. The side letter is accepted in either case, as 'l' below shows.
    s.Trim('B', " \t");
    EXPECT_EQ(Bytes(s), "a b");
    STRING l("  x  "), r("  x  ");
    l.Trim('l', " ");
    r.Trim('R', " ");
    EXPECT_EQ(Bytes(l), "x  ");
    EXPECT_EQ(Bytes(r), "  x");
    STRING all("   ");
    // Trimming everything away leaves an empty string, not a null one. Callers that test IsNull
    // rely on that.
    all.Trim('B', " ");
    EXPECT_FALSE(all.IsNull());
    EXPECT_EQ(all.Length(), 0);

    // An unknown side letter raises an assertion and leaves the text untouched. With gNoAssert set
    // by the fixture, the test carries on and finds the condition in the log.
    STRING bad(" y ");
    bad.Trim('x', " ");
    EXPECT_EQ(Bytes(bad), " y ");
    EXPECT_NE(Log().find("Condition: how=='L' || how=='R' || how=='B'"), std::string::npos);
    STRING null;
    null.Trim('B', " ");
    EXPECT_TRUE(null.IsNull());
}

TEST(StringsText, MidLeftRightAndSearch)
{
    STRING abc("abc");
    // A start beyond the end gives an empty, non-null string, and so does Left on a null string.
    // Counts larger than the text are cut to what is there.
    EXPECT_FALSE(abc.Mid(5, 2).IsNull());
    EXPECT_EQ(abc.Mid(5, 2).Length(), 0);
    EXPECT_EQ(Bytes(abc.Mid(1)), "bc");
    EXPECT_EQ(Bytes(abc.Mid(1, 1)), "b");
    EXPECT_EQ(Bytes(abc.Right(10)), "abc");
    EXPECT_EQ(Bytes(abc.Right(2)), "bc");
    EXPECT_EQ(Bytes(abc.Left(2)), "ab");
    EXPECT_FALSE(STRING().Left(3).IsNull());

    STRING s("Hello hello");
    EXPECT_EQ(s.Pos("hello"), 6);
    EXPECT_EQ(s.iPos("hello"), 0);
    EXPECT_EQ(s.iPos("HELLO", 1), 6);
    // An empty search text is found at the start position itself, except in a null string, where
    // every search gives -1. Starting at the length, as with 11 below, finds nothing.
    EXPECT_EQ(s.Pos("", 3), 3);
    EXPECT_EQ(s.Pos("o", 11), -1);
    EXPECT_EQ(s.Pos("xyz"), -1);
    EXPECT_EQ(STRING().Pos(""), -1);
    // The odd start value shows that Find writes the position in both outcomes: 3 on success and
    // -1 on failure, so an earlier position does not survive a failed search.
    int at = 99;
    EXPECT_TRUE(s.iFind("LO H", &at));
    EXPECT_EQ(at, 3);
    EXPECT_FALSE(s.Find("LO H", &at));
    EXPECT_EQ(at, -1);
}

TEST_F(StringsLogged, EditInPlace)
{
    STRING s("abc");
    // A position equal to the length appends; one beyond it, like 9 below, is ignored without a
    // change.
    s.Insert("xy", 3);
    EXPECT_EQ(Bytes(s), "abcxy");
    s.Insert("!", 9);
    EXPECT_EQ(Bytes(s), "abcxy");
    s.Insert("-", 0);
    EXPECT_EQ(Bytes(s), "-abcxy");
    // The string's own buffer is refused as a source, because making room would move or replace
    // the very text being inserted. Append, in contrast, accepts its own string.
    s.Insert(s.Buffer, 1);
    EXPECT_EQ(Bytes(s), "-abcxy");
    EXPECT_NE(Log().find("Condition: text!=this->Buffer"), std::string::npos);

    // The count comes first, then the position: two characters go from index 1 of "-abcxy". A
    // count reaching past the end is cut, so Delete(10, 2) turns "-cxy" into "-c".
    s.Delete(2, 1);
    EXPECT_EQ(Bytes(s), "-cxy");
    s.Delete(10, 2);
    EXPECT_EQ(Bytes(s), "-c");
    EXPECT_EQ(s.Buffer[2], 0);
    s.Delete(-1, 0);
    EXPECT_EQ(Bytes(s), "-c");
    EXPECT_NE(Log().find("Condition: howmany>=0"), std::string::npos);

    STRING d("abcdef");
    d.DropLeft(2);
    d.DropRight(1);
    EXPECT_EQ(Bytes(d), "cde");
    d.DropRight(5);
    EXPECT_FALSE(d.IsNull());
    EXPECT_EQ(d.Length(), 0);

    STRING t("abcdef");
    t.Truncate(10);
    EXPECT_EQ(Bytes(t), "abcdef");
    t.Truncate(2);
    EXPECT_EQ(Bytes(t), "ab");
    // Index 3 held 'd' before the cut to two characters, so a zero here shows that two bytes are
    // cleared after the text, not just one.
    EXPECT_EQ(t.Buffer[3], 0);

    STRING i("ad");
    i.InsertChars(2, 1, '-');
    EXPECT_EQ(Bytes(i), "a--d");
    // Unlike Insert, InsertChars does not take a position equal to the length: index 4 of "a--d"
    // leaves the text as it is.
    i.InsertChars(2, 4, '-');
    EXPECT_EQ(Bytes(i), "a--d");

    // Only ASCII letters change case; the bytes of the umlaut stay the same in both directions.
    STRING c("MiXed 1 Ä");
    c.ToLower();
    EXPECT_EQ(Bytes(c), "mixed 1 Ä");
    c.ToUpper();
    EXPECT_EQ(Bytes(c), "MIXED 1 Ä");
}

TEST_F(StringsLogged, IndexOutOfRangeReadsZero)
{
    STRING s("ab");
    EXPECT_EQ(s[1], 'b');
    // CharPtr allows the index of the terminator, while operator[] stops one earlier. For "ab",
    // index 2 is therefore valid here but raises an assertion in s[2], and both give 0 once out of
    // range.
    EXPECT_EQ(*s.CharPtr(2), 0);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(*s.CharPtr(3), 0);
    std::string log = Log();
    EXPECT_NE(log.find("Condition: i>=0 && i<this->StrLen"), std::string::npos);
    EXPECT_NE(log.find("Condition: i>=0 && i<=this->StrLen"), std::string::npos);
    EXPECT_NE(log.find("Add. Info: i= 2, len= 2, buf= ab"), std::string::npos);
}

TEST(StringsText, Numbers)
{
    // Both conversions skip leading blanks and stop at the first character that doesn't fit, so
    // "3.75e2 m" is 3 as an integer and 375 as a double. Hexadecimal is not understood, unlike in
    // C's strtod: "0x10" stops after the 0. An exponent without digits is dropped.
    struct CASE {
        const char* text;
        int i;
        double d;
    } cases[] = {
        {"42", 42, 42.0},          {"  -17xyz", -17, -17.0}, {"+8", 8, 8.0},
        {"3.75e2 m", 3, 375.0},    {"abc", 0, 0.0},          {"", 0, 0.0},
        {".5", 0, 0.5},            {"0x10", 0, 0.0},         {"1e", 1, 1.0},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(STRING(c.text).ToInt(), c.i) << c.text;
        EXPECT_DOUBLE_EQ(STRING(c.text).ToDouble(), c.d) << c.text;
    }
    EXPECT_EQ(STRING().ToInt(), 0);
    EXPECT_DOUBLE_EQ(STRING().ToDouble(), 0.0);
}

TEST(StringsCodePage, Utf8TextsKeepEveryLetter)
{
    // "ő" has no place in code page 1252.
    STRING hungarian(L"f\u0151", -1, UNICODE_CPUTF8);
    EXPECT_EQ(Bytes(hungarian), "f\xC5\x91");
    EXPECT_EQ(std::wstring(WSTRING(hungarian).Text()), L"f\u0151");
    // Joined with a UTF-8 text, a 1252 one is converted; parts of a UTF-8 text stay UTF-8.
    STRING joined = STRING("caf\xE9 ", 1252) || hungarian;
    EXPECT_EQ(joined.CodePage, UNICODE_CPUTF8);
    EXPECT_EQ(std::wstring(WSTRING(joined).Text()), L"caf\u00e9 f\u0151");
    EXPECT_EQ(std::wstring(WSTRING(hungarian || STRING(" \xE9", 1252)).Text()), L"f\u0151 \u00e9");
    // Right counts bytes, not letters: the last three are "f" and the two bytes of the second
    // letter. A count that cut through a letter would leave an incomplete sequence.
    EXPECT_EQ(joined.Right(3).CodePage, UNICODE_CPUTF8);
    // Here the receiving string has to change: its single byte E9 becomes the pair C3 A9 before
    // the UTF-8 text is added.
    STRING appended("\xE9", 1252);
    appended.Append(hungarian);
    EXPECT_EQ(std::wstring(WSTRING(appended).Text()), L"\u00e9f\u0151");

    EXPECT_EQ(UNICODE::TextFromWide(L"\u00fcber", -1).CodePage, 1252);
    // The literal is split because "b" and "e" are hexadecimal digits and would otherwise be read
    // as part of the \x escape.
    EXPECT_EQ(Bytes(UNICODE::TextFromWide(L"\u00fcber", -1)), "\xFC" "ber");
    EXPECT_EQ(UNICODE::TextFromWide(L"\u0151", -1).CodePage, UNICODE_CPUTF8);

    // Text whose letters all fit into 1252 ends up in that code page, other text as UTF-8, and the
    // mark is removed. Plain ASCII and bytes that are not valid UTF-8 return false and leave
    // content and code page alone.
    struct { const char* what; std::string bytes; std::string text; int codepage; bool utf8; } files[] = {
        {"mark, letters of 1252", "\xEF\xBB\xBF" "K\xC3\xA4se", "K\xE4se", 1252, true},
        {"no mark, letters of 1252", "K\xC3\xA4se", "K\xE4se", 1252, true},
        {"letters beyond 1252", "\xEF\xBB\xBF" "f\xC5\x91", "f\xC5\x91", UNICODE_CPUTF8, true},
        {"mark and nothing else", "\xEF\xBB\xBF", "", 1252, true},
        {"UTF-16 with its mark", std::string("\xFF\xFE" "f\0\x51\x01", 6), "f\xC5\x91", UNICODE_CPUTF8, true},
        {"code page 1252", "K\xE4se", "K\xE4se", 866, false},
        {"ASCII", "plain", "plain", 866, false},
    };
    for (const auto& c : files) {
        // The length is passed because the UTF-16 sample contains a zero byte. Starting with code
        // page 866 makes an untouched string recognisable, since no decoded case ends with that
        // value.
        STRING content(c.bytes.data(), (STRING_SIZE_T)c.bytes.size(), 866);
        EXPECT_EQ(UNICODE::DecodeUtf8File(content), c.utf8) << c.what;
        EXPECT_EQ(Bytes(content), c.text) << c.what;
        EXPECT_EQ(content.CodePage, c.codepage) << c.what;
    }
}

TEST(StringsText, ConcatenationAndAppend)
{
    STRING null;
    // The sides differ: a null on the left adds nothing, while one on the right is written as
    // "<NULL>".
    EXPECT_EQ(Bytes(null || "x"), "x");
    EXPECT_EQ(Bytes(STRING("x") || null), "x<NULL>");
    EXPECT_EQ(Bytes("a" || STRING("b")), "ab");
    EXPECT_EQ(Bytes(STRING("a") || STRING("b") || "c"), "abc");
    EXPECT_EQ((STRING("a", 437) || "b").CodePage, 1252);

    STRING s("a");
    // A NULL pointer is appended as "<NULL>", but a null STRING, as in the next call, adds
    // nothing.
    s.Append((const char*)NULL);
    EXPECT_EQ(Bytes(s), "a<NULL>");
    s.Append(null);
    EXPECT_EQ(Bytes(s), "a<NULL>");
    s.Append("xyz", 2);
    EXPECT_EQ(Bytes(s), "a<NULL>xy");
    // The return value counts only the characters added, here the three of "5-z", not the new
    // total length.
    EXPECT_EQ(s.AppendFormat("%d-%s", 5, "z"), 3);
    EXPECT_EQ(Bytes(s), "a<NULL>xy5-z");
    s.Format("%03d", 7);
    EXPECT_EQ(Bytes(s), "007");
}

// A key of 8,200 characters in setup.cfg reaches Format through the key resolution.
TEST_F(StringsLogged, FormatMakesLongResultsWhole)
{
    std::string big(8200, 'q');
    STRING s;
    s.Format("%s_%d", big.c_str(), 23);
    EXPECT_EQ(Bytes(s), big + "_23");
    EXPECT_EQ(s.AppendFormat("%s", big.c_str()), 8200);
    EXPECT_EQ(s.Length(), 2 * 8200 + 3);
    EXPECT_EQ(Log().find("ASSERTION FAILED"), std::string::npos);

    char buf[8];
    // Seven characters and the terminator just fill the eight bytes. One more gives -1, and the
    // buffer stays a terminated string; its expected text would be the same for a cut result as
    // for an untouched buffer.
    EXPECT_EQ(SafeFormat(buf, sizeof(buf), "%s", "1234567"), 7);
    EXPECT_STREQ(buf, "1234567");
    EXPECT_EQ(SafeFormat(buf, sizeof(buf), "%s", "12345678"), -1);
    EXPECT_STREQ(buf, "1234567");
}

// ---------------------------------------------------------------------------------------
// Codecs

TEST(StringsCodec, Base64)
{
    // 57 bytes encode to exactly one line of 76 characters, which with "\r\n" makes 78. The 58th
    // byte starts a second line of four characters and another line end: 78 + 6 = 84. Without line
    // breaks, 20 groups of four make 80.
    std::string b57(57, '\0'), b58(58, '\0');
    for (int i = 0; i < 58; i++) {
        if (i < 57) b57[i] = (char)(i * 7);
        b58[i] = (char)(255 - i);
    }
    std::string e57 = Bytes(STRING(b57.data(), 57, 1252).Base64Encode(1));
    ASSERT_EQ(e57.size(), 78u);
    EXPECT_EQ(e57.substr(76), "\r\n");
    std::string e58 = Bytes(STRING(b58.data(), 58, 1252).Base64Encode(1));
    ASSERT_EQ(e58.size(), 84u);
    EXPECT_EQ(e58.substr(76, 2), "\r\n");
    EXPECT_EQ(e58.substr(80), "==\r\n");
    EXPECT_EQ(Bytes(STRING(e58.c_str()).Base64Decode()), b58);
    EXPECT_EQ(Bytes(STRING(b58.data(), 58, 1252).Base64Encode(0)).size(), 80u);

    // Blanks and line ends are skipped, an unfinished last group is dropped, and decoding stops at
    // the first padding, so what follows "QUJD=" is ignored.
    struct CASE {
        const char* in;
        const char* out;
    } decodes[] = {
        {"QUI", ""}, {"QUI=", "AB"}, {"QQ==", "A"}, {"QUJD", "ABC"}, {"QU JD\r\nRA==", "ABCD"},
        {"QUJD=RA==", "ABC"},
    };
    for (const CASE& c : decodes) EXPECT_EQ(Bytes(STRING(c.in).Base64Decode()), c.out) << c.in;
    EXPECT_EQ(Bytes(STRING("ABCD").Base64Encode(0)), "QUJDRA==");
    EXPECT_EQ(Bytes(STRING("").Base64Encode(1)), "");
}

TEST(StringsCodec, Hex)
{
    EXPECT_EQ(Bytes(STRING("\x0a\xff", 2, 1252).ToHex()), "0aff");
    EXPECT_EQ(Bytes(STRING("0aff").FromHex()), std::string("\x0a\xff", 2));
    // Digits are read in either case, and an odd one at the end is dropped. ToHex always writes
    // lower case in these checks.
    EXPECT_EQ(Bytes(STRING("0AfF7").FromHex()), std::string("\x0a\xff", 2));
    EXPECT_EQ(Bytes(STRING(std::string("\0\x10", 2).c_str(), 2, 1252).ToHex()), "0010");
}

TEST_F(StringsLogged, Unescape)
{
    EXPECT_EQ(Bytes(STRING("a\\x41\\z").Unescape(0)), std::string("aA\x1a"));
    EXPECT_EQ(Bytes(STRING("\\0\\\\\\n\\r\\t").Unescape(0)), std::string("\0\\\n\r\t", 5));
    EXPECT_EQ(Bytes(STRING("c:\\q\\").Unescape(1)), "c:\\q\\");
    EXPECT_EQ(Log().find("ASSERTION FAILED"), std::string::npos);

    // Unknown escapes, a "\x" without two digits and a last backslash stay as written,
    // described to the caller or logged, never an internal error.
    EXPECT_EQ(Bytes(STRING("C:\\Programme\\Quillfern").Unescape(0)), "C:\\Programme\\Quillfern");
    EXPECT_NE(Log().find("STRING::Unescape kept unknown escapes as written in: C:\\Programme"), std::string::npos);
    STRING findings;
    // With a second argument the findings go to the caller, joined by "; ". Since "g" is no
    // hexadecimal digit, all four characters of "\x4g" stay and are quoted together.
    EXPECT_EQ(Bytes(STRING("\\x4g\\q\\").Unescape(0, &findings)), "\\x4g\\q\\");
    EXPECT_EQ(Bytes(findings), "escape without two hexadecimal digits \"\\x4g\" kept as written; "
                               "unknown escape \"\\q\" kept as written; backslash at the end \"\\\" kept as written");
    EXPECT_EQ(Log().find("ASSERTION FAILED"), std::string::npos);
    EXPECT_TRUE(STRING().Unescape(0).IsNull());
}

// ---------------------------------------------------------------------------------------
// Null text setting

TEST_F(StringsLogged, FailOnNullSetting)
{
    // The setting decides what a NULL text does: with 0 it is written as "<NULL>", with 1 it is
    // dropped silently, and with 3 it is dropped and an assertion is logged. It is picked up when
    // a null text is handled, so it can change in the middle of the test.
    STRING null;
    SetEnvironmentVariableA("QUENDALFAILONNULL", "1");
    STRING s("a");
    s.Append((const char*)NULL);
    EXPECT_EQ(Bytes(s), "a");
    EXPECT_EQ(null.ToInt(), 0);
    EXPECT_EQ(Bytes(STRING("x") || null), "x");
    // The last value read stays in force after the variable is gone.
    SetEnvironmentVariableA("QUENDALFAILONNULL", NULL);
    s.Append((const char*)NULL);
    EXPECT_EQ(Bytes(s), "a");
    EXPECT_EQ(Log().find("Condition: p!=NULL"), std::string::npos);

    SetEnvironmentVariableA("QUENDALFAILONNULL", "3");
    s.Append((const char*)NULL);
    EXPECT_EQ(Bytes(s), "a");
    EXPECT_NE(Log().find("Condition: p!=NULL"), std::string::npos);
    EXPECT_NE(Log().find("Add. Info: STRING::Append op1"), std::string::npos);
    null.ToUpper();
    EXPECT_NE(Log().find("Add. Info: ToUpper"), std::string::npos);

    // Removing the variable alone would leave 3 in force for later tests. The Append that follows
    // makes the 0 take effect first, and only then may the variable go.
    SetEnvironmentVariableA("QUENDALFAILONNULL", "0");
    s.Append((const char*)NULL);
    SetEnvironmentVariableA("QUENDALFAILONNULL", NULL);
    EXPECT_EQ(Bytes(s), "a<NULL>");
}

// ---------------------------------------------------------------------------------------
// Files

TEST_F(StringsLogged, LoadAndSaveInTextAndBinaryMode)
{
    const std::string path = Path("file.txt");
    STRING text("one\ntwo\n");
    EXPECT_TRUE(text.Save(path.c_str(), "w"));
    EXPECT_EQ(ReadShared(path), "one\r\ntwo\r\n");
    EXPECT_NE(Log().find("BINARY::Save returns"), std::string::npos);
    // Save logs the 8 bytes held in memory, though text mode writes 10 to disk because each "\n"
    // becomes "\r\n". Load logs the size of the file, so the same content appears there as 10
    // bytes.
    EXPECT_NE(Log().find(", 8 bytes, OK"), std::string::npos);

    BINARY back;
    EXPECT_TRUE(back.Load(path.c_str(), "r"));
    EXPECT_EQ(Bytes(STRING(back)), "one\ntwo\n");
    EXPECT_EQ(back.BlockSize, 65536);
    EXPECT_NE(Log().find("(10 bytes)"), std::string::npos);
    BINARY raw;
    EXPECT_TRUE(raw.Load(path.c_str(), "rb"));
    EXPECT_EQ(Bytes(STRING(raw)), "one\r\ntwo\r\n");

    // The size exceeds one block of 65536. Every seventh byte is overwritten with its index, and
    // as 7 and 256 share no factor, all byte values occur, including zero, line ends and 0x1A,
    // which text mode would treat specially.
    std::string big(100000, 'z');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = (char)i;
    STRING large(big.data(), (STRING_SIZE_T)big.size(), 1252);
    EXPECT_TRUE(large.Save(path.c_str(), "wb"));
    STRING loaded("old content");
    EXPECT_TRUE(loaded.Load(path.c_str(), "rb"));
    EXPECT_EQ(Bytes(loaded), big);

    // A failed Load must leave the previous text in place, so callers can keep a default. Both
    // kinds of failure are logged with -1 bytes.
    STRING kept("kept");
    EXPECT_FALSE(kept.Load(Path("missing.txt").c_str(), "r"));
    EXPECT_EQ(Bytes(kept), "kept");
    EXPECT_NE(Log().find("(-1 bytes)"), std::string::npos);
    EXPECT_FALSE(kept.Save(Path("no\\such\\dir.txt").c_str(), "w"));
    EXPECT_NE(Log().find(", -1 bytes, "), std::string::npos);

    // Saving a null string succeeds and empties the file, which held 100000 bytes until now.
    STRING null;
    EXPECT_TRUE(null.Save(path.c_str(), "wb"));
    EXPECT_EQ(ReadShared(path), "");
}

// ---------------------------------------------------------------------------------------
// Code pages and wide strings

TEST(StringsCodePage, BytesToUtf16)
{
    struct CASE {
        int codepage;
        unsigned char byte;
        wchar_t unit;
    } cases[] = {
        {1252, 0x80, 0x20AC}, {850, 0x80, 0x20AC},  {1000, 0x80, 0x20AC}, {1252, 0xE9, 0x00E9},
        {437, 0xC4, 0x2500},  {437, 0xB3, 0x2502},  {437, 0xC9, 0x2554},  {437, 0xDB, 0x2588},
        {437, 0x01, 0x263A},  {437, 0x82, 0x00E9},  {1252, 0x01, 0x0001}, {1251, 0x0A, 0x000A},
        {1251, 0xC0, 0x0410}, {1250, 0x8A, 0x0160}, {1253, 0xC1, 0x0391}, {737, 0x80, 0x0391},
        {866, 0x80, 0x0410},  {852, 0x80, 0x00C7},  {UNICODE_CPFLAT, 0x80, 0x0080},
        {UNICODE_CPFLAT, 0x9F, 0x009F}, {1253, 0xAA, 0x007F},
    };
    for (const CASE& c : cases) {
        char text[2] = {(char)c.byte, 0};
        WSTRING w(text, c.codepage);
        // ASSERT stops the test here, because the checks below read the first unit and the one
        // after it.
        ASSERT_EQ(w.Length(), 1);
        EXPECT_EQ((unsigned)w.Text()[0], (unsigned)c.unit) << "cp " << c.codepage << " byte " << (int)c.byte;
        EXPECT_EQ(w.Text()[1], 0);
        // These entries are checked in one direction only. A byte without a letter in its code
        // page reads as 0x007F, which is an ASCII unit of its own and so can't lead back to the
        // byte.
        if (c.codepage == 850 || c.codepage == 1000 || c.unit == 0x007F) continue;
        STRING back(w, c.codepage);
        EXPECT_EQ(Bytes(back), std::string(1, (char)c.byte)) << "cp " << c.codepage;
    }
}

TEST(StringsCodePage, SystemAndFlat)
{
    // The expected unit is asked from Windows, so the check holds whatever ANSI code page the
    // machine uses.
    wchar_t expected = 0;
    char euro = (char)0x80;
    MultiByteToWideChar(CP_ACP, 0, &euro, 1, &expected, 1);
    EXPECT_EQ(WSTRING("\x80", UNICODE_CPSYSTEM).Text()[0], expected);

    const wchar_t wide[] = {0x20AC, 0x0041, 0x01FF, 0};
    // The flat code page keeps the low byte of each unit: 0x20AC becomes AC and 0x01FF becomes FF.
    // A length of -1 means up to the terminator, while the 2 below takes just the first two units.
    EXPECT_EQ(Bytes(STRING(wide, -1, UNICODE_CPFLAT)), "\xac" "A\xff");
    EXPECT_EQ(Bytes(STRING(wide, 2, 1252)), "\x80" "A");
    // Units the code page lacks go through the system's conversion.
    EXPECT_EQ(Bytes(STRING(L"\x0416\x0100", -1, 1252)), "?A");
    EXPECT_EQ(Bytes(STRING(L"\x0416", -1, 1251)), "\xc6");
    // The text keeps its code page for the way back to UTF-16.
    STRING oem("\xc4\xb3", 437);
    WSTRING w(oem);
    EXPECT_EQ((unsigned)w.Text()[0], 0x2500u);
    EXPECT_EQ((unsigned)w.Text()[1], 0x2502u);
    // Units below 33 that code page 437 shows as glyphs still pass through unchanged.
    EXPECT_EQ(Bytes(STRING(L"a\r\n", -1, 437)), "a\r\n");
}

TEST_F(StringsLogged, UnknownCodePageAndCodePageInLengthPlace)
{
    // With an unknown code page the length is kept and each character becomes '@', so the result
    // is visibly wrong but still has its expected size.
    WSTRING w("ab", 12345);
    ASSERT_EQ(w.Length(), 2);
    EXPECT_EQ(w.Text()[0], L'@');
    EXPECT_EQ(w.Text()[1], L'@');
    EXPECT_NE(Log().find("Condition: idx!=-1"), std::string::npos);
    EXPECT_NE(Log().find("Add. Info: codepage :12345"), std::string::npos);

    // The second argument is a length, and a code page constant there is an easy slip. It raises
    // an assertion, after which the whole text is still converted.
    STRING s(L"xy", UNICODE_CPSYSTEM);
    EXPECT_EQ(Bytes(s), "xy");
    EXPECT_NE(Log().find("Condition: length!=UNICODE_CPSYSTEM && length!=UNICODE_CPFLAT"), std::string::npos);
    WSTRING ws(L"xy", UNICODE_CPFLAT);
    EXPECT_EQ(ws.Length(), 2);
    EXPECT_NE(Log().find("Condition: len!=UNICODE_CPSYSTEM && len!=UNICODE_CPFLAT"), std::string::npos);
}

TEST(StringsWide, BasicsPosAndReplace)
{
    WSTRING null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.Text(), nullptr);
    EXPECT_TRUE(WSTRING((const wchar_t*)NULL).IsNull());
    EXPECT_TRUE(WSTRING(STRING()).IsNull());

    WSTRING w(L"abcabc");
    EXPECT_EQ(w.Length(), 6);
    EXPECT_TRUE(w.Bin.Flags & STRINGFLAG_WIDE);
    EXPECT_EQ(w.Pos(L"ca"), 2);
    EXPECT_EQ(w.Pos(L"abc", 1), 3);
    EXPECT_EQ(w.Pos(L"a", 6), -1);
    w.Replace(L"b", L"bb");
    EXPECT_STREQ(w.Text(), L"abbcabbc");
    w.Replace(L"bb", L"");
    EXPECT_STREQ(w.Text(), L"acac");
    // The text shrank from eight units to four, so the terminator must be written anew or old
    // units would show behind it.
    EXPECT_EQ(w.Text()[4], 0);
    w.Append(L"!!", 1);
    EXPECT_STREQ(w.Text(), L"acac!");
    WSTRING copy(w);
    copy = L"xyz";
    EXPECT_STREQ(w.Text(), L"acac!");
    EXPECT_STREQ(copy.Text(), L"xyz");
    EXPECT_EQ(WSTRING(L" -12").ToInt(), -12);
    EXPECT_EQ(WSTRING().ToInt(), 0);

    // 300 units take 600 bytes, well past a single 96-byte block, so length and terminator are
    // checked on a grown buffer where units and bytes must not be mixed up.
    std::wstring longtext(300, L'w');
    WSTRING big(longtext.c_str());
    EXPECT_EQ(big.Length(), 300);
    EXPECT_EQ(big.Text()[300], 0);
    EXPECT_EQ(Bytes(STRING(big)), std::string(300, 'w'));
}

}  // namespace
