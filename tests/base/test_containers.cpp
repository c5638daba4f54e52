/*
 * Tests the array classes STRINGARRAY, WSTRINGARRAY and DYNARRAY: splitting, editing, growth,
 * copying, searching, comparing, loading from files and locking between threads. Items turns an
 * array into a plain vector so that its whole contents can be compared at once. Tests that need
 * files or look at logged assertions use ArrayTest with its scratch folder; the others are plain
 * tests. The locking tests pass a SHARED on their own stack to AddMany or TryLock, so they wait
 * for the threads before they look at the result.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/stringarray.h"
#include "runtime/quendal.h"
#include "tests/support/scratch.h"

namespace {

// A null item appears as "<null>" to tell it from an empty one, and the length is passed so that a
// NUL inside an item would not cut it short.
std::vector<std::string> Items(const STRINGARRAY& array) {
    std::vector<std::string> items;
    for (int i = 0; i < array.NumItems(); i++) {
        const STRING* item = array.Item(i);
        items.push_back(item->IsNull() ? "<null>" : std::string(item->Text(), item->Length()));
    }
    return items;
}

class ArrayTest : public scratch::SCRATCHTEST {
protected:
    ArrayTest() : SCRATCHTEST("qcont_") {}
};

// Separators stand between fields, so n of them give n + 1 items, empty ones included: ";;" gives
// three. Each character of separators works on its own, which is why "a,b;c" with ",;" also gives
// three.
TEST(StringArraySplit, FieldsBetweenSeparators) {
    struct {
        const char* source;
        const char* separators;
        std::vector<std::string> items;
    } cases[] = {
        {"a;b;", ";", {"a", "b", ""}},
        {"", ";", {""}},
        {";;", ";", {"", "", ""}},
        {"one", ";", {"one"}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {"key=a=b", "=", {"key", "a", "b"}},
    };
    for (const auto& c : cases) {
        STRINGARRAY array{STRING(c.source), c.separators};
        EXPECT_EQ(Items(array), c.items) << "source '" << c.source << "'";
        EXPECT_STREQ(array.GetTypeName(), "STRINGARRAY");
    }
    // A null source gives no items at all, whereas the empty source above gives one empty item.
    STRINGARRAY none{STRING(), ";"};
    EXPECT_EQ(none.NumItems(), 0);
}

TEST_F(ArrayTest, InsertDeleteSwapKeepOrderAndOwnership) {
    STRINGARRAY array;
    EXPECT_EQ(array.AddItem(STRING("b")), 0);
    EXPECT_EQ(array.AddItem(STRING("d")), 1);
    EXPECT_EQ(array.InsertItem(0, STRING("a")), 0);
    EXPECT_EQ(array.InsertItem(2, STRING("c")), 2);
    // Position 4 equals the number of items at this point, so the insertion appends.
    EXPECT_EQ(array.InsertItem(4, STRING("e")), 4);
    EXPECT_EQ(Items(array), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    // The array holds its own copies; Item hands out the stored item itself.
    STRING outside("x");
    array.AddItem(outside);
    outside = "changed";
    EXPECT_EQ(*array.Item(5), "x");
    *array.Item(5) = "f";
    EXPECT_EQ(*array.Item(5), "f");

    EXPECT_TRUE(array.SwapItems(0, 5));
    EXPECT_EQ(Items(array), (std::vector<std::string>{"f", "b", "c", "d", "e", "a"}));
    EXPECT_TRUE(array.DeleteItem(0));
    // After the first deletion the items are b, c, d, e, a, so position 2 is "d".
    EXPECT_TRUE(array.DeleteItem(2));
    EXPECT_EQ(Items(array), (std::vector<std::string>{"b", "c", "e", "a"}));
    array.DeleteAllItems();
    EXPECT_EQ(array.NumItems(), 0);
    // The array has its starting capacity of 64 after it has been emptied.
    EXPECT_EQ(array.GetMaxItems(), 64);
    EXPECT_EQ(AssertLog(), "");
}

TEST_F(ArrayTest, OutOfRangeOperationsAssertAndChangeNothing) {
    STRINGARRAY array;
    array.AddItem(STRING("a"));
    array.AddItem(STRING("b"));
    EXPECT_EQ(array.Item(5), nullptr);
    EXPECT_EQ(array.Item(-1), nullptr);
    EXPECT_EQ(array.InsertItem(5, STRING("x")), -1);
    // Position 0 is valid and 2 is one past the end, so only the check of pos2 may fail; the log
    // is searched for the absence of pos1 below.
    EXPECT_FALSE(array.SwapItems(0, 2));
    EXPECT_FALSE(array.DeleteItem(2));
    EXPECT_EQ(Items(array), (std::vector<std::string>{"a", "b"}));

    std::string log = AssertLog();
    EXPECT_TRUE(Has(log, "Condition: FALSE")) << log;
    EXPECT_TRUE(Has(log, "i= 5, max= 64, count= 2, type= STRINGARRAY, this= ")) << log;
    EXPECT_TRUE(Has(log, "Condition: pos>=0 && pos<=this->ItemCount")) << log;
    // From InsertItem: the position asked for and the number of items.
    EXPECT_TRUE(Has(log, "Add. Info: 5/2")) << log;
    EXPECT_TRUE(Has(log, "Condition: pos2>=0 && pos2<this->ItemCount")) << log;
    EXPECT_FALSE(Has(log, "Condition: pos1>=0")) << log;
    EXPECT_TRUE(Has(log, "Condition: pos>=0 && pos<this->ItemCount")) << log;
}

TEST_F(ArrayTest, FullArrayGrowsByGrowOrRefusesWithoutIt) {
    STRINGARRAY array;
    // Fills the starting capacity exactly, so that the next item forces the array to grow, from 64
    // to 128, and the items on both sides of the old end can be checked.
    for (int i = 0; i < 64; i++) array.AddItem(STRING(i));
    EXPECT_EQ(array.GetMaxItems(), 64);
    EXPECT_EQ(array.AddItem(STRING("65th")), 64);
    EXPECT_EQ(array.GetMaxItems(), 128);
    EXPECT_EQ(*array.Item(63), "63");
    EXPECT_EQ(*array.Item(64), "65th");

    // A grow of 0 forbids growth: the third item is refused with -1 and an assertion, and the
    // first two stay.
    DYNARRAY<STRING> fixed(2, 0);
    EXPECT_EQ(fixed.AddItem(STRING("a")), 0);
    EXPECT_EQ(fixed.AddItem(STRING("b")), 1);
    EXPECT_EQ(fixed.AddItem(STRING("c")), -1);
    EXPECT_EQ(fixed.NumItems(), 2);
    EXPECT_TRUE(Has(AssertLog(), "Condition: this->ItemCount<this->MaxItems"));

    // grow -1 means "as many as at the start".
    DYNARRAY<STRING> doubling(3);
    // The fourth item does not fit into 3 places, so one step of 3 makes 6.
    for (int i = 0; i < 4; i++) doubling.AddItem(STRING(i));
    EXPECT_EQ(doubling.GetMaxItems(), 6);
    EXPECT_EQ(doubling.GetGrow(), 3);
}

TEST_F(ArrayTest, CopiesAreDeep) {
    STRINGARRAY source(10);
    source.AddItem(STRING("one"));
    source.AddItem(STRING("two"));
    // The copy takes over capacity and grow, but changes to its items must not reach the source.
    STRINGARRAY copy(source);
    *copy.Item(0) = "changed";
    copy.AddItem(STRING("three"));
    EXPECT_EQ(Items(source), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Items(copy), (std::vector<std::string>{"changed", "two", "three"}));
    EXPECT_EQ(copy.GetMaxItems(), 10);
    EXPECT_EQ(copy.GetGrow(), 64);

    STRINGARRAY assigned;
    assigned.AddItem(STRING("old"));
    // Assignment drops the old item and takes over the capacity, 10 in place of the default 64.
    // The change to source that follows must not show in assigned.
    assigned = source;
    *source.Item(1) = "gone";
    EXPECT_EQ(Items(assigned), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(assigned.GetMaxItems(), 10);
    EXPECT_STREQ(assigned.GetTypeName(), "STRINGARRAY");
}

// DYNARRAY itself has no order for its items: its Compare asserts and returns 0, and its type name
// is empty. STRINGARRAY supplies both.
TEST_F(ArrayTest, BaseCompareIsAProgrammingError) {
    DYNARRAY<STRING> plain(4);
    EXPECT_STREQ(plain.GetTypeName(), "");
    EXPECT_EQ(plain.Compare(STRING("a"), STRING("b"), 0), 0);
    EXPECT_TRUE(Has(AssertLog(), "Condition: FALSE"));
}

// The cases show the modes: 0 compares the whole item, 1 its beginning, 2 looks anywhere in it,
// each ignoring case, and 3 compares numbers, so "007" finds "7" and "12abc" counts as 12. The
// first match wins: "se" gives 1 in mode 1 for "Setup", but 0 in mode 2 because "Base" contains
// it.
TEST(StringArraySearch, IndexOfModes) {
    STRINGARRAY words{STRING("Base|Setup|setup.cfg"), "|"};
    STRINGARRAY numbers{STRING("7|12"), "|"};
    struct {
        const STRINGARRAY& array;
        const char* text;
        int mode;
        int index;
    } cases[] = {
        {words, "se", 1, 1},      {words, "se", 2, 0},       {words, "SETUP", 0, 1},
        {words, "setup.CFG", 0, 2}, {words, "tup.", 2, 2},   {words, "set", 0, -1},
        {words, "x", 1, -1},      {numbers, "007", 3, 0},    {numbers, "+12", 3, 1},
        {numbers, "12abc", 3, 1}, {numbers, "8", 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.array.IndexOf(c.text, c.mode), c.index) << c.text << " mode " << c.mode;
}

TEST(StringArraySearch, CompareByFlags) {
    STRINGARRAY array;
    // Flag 1 compares as numbers, where 10 is above 9; as text "10" comes first because "1" is
    // below "9". Flag 0x10 ignores case.
    EXPECT_GT(array.Compare(STRING("10"), STRING("9"), 1), 0);
    EXPECT_EQ(array.Compare(STRING("10"), STRING("9"), 1), 1);
    EXPECT_LT(array.Compare(STRING("10"), STRING("9"), 0), 0);
    EXPECT_EQ(array.Compare(STRING("abc"), STRING("ABC"), 0x10), 0);
    EXPECT_LT(array.Compare(STRING("abc"), STRING("ABD"), 0x10), 0);
    EXPECT_GT(array.Compare(STRING("abc"), STRING("ABC"), 0), 0);
    EXPECT_EQ(array.Compare(STRING("abc"), STRING("abc"), 0), 0);

    WSTRINGARRAY wide;
    EXPECT_STREQ(wide.GetTypeName(), "WSTRINGARRAY");
    EXPECT_EQ(wide.AddItem(WSTRING(L"Gr\u00fc\u00dfe")), 0);
    EXPECT_EQ(wide.AddItem(WSTRING(L"42")), 1);
    EXPECT_STREQ(wide.Item(0)->Text(), L"Gr\u00fc\u00dfe");
    // The result is the difference 42 - 40, not just its sign.
    EXPECT_EQ(wide.Compare(WSTRING(L"42"), WSTRING(L"40"), 1), 2);
    EXPECT_EQ(wide.Compare(WSTRING(L"ABC"), WSTRING(L"abc"), 0x10), 0);
    EXPECT_LT(wide.Compare(WSTRING(L"ABC"), WSTRING(L"abc"), 0), 0);
    WSTRINGARRAY copy(wide);
    EXPECT_STREQ(copy.Item(1)->Text(), L"42");
}

TEST_F(ArrayTest, LoadPutsFileLinesInFrontOfExistingItems) {
    std::string longline(40000, 'x');
    // Both kinds of line end are removed, the empty line counts, and so does the last line without
    // an end. The long line must arrive as one item.
    Write("lines.txt", "one\r\n\r\nthree\n" + longline + "\nlast");
    STRINGARRAY array;
    array.AddItem(STRING("kept"));
    EXPECT_EQ(array.Load(Path("lines.txt").c_str()), 5);
    ASSERT_EQ(array.NumItems(), 6);
    EXPECT_EQ(Items(array), (std::vector<std::string>{"one", "", "three", longline, "last", "kept"}));
}

TEST_F(ArrayTest, LoadUnescapesAndHandlesEmptyAndMissingFiles) {
    // The file holds a backslash followed by "t", not a tab. Its last two newlines end the second
    // line and one empty third line; no fourth item follows.
    Write("escaped.txt", "a\\tb\nc\\\\d\n\n");
    STRINGARRAY raw;
    EXPECT_EQ(raw.Load(Path("escaped.txt").c_str(), 0), 3);
    EXPECT_EQ(Items(raw), (std::vector<std::string>{"a\\tb", "c\\\\d", ""}));
    STRINGARRAY unescaped;
    EXPECT_EQ(unescaped.Load(STRING(Path("escaped.txt").c_str()), 1), 3);
    EXPECT_EQ(Items(unescaped), (std::vector<std::string>{"a\tb", "c\\d", ""}));

    Write("empty.txt", "");
    STRINGARRAY empty;
    EXPECT_EQ(empty.Load(Path("empty.txt").c_str()), 0);
    EXPECT_EQ(empty.NumItems(), 0);
    STRINGARRAY missing;
    // A missing file gives 0 just like an empty one, so the return value alone does not tell them
    // apart.
    EXPECT_EQ(missing.Load(Path("missing.txt").c_str()), 0);
    EXPECT_EQ(missing.NumItems(), 0);
}

// Argument files as users save them: UTF-16 from Notepad, UTF-8 from other editors, a
// stray NUL byte, and one very long line followed by many empty ones.
TEST_F(ArrayTest, LoadReadsUtf16AndUtf8AndRefusesLinesWithNul) {
    const struct {
        const char* fixture;
        std::vector<std::string> lines;
    } cases[] = {
        {"args_utf16.ini", {"/LANG:GER", "/DIR=C:\\Programme\\Quillfern B\xfcro", "", "/NOICONS"}},
        {"args_utf8.ini", {"/DIR=C:\\Programme\\Quillfern B\xfcro", "/GROUP=Notizen \x96 Quillfern"}},
        {"args_nul.ini", {"/LANG:GER", "/NOICONS"}},
    };
    // The log has to be closed again before it is read, as the refused line is reported only there
    // and not as an assertion.
    LogitOption(("/LOGIT:" + Path("load.log")).c_str());
    for (const auto& c : cases) {
        STRINGARRAY array;
        // The expected texts are single bytes of the Windows code page, \xfc for the u with two
        // dots, whichever encoding the file has.
        EXPECT_EQ(array.Load(scratch::FixturePath(c.fixture).c_str()), (int)c.lines.size()) << c.fixture;
        EXPECT_EQ(Items(array), c.lines) << c.fixture;
    }
    LogitOption("/LOGITCLOSE");
    std::string log = scratch::ReadFile(Path("load.log"));
    EXPECT_TRUE(Has(log, "line 2 of ")) << log;
    EXPECT_TRUE(Has(log, "args_nul.ini holds a NUL byte, refused")) << log;
    EXPECT_TRUE(Has(log, "args_utf16.ini is UTF-16LE")) << log;
    EXPECT_EQ(AssertLog(), "");
}

TEST_F(ArrayTest, EachLineTakesMemoryForItsOwnSize) {
    STRINGARRAY array;
    // One long line, 2000 empty ones and the last option.
    ASSERT_EQ(array.Load(scratch::FixturePath("args_longline.ini").c_str()), 2002);
    EXPECT_EQ(array.Item(0)->Length(), 32800);
    EXPECT_LT(array.Item(0)->BufLen, 2 * 32800);
    for (int i = 1; i <= 2000; i++) {
        ASSERT_TRUE(array.Item(i)->IsEmpty()) << i;
        // An empty line that kept a buffer of the long line's size would cost 32800 bytes, some 65
        // MB for all 2000.
        ASSERT_LE(array.Item(i)->BufLen, 96) << i;
    }
    EXPECT_EQ(Items(array).back(), "/NOICONS");
}

// What a test hands to its thread: first is the number AddMany starts from, gotlock the answer
// TryLock writes back.
struct SHARED {
    STRINGARRAY* array;
    int first;
    BOOL gotlock;
};

DWORD WINAPI AddMany(void* argument) {
    SHARED* shared = static_cast<SHARED*>(argument);
    for (int i = 0; i < 500; i++) shared->array->AddItem(STRING(shared->first + i));
    return 0;
}

// Lock(0) must return FALSE, not wait, while another thread holds the lock. Only a lock that was
// obtained is released.
DWORD WINAPI TryLock(void* argument) {
    SHARED* shared = static_cast<SHARED*>(argument);
    shared->gotlock = shared->array->Lock(0);
    if (shared->gotlock) shared->array->Unlock();
    return 0;
}

TEST(DynArrayLock, RecursiveForOwnerAndExclusiveForOthers) {
    STRINGARRAY array;
    ASSERT_TRUE(array.Lock(-1));
    // The owner may lock again and still change the array, but each Lock needs its own Unlock,
    // hence the two below.
    ASSERT_TRUE(array.Lock(-1));
    array.AddItem(STRING("inside"));

    // gotlock starts as TRUE, so the FALSE expected below can only come from the thread. The
    // second thread has to turn it back.
    SHARED shared = {&array, 0, TRUE};
    HANDLE hthread = CreateThread(NULL, 0, TryLock, &shared, 0, NULL);
    ASSERT_NE(hthread, nullptr);
    ASSERT_EQ(WaitForSingleObject(hthread, 10000), WAIT_OBJECT_0);
    CloseHandle(hthread);
    EXPECT_FALSE(shared.gotlock);

    array.Unlock();
    array.Unlock();
    hthread = CreateThread(NULL, 0, TryLock, &shared, 0, NULL);
    ASSERT_EQ(WaitForSingleObject(hthread, 10000), WAIT_OBJECT_0);
    CloseHandle(hthread);
    EXPECT_TRUE(shared.gotlock);
}

TEST(DynArrayLock, ConcurrentWritersLoseNothing) {
    STRINGARRAY array;
    // The writers use separate ranges, 0 to 499 and 1000 to 1499, so each number shows whose item
    // it was.
    SHARED shared[2] = {{&array, 0, FALSE}, {&array, 1000, FALSE}};
    HANDLE threads[2];
    for (int i = 0; i < 2; i++) threads[i] = CreateThread(NULL, 0, AddMany, &shared[i], 0, NULL);
    ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, 30000), WAIT_OBJECT_0);
    for (HANDLE h : threads) CloseHandle(h);
    ASSERT_EQ(array.NumItems(), 1000);
    // The total alone could hide one item lost and another stored twice; counting each number
    // finds both.
    std::vector<int> seen(1500, 0);
    for (int i = 0; i < array.NumItems(); i++) seen[array.Item(i)->ToInt()]++;
    for (int i = 0; i < 500; i++) {
        EXPECT_EQ(seen[i], 1);
        EXPECT_EQ(seen[1000 + i], 1);
    }
}

}  // namespace
