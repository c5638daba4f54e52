/*
 * Keeps an array of pointers to heap copies of items, so growing, swapping and reordering move
 * pointers and leave the items where they are. Slots 0 to ItemCount-1 hold owned items and
 * MaxItems counts the allocated slots. Public operations lock the array for their duration and
 * rely on the lock being recursive when they call each other, as AddItem calls InsertItem.
 * CopyFrom and FreeAll take no lock themselves, so their callers hold it around them.
 */
#include "base/dynarray.h"

#include <limits.h>
#include <string.h>

#include <new>

#include "base/osys_win32.h"
#include "base/strings.h"
#include "runtime/quendal.h"

namespace {

// Holds an array's lock for one scope; the lock is recursive, so nested operations of the
// same array on the same thread simply obtain it again.
class ARRAYLOCK {
public:
    // A null lock, left behind when NewLock found no memory, turns both the constructor and the
    // destructor into no-ops.
    explicit ARRAYLOCK(CRITICAL_SECTION* lock) : pLock(lock) { if (pLock) EnterCriticalSection(pLock); }
    ~ARRAYLOCK() { if (pLock) LeaveCriticalSection(pLock); }
    ARRAYLOCK(const ARRAYLOCK&) = delete;
    ARRAYLOCK& operator=(const ARRAYLOCK&) = delete;

private:
    CRITICAL_SECTION* pLock;
};

CRITICAL_SECTION* NewLock() {
    CRITICAL_SECTION* lock = new (std::nothrow) CRITICAL_SECTION;
    if (lock) InitializeCriticalSection(lock);
    return lock;
}

void DeleteLock(CRITICAL_SECTION* lock) {
    if (!lock) return;
    DeleteCriticalSection(lock);
    delete lock;
}

}  // namespace

// A grow of -1 makes the first size the growth step as well: maxitems 10 gives Grow 10. With
// maxitems 0 and grow -1, Grow is 0 and InsertItem refuses items.
template <class T>
DYNARRAY<T>::DYNARRAY(int maxitems, int grow)
    : pLock(NULL), ppItems(NULL), ItemCount(0), MaxItems(0), Grow(0) {
    TypeName[0] = 0;
    if (maxitems < 0) maxitems = 0;
    Grow = grow == -1 ? maxitems : grow;
    pLock = NewLock();
    Assert(pLock != NULL, "pLock", __FILE__, __LINE__, NULL, 0);
    if (maxitems > 0) {
        ppItems = new (std::nothrow) T*[maxitems]();
        Assert(ppItems != NULL, "this->ppItems", __FILE__, __LINE__, NULL, 0);
        // MaxItems is raised only once the slots exist, so a failed allocation leaves an array of
        // size 0 instead of a count without memory behind it.
        if (ppItems) MaxItems = maxitems;
    }
}

// The copy gets a lock of its own; the source stays locked until its items are copied, so another
// thread cannot change them halfway.
template <class T>
DYNARRAY<T>::DYNARRAY(const DYNARRAY& other)
    : pLock(NULL), ppItems(NULL), ItemCount(0), MaxItems(0), Grow(0) {
    memcpy(TypeName, other.TypeName, sizeof(TypeName));
    pLock = NewLock();
    Assert(pLock != NULL, "pLock", __FILE__, __LINE__, NULL, 0);
    ARRAYLOCK source(other.pLock);
    ARRAYLOCK own(pLock);
    CopyFrom(other);
}

template <class T>
DYNARRAY<T>& DYNARRAY<T>::operator=(const DYNARRAY& other) {
    // Without this test FreeAll would delete the very items that CopyFrom is about to read.
    if (this == &other) return *this;
    ARRAYLOCK source(other.pLock);
    ARRAYLOCK own(pLock);
    FreeAll();
    memcpy(TypeName, other.TypeName, sizeof(TypeName));
    CopyFrom(other);
    return *this;
}

template <class T>
DYNARRAY<T>::~DYNARRAY() {
    {
        // The inner scope ends before DeleteLock runs, because the lock must be left before it is
        // deleted.
        ARRAYLOCK own(pLock);
        FreeAll();
    }
    DeleteLock(pLock);
}

