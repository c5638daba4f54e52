/*
 * Exercises HASH, a table that parses "key=value" text into two parallel arrays, Keys and Values,
 * sorted without regard to case. The tests build tables from literal text or from files, flatten
 * the arrays with All and Bytes, and compare order and content, so a pair torn apart by sorting,
 * inserting or removing shows up. Doubtful input is passed to a callback, which FINDINGS collects,
 * while AssertLog shows whether an internal assertion was recorded; several tests require it to
 * stay empty.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hash.h"
#include "runtime/quendal.h"
#include "tests/support/scratch.h"

namespace {

// Copies by Length() and not up to a terminator, so a value such as "\0\1\2\xff" is compared over
// all four bytes. A null STRING turns into "<null>", which keeps it apart from an empty one.
std::string Bytes(const STRING& text) {
    return text.IsNull() ? "<null>" : std::string(text.Text(), text.Length());
}

std::vector<std::string> All(const STRINGARRAY& array) {
    std::vector<std::string> items;
    for (int i = 0; i < array.NumItems(); i++) items.push_back(Bytes(*array.Item(i)));
    return items;
}

class HashTest : public scratch::SCRATCHTEST {
protected:
    HashTest() : SCRATCHTEST("qhash_") {}
};

TEST_F(HashTest, SortsIgnoringCaseAndKeepsFileOrderAmongEqualKeys) {
    // The "//" and "#d" lines leave no pair. "a=1" stands before "A=5" in the text and stays first
    // after sorting, so a lookup in either case finds "1".
    HASH table("B=2\na=1\n//x=3\n#d=4\nA=5\n");
    EXPECT_EQ(All(table.Keys), (std::vector<std::string>{"a", "A", "B"}));
    EXPECT_EQ(All(table.Values), (std::vector<std::string>{"1", "5", "2"}));
    EXPECT_EQ(Bytes(table["a"]), "1");
    EXPECT_EQ(Bytes(table["A"]), "1");
    EXPECT_EQ(table.Keys.NumItems(), 3);
    EXPECT_STREQ(table.Keys.GetTypeName(), "HASH-KEYS");
    EXPECT_STREQ(table.Values.GetTypeName(), "HASH-VALUES");

    // Equal keys keep their order in the text, whichever case came first: "A=2" precedes "a=3",
    // but "b=1" precedes "B=4". "Ab" lands between both groups because case does not count.
    HASH mixed("b=1\nA=2\na=3\nB=4\nc=5\nAb=6\n");
    EXPECT_EQ(All(mixed.Keys), (std::vector<std::string>{"A", "a", "Ab", "b", "B", "c"}));
    EXPECT_EQ(All(mixed.Values), (std::vector<std::string>{"2", "3", "6", "1", "4", "5"}));
    EXPECT_EQ(AssertLog(), "");
}

TEST_F(HashTest, ValueForms) {
    // The first equals sign splits the line and blanks on both sides are kept. A value of the form
    // ={{...}} is Base64, so QUJD gives ABC, but without the second closing brace it stays plain
    // text. Expected values with an embedded zero need an explicit length, or std::string would
    // stop at the zero.
    struct {
        const char* line;
        const char* key;
        std::string value;
    } cases[] = {
        {"Name = Box", "Name ", " Box"},
        {"K=x=y", "K", "x=y"},
        {"K=a\\tb", "K", "a\tb"},
        {"K=={{QUJD}}", "K", "ABC"},
        {"K=={{AAEC/w==}}", "K", std::string("\0\1\2\xff", 4)},
        {"K=={{}}", "K", ""},
        {"K=={{QUJD}", "K", "={{QUJD}"},
        {"Dir=C:\\\\Temp", "Dir", "C:\\Temp"},
        {"K=\\n\\r\\x41\\z\\0|", "K", std::string("\n\rA\x1a\0|", 6)},
        {"K=", "K", ""},
        {"=v", "", "v"},
        {"K=trailing\r\r", "K", "trailing"},
    };
    // None of these lines ends in "\n", so each case also checks that a last line without a line
    // end is accepted.
    for (const auto& c : cases) {
        HASH table(c.line);
        ASSERT_EQ(table.Keys.NumItems(), 1) << c.line;
        EXPECT_EQ(Bytes(*table.Keys.Item(0)), c.key) << c.line;
        EXPECT_EQ(Bytes(*table.Values.Item(0)), c.value) << c.line;
    }
    EXPECT_EQ(AssertLog(), "");
}

TEST_F(HashTest, HandleAndKeyLinesSetFieldsAndAddNoPair) {
    HASH table("#Handle=42\n#KEY=abc\n#Comment=1\nx=1\n");
    EXPECT_EQ(table.Handle, 42);
    EXPECT_EQ(Bytes(table.Key), "abc");
    EXPECT_EQ(All(table.Keys), (std::vector<std::string>{"x"}));

    // The directive name is matched in any case, and the number ends at the first non-digit, so
    // "7x" gives 7. Key stays null when no line sets it.
    HASH lower("#handle=7x\n");
    EXPECT_EQ(lower.Handle, 7);
    EXPECT_TRUE(lower.Key.IsNull());
    EXPECT_EQ(lower.Keys.NumItems(), 0);
}

struct FINDINGS {
    std::vector<std::pair<int, std::string>> Items;
    // The context must be the FINDINGS passed along with this callback. The text is copied into a
    // std::string, so the record does not depend on the pointer after the call.
    static void Note(void* context, int line, const char* text) {
        static_cast<FINDINGS*>(context)->Items.emplace_back(line, text);
    }
};

// A maker's careless lines are taken as meant, skipped only when they hold no pair, and
// reported with their line numbers; none of it is an internal error.
TEST_F(HashTest, CarelessLinesAreTakenOrSkippedAndReported) {
    FINDINGS findings;
    HASH table(STRING("InstallPath=C:\\Programme\\Quillfern\nno equals sign\nok=1\n"
                      "Hex=\\x4g\\x41\nEnd=trail\\\n"),
               FINDINGS::Note, &findings);
    EXPECT_EQ(All(table.Keys), (std::vector<std::string>{"End", "Hex", "InstallPath", "ok"}));
    EXPECT_EQ(Bytes(table["InstallPath"]), "C:\\Programme\\Quillfern");
    EXPECT_EQ(Bytes(table["Hex"]), "\\x4gA");
    EXPECT_EQ(Bytes(table["End"]), "trail\\");
    ASSERT_EQ(findings.Items.size(), 4u);
    EXPECT_EQ(findings.Items[0].first, 1);
    EXPECT_TRUE(Has(findings.Items[0].second, "unknown escape \"\\P\"")) << findings.Items[0].second;
    EXPECT_TRUE(Has(findings.Items[0].second, "\"\\Q\"")) << findings.Items[0].second;
    EXPECT_EQ(findings.Items[1].first, 2);
    EXPECT_TRUE(Has(findings.Items[1].second, "no equals sign")) << findings.Items[1].second;
    EXPECT_EQ(findings.Items[2].first, 4);
    EXPECT_EQ(findings.Items[3].first, 5);
    EXPECT_EQ(AssertLog(), "");
}

TEST_F(HashTest, SingleBackslashFixtureLoadsAsWritten) {
    FINDINGS findings;
    HASH table;
    // Load still succeeds when it has findings to report.
    ASSERT_TRUE(table.Load(scratch::FixturePath("single_backslashes.cfg").c_str(), FINDINGS::Note, &findings));
    EXPECT_EQ(Bytes(table["InstallPath"]), "C:\\Programme\\Quillfern");
    EXPECT_EQ(Bytes(table["InstallDirectory"]), "D:\\Daten\\Notizen");
    EXPECT_EQ(findings.Items.size(), 2u);
    EXPECT_EQ(AssertLog(), "");
}

TEST_F(HashTest, LookupInsertsMissingKeyAtSortedPlace) {
    HASH table("b=2\na=1\n");
    // Looking up a missing key inserts it with a null value, at the same index in both arrays.
    STRING& zeta = table["Zeta"];
    EXPECT_TRUE(zeta.IsNull());
    EXPECT_EQ(All(table.Keys), (std::vector<std::string>{"a", "b", "Zeta"}));
    EXPECT_EQ(All(table.Values), (std::vector<std::string>{"1", "2", "<null>"}));
    EXPECT_TRUE(table.HasKey("zeta"));
    EXPECT_EQ(table.IndexOf("ZETA"), 2);

    table["ab"] = "new";
    EXPECT_EQ(All(table.Keys), (std::vector<std::string>{"a", "ab", "b", "Zeta"}));
    // Default fills only a null value: "Zeta" takes "fallback", while "a" already holds "1" and
    // keeps it.
    table["zeta"].Default(STRING("fallback"));
    table["a"].Default(STRING("ignored"));
    EXPECT_EQ(All(table.Values), (std::vector<std::string>{"1", "new", "2", "fallback"}));

    // Unlike operator[], IndexOf and HasKey insert nothing, so the count stays at 4.
    EXPECT_EQ(table.IndexOf("missing"), -1);
    EXPECT_FALSE(table.HasKey(STRING("missing")));
    EXPECT_EQ(table.Keys.NumItems(), 4);
    EXPECT_EQ(AssertLog(), "");
}

TEST_F(HashTest, LockedTableReportsLookupOfMissingKey) {
    HASH table("a=1\n");
    // Locking leaves lookups of present keys alone; a missing key triggers an assertion that names
    // the key, and the result is null.
    table.LockTable = TRUE;
    EXPECT_EQ(Bytes(table["a"]), "1");
    EXPECT_EQ(AssertLog(), "");
    EXPECT_TRUE(table["Missing"].IsNull());
    std::string log = AssertLog();
    EXPECT_TRUE(Has(log, "Condition: !this->LockTable")) << log;
    EXPECT_TRUE(Has(log, "Add. Info: Missing")) << log;
}

TEST_F(HashTest, RemoveCopyAndGetKeys) {
    HASH table("a=1\nA=2\nb=3\n#Handle=5\n#Key=k\n");
    table.LockTable = TRUE;
    HASH copy(table);
    // Of the keys equal without case, the first is removed: "A" takes away "a=1" and leaves "A=2".
    // The copy was made before and keeps all three pairs.
    EXPECT_TRUE(table.Remove("A"));
    EXPECT_EQ(All(table.Keys), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(All(table.Values), (std::vector<std::string>{"2", "3"}));
    EXPECT_FALSE(table.Remove(STRING("zz")));

    EXPECT_EQ(All(copy.Keys), (std::vector<std::string>{"a", "A", "b"}));
    EXPECT_EQ(copy.Handle, 5);
    EXPECT_EQ(Bytes(copy.Key), "k");
    EXPECT_TRUE(copy.LockTable);

    STRINGARRAY keys = copy.GetKeys();
    *keys.Item(0) = "changed";
    EXPECT_EQ(Bytes(*copy.Keys.Item(0)), "a");

    HASH assigned;
    assigned = copy;
    copy["b"] = "other";
    EXPECT_EQ(Bytes(assigned["b"]), "3");
    EXPECT_EQ(assigned.Handle, 5);

    // Appending to the arrays directly bypasses the sorted insertion, so both need the same
    // append, followed by Sort, to bring order and pairs back.
    assigned.Keys.AddItem(STRING("0"));
    assigned.Values.AddItem(STRING("zero"));
    assigned.Sort();
    EXPECT_EQ(All(assigned.Keys), (std::vector<std::string>{"0", "a", "A", "b"}));
    EXPECT_EQ(Bytes(*assigned.Values.Item(0)), "zero");
}

TEST_F(HashTest, LoadReplacesTableAndKeepsItOnFailure) {
    Write("setup.cfg", "#Handle=9\r\nAppName=Box\r\n// comment\r\n\r\nPath=C:\\\\Box\r\nLast=1");
    HASH table("Old=1\n#Key=mine\n");
    table.LockTable = TRUE;
    table.Handle = 3;
    EXPECT_TRUE(table.Load(Path("setup.cfg").c_str()));
    EXPECT_EQ(All(table.Keys), (std::vector<std::string>{"AppName", "Last", "Path"}));
    EXPECT_EQ(All(table.Values), (std::vector<std::string>{"Box", "1", "C:\\Box"}));
    // Handle comes from the file and the lock is cleared, but Key survives because this file has
    // no #Key line. Handle does not survive that way: the next file lacks #Handle and it drops to
    // 0.
    EXPECT_EQ(table.Handle, 9);
    EXPECT_EQ(Bytes(table.Key), "mine");
    EXPECT_FALSE(table.LockTable);

    Write("other.cfg", "#Key=theirs\nx=1\n");
    EXPECT_TRUE(table.Load(STRING(Path("other.cfg").c_str())));
    EXPECT_EQ(Bytes(table.Key), "theirs");
    EXPECT_EQ(table.Handle, 0);

    EXPECT_FALSE(table.Load(Path("missing.cfg").c_str()));
    EXPECT_EQ(All(table.Keys), (std::vector<std::string>{"x"}));

    // A file without pairs is a successful load that empties the table, unlike the missing file
    // above, which leaves it untouched.
    Write("blank.cfg", "\r\n\n\r\n");
    EXPECT_TRUE(table.Load(Path("blank.cfg").c_str()));
    EXPECT_EQ(table.Keys.NumItems(), 0);
    EXPECT_EQ(table.Values.NumItems(), 0);
}

}  // namespace
