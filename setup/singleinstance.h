// One installation or removal of a product at a time: both hold a named mutex made from the
// product's AppName, whatever characters the name holds.
#pragma once

#include <windows.h>

#include "base/strings.h"

// The mutex of one product, created owned and held for the life of the object. Existed tells
// that another process had created it first.
class PRODUCTMUTEX {
public:
    explicit PRODUCTMUTEX(const STRING& appname);
    ~PRODUCTMUTEX();
    PRODUCTMUTEX(const PRODUCTMUTEX&) = delete;
    PRODUCTMUTEX& operator=(const PRODUCTMUTEX&) = delete;

    // Waits at most milliseconds for the other holder to let go; TRUE when it is ours then
    // (also when the holder ended without releasing it).
    BOOL Take(DWORD milliseconds);
    // Lets another process take it while this one keeps it in existence.
    void Release();

    HANDLE hMutex;
    BOOL Existed;

private:
    BOOL Owned;
};

namespace SETUP {

// The mutex name for appname: a fixed prefix, then letters and digits as they are (capitals)
// and every other byte as "_" and two hexadecimal digits, so that no "\" or other character
// the system reserves in object names can reach it; a long name ends in a hash of the rest.
STRING ProductMutexName(const STRING& appname);
// Tells the user (a box, unless the run is silent) that another installation or removal of
// appname runs, and records OUTCOME_BUSY.
void ReportProductBusy(const STRING& appname);

}  // namespace SETUP