// Takes other's geometry and a copy of each of its items; own items must be gone already.
template <class T>
void DYNARRAY<T>::CopyFrom(const DYNARRAY& other) {
    Grow = other.Grow;
    if (other.MaxItems > 0) {
        ppItems = new (std::nothrow) T*[other.MaxItems]();
        Assert(ppItems != NULL, "this->ppItems", __FILE__, __LINE__, NULL, 0);
        if (!ppItems) return;
        MaxItems = other.MaxItems;
    }
    for (int i = 0; i < other.ItemCount && i < MaxItems; i++) {
        ppItems[i] = new (std::nothrow) T(*other.ppItems[i]);
        if (!ppItems[i]) break;
        // The count follows each successful copy. If memory runs out at index 3, the array holds
        // items 0 to 2 and FreeAll deletes just those.
        ItemCount = i + 1;
    }
}

// Grow and TypeName survive, so the caller has to set them itself if they are to change.
template <class T>
void DYNARRAY<T>::FreeAll() {
    for (int i = 0; i < ItemCount; i++) delete ppItems[i];
    delete[] ppItems;
    ppItems = NULL;
    ItemCount = 0;
    MaxItems = 0;
}

template <class T>
void DYNARRAY<T>::SetTypeName(const char* name) {
    ARRAYLOCK own(pLock);
    SafeFormat(TypeName, sizeof(TypeName), "%s", name ? name : "");
}

template <class T>
int DYNARRAY<T>::Compare(const T&, const T&, int) {
    Assert(FALSE, "FALSE", __FILE__, __LINE__, NULL, 0);
    return 0;
}

template <class T>
int DYNARRAY<T>::NumItems() const {
    ARRAYLOCK own(pLock);
    return ItemCount;
}

template <class T>
T* DYNARRAY<T>::Item(int i) const {
    ARRAYLOCK own(pLock);
    if (i < 0 || i >= ItemCount) {
        char message[160];
        SafeFormat(message, sizeof(message), "i= %d, max= %d, count= %d, type= %s, this= %p", i,
                   MaxItems, ItemCount, TypeName, static_cast<const void*>(this));
        Assert(FALSE, "FALSE", __FILE__, __LINE__, message, 0);
        return NULL;
    }
    return ppItems[i];
}

// pos may equal ItemCount, which appends. The caller keeps its item, since the array stores a copy
// made with T's copy constructor.
template <class T>
int DYNARRAY<T>::InsertItem(int pos, const T& item) {
    ARRAYLOCK own(pLock);
    if (pos < 0 || pos > ItemCount) {
        char message[40];
        SafeFormat(message, sizeof(message), "%d/%d", pos, ItemCount);
        Assert(FALSE, "pos>=0 && pos<=this->ItemCount", __FILE__, __LINE__, message, 0);
        return -1;
    }
    if (ItemCount >= MaxItems && Grow > 0) {
        // At least Grow slots, and half the array once that is more: a fixed step made the
        // lines of a large file cost the square of their number in copied pointers.
        int step = Grow > MaxItems / 2 ? Grow : MaxItems / 2;
        // Keeps MaxItems + step within int by falling back to the plain Grow step. Normally, with
        // Grow 10, the sizes run 10, 20, 30 and then 45, as half of 30 is more than 10.
        if (step > INT_MAX / 2 - MaxItems) step = Grow;
        T** grown = new (std::nothrow) T*[MaxItems + step]();
        if (grown) {
            for (int i = 0; i < ItemCount; i++) grown[i] = ppItems[i];
            delete[] ppItems;
            ppItems = grown;
            MaxItems += step;
        }
    }
    // Catches both a full array with Grow 0 and a growth step that found no memory; the old slots
    // are still intact then.
    if (ItemCount >= MaxItems) {
        Assert(FALSE, "this->ItemCount<this->MaxItems", __FILE__, __LINE__, NULL, 0);
        return -1;
    }
    // The copy is made before anything moves, so a failure here leaves the order and the count as
    // they were.
    T* copy = new (std::nothrow) T(item);
    if (!copy) return -1;
    // Runs from the end downwards so that no pointer is overwritten before it has moved up.
    for (int i = ItemCount; i > pos; i--) ppItems[i] = ppItems[i - 1];
    ppItems[pos] = copy;
    ItemCount++;
    return pos;
}

template <class T>
int DYNARRAY<T>::AddItem(const T& item) {
    // Held across both steps, so ItemCount is still the end of the array when InsertItem uses it.
    ARRAYLOCK own(pLock);
    return InsertItem(ItemCount, item);
}

