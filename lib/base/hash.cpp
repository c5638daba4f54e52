#include "base/hash.h"

#include <stdlib.h>
#include <string.h>

#include "base/osys_win32.h"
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

HASH::HASH(const STRING& text) : HASH() { Parse(text); }

HASH::HASH(const char* text) : HASH() { Parse(STRING(text)); }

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

void HASH::Parse(const STRING& text) {
    STRINGARRAY lines(text, "\n");
    for (int i = 0; i < lines.NumItems(); i++) {
        STRING line = *lines.Item(i);
        STRING_SIZE_T length = line.Length();
        while (length > 0 && line[length - 1] == '\r') length--;
        line.Truncate(length);
        if (line.IsEmpty() || BeginsNoCase(line, "//")) continue;
        if (line[0] == '#' && !BeginsNoCase(line, "#Handle=") && !BeginsNoCase(line, "#Key="))
            continue;
        int equals = line.Pos("=");
        if (equals < 0) {
            Assert(FALSE, "item.Find(\"=\")", __FILE__, __LINE__, line.Text(), 0);
            continue;
        }
        STRING key = line.Left(equals);
        STRING raw = line.Mid(equals + 1);
        STRING value;
        if (raw.Length() >= 5 && raw.Pos("={{") == 0 &&
            strcmp(raw.Text() + raw.Length() - 2, "}}") == 0)
            value = raw.Mid(3, raw.Length() - 5).Base64Decode();
        else
            value = raw.Unescape(0);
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

void HASH::Sort() {
    Keys.Lock(-1);
    Values.Lock(-1);
    BOOL swapped = TRUE;
    while (swapped) {
        swapped = FALSE;
        for (int i = Keys.NumItems() - 1; i >= 1; i--) {
            if (*Keys.Item(i) < *Keys.Item(i - 1)) {
                Keys.SwapItems(i, i - 1);
                Values.SwapItems(i, i - 1);
                swapped = TRUE;
            }
        }
    }
    Values.Unlock();
    Keys.Unlock();
}

BOOL HASH::Load(const STRING& path) { return Load(path.Text()); }

BOOL HASH::Load(const char* path) {
    Logit("HASH::Load %s\n", path ? path : "<NULL>");
    STRING content;
    BOOL ok = content.Load(path, "r");
    if (ok) {
        HASH loaded(content);
        if (loaded.Key.IsNull()) loaded.Key = Key;
        *this = loaded;
    }
    Logit("HASH::Load returns ok= %d, %s\n", ok, OSYS::GetLastErrorString().Printable());
    return ok;
}

// Scans the sorted keys up to the first one not smaller than key; with insert, a missing key
// is put there with a null value. Returns the index, or -1.
int HASH::Lookup(const char* key, BOOL insert) {
    STRING wanted(key);
    Keys.Lock(-1);
    int count = Keys.NumItems();
    int stop = count;
    int found = -1;
    for (int i = 0; i < count; i++) {
        const STRING& current = *Keys.Item(i);
        if (current == wanted) {
            found = i;
            break;
        }
        if (!(current < wanted)) {
            stop = i;
            break;
        }
    }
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

STRING& HASH::operator[](const char* key) {
    int index = Lookup(key, TRUE);
    if (index < 0) {
        // Only reachable when no memory could be had for the new pair; the caller still needs
        // somewhere to read and write.
        static STRING scratch;
        scratch = STRING();
        return scratch;
    }
    return *Values.Item(index);
}

int HASH::IndexOf(const STRING& key) const { return IndexOf(key.Text()); }

int HASH::IndexOf(const char* key) const { return const_cast<HASH*>(this)->Lookup(key, FALSE); }

BOOL HASH::HasKey(const STRING& key) const { return IndexOf(key) >= 0; }

BOOL HASH::HasKey(const char* key) const { return IndexOf(key) >= 0; }

BOOL HASH::Remove(const STRING& key) { return Remove(key.Text()); }

BOOL HASH::Remove(const char* key) {
    STRING wanted(key);
    Keys.Lock(-1);
    Values.Lock(-1);
    BOOL removed = FALSE;
    for (int i = 0; i < Keys.NumItems(); i++) {
        if (*Keys.Item(i) == wanted) {
            Keys.DeleteItem(i);
            Values.DeleteItem(i);
            removed = TRUE;
            break;
        }
    }
    Values.Unlock();
    Keys.Unlock();
    return removed;
}

STRINGARRAY HASH::GetKeys() const { return Keys; }
