// Growable array of owned items, guarded by its own recursive lock.
#pragma once

#include <windows.h>

class STRING;
class WSTRING;

// Every operation obtains pLock for its duration; Lock/Unlock let a caller hold it across
// several operations (the lock is recursive for the owning thread). Item pointers stay
// valid only until the item is deleted, so concurrent writers must hold Lock themselves.
// The lock is a critical section, not a kernel object: arrays are read item by item in
// loops over thousands of items, and a kernel call per access made that the main cost.
template <class T>
class DYNARRAY {
public:
    explicit DYNARRAY(int maxitems, int grow = -1);
    DYNARRAY(const DYNARRAY& other);
    DYNARRAY& operator=(const DYNARRAY& other);

    // Negative, 0 or positive; the base version is never meant to be called.
    virtual int Compare(const T& a, const T& b, int flags);
    virtual ~DYNARRAY();

    int NumItems() const;
    // The stored item itself (not a copy); NULL for an index outside the array.
    T* Item(int i) const;
    // Inserts a copy of item at pos; returns pos, or -1 when nothing was inserted.
    int InsertItem(int pos, const T& item);
    // Appends a copy of item; returns its position, or -1 when nothing was inserted.
    int AddItem(const T& item);
    BOOL SwapItems(int pos1, int pos2);
    BOOL DeleteItem(int pos);
    // Puts the items in the order given: item i becomes the former item order[i]. order
    // must hold each index of the array exactly once; otherwise nothing changes (FALSE).
    BOOL Reorder(const int* order, int count);
    // Exchanges the items (and slot geometry) of the two arrays.
    void SwapContents(DYNARRAY& other);
    void DeleteAllItems();
    // timeout in milliseconds, -1 waits without limit.
    BOOL Lock(int timeout = -1) const;
    BOOL Unlock() const;

    int GetMaxItems() const { return MaxItems; }
    // Slots a full array adds: Grow, or half its slots when that is more (never with Grow 0).
    int GetGrow() const { return Grow; }
    const char* GetTypeName() const { return TypeName; }
    void SetTypeName(const char* name);

protected:
    char TypeName[32];
    CRITICAL_SECTION* pLock;
    T** ppItems;
    int ItemCount;
    int MaxItems;
    int Grow;

private:
    void CopyFrom(const DYNARRAY& other);
    void FreeAll();
};

extern template class DYNARRAY<STRING>;
extern template class DYNARRAY<WSTRING>;