template <class T>
BOOL DYNARRAY<T>::SwapItems(int pos1, int pos2) {
    ARRAYLOCK own(pLock);
    BOOL ok1 = pos1 >= 0 && pos1 < ItemCount;
    Assert(ok1, "pos1>=0 && pos1<this->ItemCount", __FILE__, __LINE__, NULL, 0);
    BOOL ok2 = pos2 >= 0 && pos2 < ItemCount;
    Assert(ok2, "pos2>=0 && pos2<this->ItemCount", __FILE__, __LINE__, NULL, 0);
    if (!ok1 || !ok2) return FALSE;
    T* keep = ppItems[pos1];
    ppItems[pos1] = ppItems[pos2];
    ppItems[pos2] = keep;
    return TRUE;
}

template <class T>
BOOL DYNARRAY<T>::DeleteItem(int pos) {
    ARRAYLOCK own(pLock);
    BOOL ok = pos >= 0 && pos < ItemCount;
    Assert(ok, "pos>=0 && pos<this->ItemCount", __FILE__, __LINE__, NULL, 0);
    if (!ok) return FALSE;
    T* item = ppItems[pos];
    LogitLevel(1, "DYNARRAY::DeleteItem is called for pitem= %p\n", static_cast<void*>(item));
    delete item;
    for (int i = pos; i < ItemCount - 1; i++) ppItems[i] = ppItems[i + 1];
    ItemCount--;
    ppItems[ItemCount] = NULL;
    return TRUE;
}

template <class T>
BOOL DYNARRAY<T>::Reorder(const int* order, int count) {
    ARRAYLOCK own(pLock);
    if (!order || count != ItemCount) return FALSE;
    if (count == 0) return TRUE;
    // Sized by MaxItems, not count, because this table replaces ppItems and the spare slots must
    // remain usable.
    T** sorted = new (std::nothrow) T*[MaxItems]();
    if (!sorted) return FALSE;
    for (int i = 0; i < count; i++) {
        int from = order[i];
        // Taken slots are set to NULL, which exposes duplicates. For items A, B, C the order 2, 0,
        // 1 gives C, A, B; the order 0, 0, 1 finds slot 0 empty at the second step and puts A
        // back.
        if (from < 0 || from >= count || !ppItems[from]) {
            // Not a permutation: give the borrowed pointers back untouched.
            for (int j = 0; j < i; j++) ppItems[order[j]] = sorted[j];
            delete[] sorted;
            return FALSE;
        }
        sorted[i] = ppItems[from];
        ppItems[from] = NULL;
    }
    delete[] ppItems;
    ppItems = sorted;
    return TRUE;
}

// Locks and type names stay with their arrays; pointers to items remain valid but now belong to
// the other array.
template <class T>
void DYNARRAY<T>::SwapContents(DYNARRAY& other) {
    if (this == &other) return;
    ARRAYLOCK own(pLock);
    ARRAYLOCK theirs(other.pLock);
    T** items = ppItems;
    ppItems = other.ppItems;
    other.ppItems = items;
    int n = ItemCount;
    ItemCount = other.ItemCount;
    other.ItemCount = n;
    n = MaxItems;
    MaxItems = other.MaxItems;
    other.MaxItems = n;
    n = Grow;
    Grow = other.Grow;
    other.Grow = n;
}

template <class T>
void DYNARRAY<T>::DeleteAllItems() {
    ARRAYLOCK own(pLock);
    // Going backwards means that DeleteItem has nothing to shift. The slots stay allocated, unlike
    // after FreeAll.
    for (int i = ItemCount - 1; i >= 0; i--) DeleteItem(i);
}

template <class T>
BOOL DYNARRAY<T>::Lock(int timeout) const {
    if (!pLock) return FALSE;
    if (timeout < 0) {
        EnterCriticalSection(pLock);
        return TRUE;
    }
    // A critical section has no timed wait, so this polls about once a millisecond. A timeout of 0
    // makes one attempt.
    DWORD start = GetTickCount();
    for (;;) {
        if (TryEnterCriticalSection(pLock)) return TRUE;
        // The unsigned difference stays right when the tick count wraps around to 0.
        if (GetTickCount() - start >= (DWORD)timeout) return FALSE;
        Sleep(1);
    }
}

template <class T>
BOOL DYNARRAY<T>::Unlock() const {
    if (!pLock) return FALSE;
    LeaveCriticalSection(pLock);
    return TRUE;
}

// The method bodies are visible in this source alone, so an array of another item type needs its
// own instantiation here to link.
template class DYNARRAY<STRING>;
template class DYNARRAY<WSTRING>;
