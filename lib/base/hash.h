// Sorted, case-insensitive table of STRING keys and values, filled from key=value text.
#pragma once

#include "base/stringarray.h"

// Text format, one entry per line: KEY=VALUE. Empty lines, lines beginning with "//" and
// lines beginning with "#" are skipped, except "#Handle=" and "#Key=". A value written as
// ={{...}} is Base64; any other value is backslash-unescaped (\0 \\ \n \r \t \xHH \z),
// unknown escapes staying as written.
//
// What the parser takes from careless text but a writer would want to hear about (a line
// without "=", which is skipped; an escape kept as written) goes to the log and, when a
// finding procedure is given, to it with the line number counted from 1.
typedef void (*HASHFINDINGPROC)(void* context, int line, const char* text);

class HASH {
public:
    HASH();
    explicit HASH(const STRING& text);
    explicit HASH(const char* text);
    HASH(const STRING& text, HASHFINDINGPROC findings, void* context);
    HASH(const HASH& other);
    HASH& operator=(const HASH& other);
    virtual ~HASH();

    // Replaces the table by the file's content; on FALSE the table is left as it was.
    BOOL Load(const char* path);
    BOOL Load(const STRING& path);
    BOOL Load(const char* path, HASHFINDINGPROC findings, void* context);

    // The stored value of key (letter case ignored); a missing key is first inserted at its
    // sorted place with a null value. The reference stays valid until the pair is removed.
    STRING& operator[](const char* key);
    STRING& operator[](const STRING& key);

    int IndexOf(const char* key) const;
    int IndexOf(const STRING& key) const;
    BOOL HasKey(const char* key) const;
    BOOL HasKey(const STRING& key) const;
    // Deletes the first key equal to key ignoring case, and its value.
    BOOL Remove(const char* key);
    BOOL Remove(const STRING& key);
    STRINGARRAY GetKeys() const;
    // Restores ascending key order; equal keys keep their order.
    void Sort();
    // Replaces the table's pairs by keys and values (same number of items), then sorts.
    void TakePairs(STRINGARRAY& keys, STRINGARRAY& values);

    int Handle;
    STRINGARRAY Keys;
    STRINGARRAY Values;
    BOOL LockTable;
    STRING Key;

private:
    void Parse(const STRING& text, HASHFINDINGPROC findings, void* context);
    int Lookup(const char* key, BOOL insert);
};
