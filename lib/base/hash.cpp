/*
 * Keeps a table of pairs in two parallel arrays: Values item i belongs to Keys item i. Parse
 * appends pairs in the order of the text and then calls Sort, and the binary search in Lookup
 * depends on that order. Lookup serves reading, testing and inserting alike. Where a method locks
 * both arrays it takes Keys first and then Values, so that two threads cannot block each other.
 */
#include "base/hash.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/osys_win32.h"
#include "base/unicode.h"
#include "runtime/quendal.h"

namespace {

BOOL BeginsNoCase(const STRING& text, const char* prefix) {
    size_t n = strlen(prefix);
    return static_cast<size_t>(text.Length()) >= n && _strnicmp(text.Text(), prefix, n) == 0;
}

}  // namespace

HASH::HASH() : Handle(0), LockTable(FALSE) {
    Keys.SetTypeName("HASH-KEYS");
    Values.SetTypeName("HASH-VALUES");
}

HASH::HASH(const STRING& text) : HASH() { Parse(text, NULL, NULL); }

HASH::HASH(const char* text) : HASH() { Parse(STRING(text), NULL, NULL); }

HASH::HASH(const STRING& text, HASHFINDINGPROC findings, void* context) : HASH() {
    Parse(text, findings, context);
}

HASH::HASH(const HASH& other)
    : Handle(other.Handle), Keys(other.Keys), Values(other.Values), LockTable(other.LockTable),
      Key(other.Key) {}

HASH& HASH::operator=(const HASH& other) {
    if (this == &other) return *this;
    Handle = other.Handle;
    Keys = other.Keys;
    Values = other.Values;
    LockTable = other.LockTable;
    Key = other.Key;
    return *this;
}

HASH::~HASH() {}

namespace {

void Report(HASHFINDINGPROC findings, void* context, int line, const STRING& text) {
    Logit("HASH line %d: %s\n", line, text.Printable());
    if (findings) findings(context, line, text.Printable());
}

}  // namespace

// The first "=" splits a line, so a value may contain more of them. Repeated keys are kept as
// separate pairs, and a line with nothing before the "=" gives an empty key.
void HASH::Parse(const STRING& text, HASHFINDINGPROC findings, void* context) {
    STRINGARRAY lines(text, "\n");
    const int count = lines.NumItems();
    for (int i = 0; i < count; i++) {
        STRING& line = *lines.Item(i);
        STRING_SIZE_T length = line.Length();
        while (length > 0 && line[length - 1] == '\r') length--;
        line.Truncate(length);
        if (line.IsEmpty() || BeginsNoCase(line, "//")) continue;
        if (line[0] == '#' && !BeginsNoCase(line, "#Handle=") && !BeginsNoCase(line, "#Key="))
            continue;
        int equals = line.Pos("=");
        if (equals < 0) {
            Report(findings, context, i + 1, "no \"=\" in the line, skipped: " || line.Left(200));
            continue;
        }
        STRING key = line.Left(equals);
        STRING raw = line.Mid(equals + 1);
        STRING value;
        // For the line K=={{QUJD}} raw is ={{QUJD}}, 9 characters long. Mid(3, 4) cuts out QUJD,
        // which decodes to ABC. The minimum of 5 keeps the opening and closing marks from
        // overlapping.
        if (raw.Length() >= 5 && raw.Pos("={{") == 0 &&
            memcmp(raw.Text() + raw.Length() - 2, "}}", 2) == 0) {
            value = raw.Mid(3, raw.Length() - 5).Base64Decode();
        } else {
            STRING kept;
            value = raw.Unescape(0, &kept);
            if (kept.NotEmpty()) Report(findings, context, i + 1, key.Left(200) || ": " || kept);
        }
        // These two go to members instead of the table, and a later line replaces an earlier one.
        if (key == "#Handle")
            Handle = atol(value.Printable());
        else if (key == "#Key")
            Key = value;
        else {
            Keys.AddItem(key);
            Values.AddItem(value);
        }
    }
    Sort();
}

// Sorts a list of indexes by key and applies it to both arrays, which keeps the pairs together.
// Keys b, a with values 2, 1 give the order 1, 0 and so a, b with 1, 2.
void HASH::Sort() {
    Keys.Lock(-1);
    Values.Lock(-1);
    const int count = Keys.NumItems();
    if (count > 1 && Values.NumItems() == count) {
        std::vector<int> order(count);
        for (int i = 0; i < count; i++) order[i] = i;
        // Stability matters for repeated keys: Lookup finds the first of them, which is therefore
        // the one that came first in the text.
        std::stable_sort(order.begin(), order.end(),
                         [this](int a, int b) { return *Keys.Item(a) < *Keys.Item(b); });
        Keys.Reorder(order.data(), count);
        Values.Reorder(order.data(), count);
    }
    Values.Unlock();
    Keys.Unlock();
}

// The old pairs end up in the caller's arrays. If the two counts differ, nothing is exchanged.
void HASH::TakePairs(STRINGARRAY& keys, STRINGARRAY& values) {
    Keys.Lock(-1);
    Values.Lock(-1);
    if (keys.NumItems() == values.NumItems()) {
        Keys.SwapContents(keys);
        Values.SwapContents(values);
        Sort();
    }
    Values.Unlock();
    Keys.Unlock();
}

BOOL HASH::Load(const STRING& path) { return Load(path.Text()); }

BOOL HASH::Load(const char* path) { return Load(path, NULL, NULL); }

BOOL HASH::Load(const char* path, HASHFINDINGPROC findings, void* context) {
    Logit("HASH::Load %s\n", path ? path : "<NULL>");
    STRING content;
    BOOL ok = content.Load(path, "r");
    if (ok) {
        UNICODE::DecodeUtf8File(content);
        // Parsing into a separate table leaves this one untouched until the file has been read;
        // the old pairs are swapped into loaded and go away with it.
        HASH loaded(content, findings, context);
        // A file without a #Key= line leaves the present Key in force.
        if (loaded.Key.IsNull()) loaded.Key = Key;
        // The same as a copy of the new table, without copying every pair once more.
        Handle = loaded.Handle;
        Keys.SwapContents(loaded.Keys);
        Values.SwapContents(loaded.Values);
        LockTable = loaded.LockTable;
        Key = loaded.Key;
    }
    Logit("HASH::Load returns ok= %d, %s\n", ok, OSYS::GetLastErrorString().Printable());
    return ok;
}

// Finds the first key not smaller than key in the sorted keys; with insert, a missing key is
// put there with a null value. Returns the index, or -1.
int HASH::Lookup(const char* key, BOOL insert) {
    STRING wanted(key);
    Keys.Lock(-1);
    int low = 0, high = Keys.NumItems();
    // Keys before low are smaller than wanted, keys from high on are not. For c in a, c, e the
    // bounds go from 0..3 to 0..1 to 1..1, so stop is 1.
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (*Keys.Item(middle) < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    const int stop = low;
    int found = stop < Keys.NumItems() && *Keys.Item(stop) == wanted ? stop : -1;
    if (found < 0 && insert) {
        Assert(!LockTable, "!this->LockTable", __FILE__, __LINE__, wanted.Printable(), 0);
        Values.Lock(-1);
        if (Keys.InsertItem(stop, wanted) == stop) {
            if (Values.InsertItem(stop, STRING()) == stop)
                found = stop;
            else
                Keys.DeleteItem(stop);
        }
        Values.Unlock();
    }
    Keys.Unlock();
    return found;
}

STRING& HASH::operator[](const STRING& key) { return (*this)[key.Text()]; }

// Even reading a missing key adds it to the table. Use HasKey or IndexOf to look without changing
// anything.
STRING& HASH::operator[](const char* key) {
    int index = Lookup(key, TRUE);
    if (index < 0) {
        // Only reachable when no memory could be had for the new pair; the caller still needs
        // somewhere to read and write.
        static STRING scratch;
        // Emptied on each use, so that text written for one failed key is not read back as the
        // value of another.
        scratch = STRING();
        return scratch;
    }
    return *Values.Item(index);
}

int HASH::IndexOf(const STRING& key) const { return IndexOf(key.Text()); }

// The cast is harmless because Lookup changes the arrays only when insert is set.
int HASH::IndexOf(const char* key) const { return const_cast<HASH*>(this)->Lookup(key, FALSE); }

BOOL HASH::HasKey(const STRING& key) const { return IndexOf(key) >= 0; }

BOOL HASH::HasKey(const char* key) const { return IndexOf(key) >= 0; }

BOOL HASH::Remove(const STRING& key) { return Remove(key.Text()); }

BOOL HASH::Remove(const char* key) {
    STRING wanted(key);
    // Both locks span the search and the deletions, so the index cannot go stale in between. If
    // the key occurs twice, the second pair becomes the one found afterwards.
    Keys.Lock(-1);
    Values.Lock(-1);
    BOOL removed = FALSE;
    int i = IndexOf(wanted);
    if (i >= 0) {
        Keys.DeleteItem(i);
        Values.DeleteItem(i);
        removed = TRUE;
    }
    Values.Unlock();
    Keys.Unlock();
    return removed;
}

// Hands out a copy, so changes to the result do not reach the table.
STRINGARRAY HASH::GetKeys() const { return Keys; }
