/*
 * Keeps two runs for one product apart with a named Windows mutex. The constructor gets the object
 * name from ProductMutexName, creates or opens the mutex and notes whether it owns it; Take and
 * Release move that ownership later, and the destructor gives up what is still held.
 */
#include "setup/singleinstance.h"

#include <ctype.h>

#include "base/osys_win32.h"
#include "gui/msgbox.h"
#include "resources/textids.h"
#include "runtime/quendal.h"
#include "setup/outcome.h"

namespace {

const char kPrefix[] = "Quendal_Setup_";
// Object names may be up to MAX_PATH characters; this leaves room for the hash.
const STRING_SIZE_T kMaxEncoded = 200;

}  // namespace

PRODUCTMUTEX::PRODUCTMUTEX(const STRING& appname) : hMutex(NULL), Existed(FALSE), Owned(FALSE)
{
    STRING name = SETUP::ProductMutexName(appname);
    hMutex = CreateMutexA(NULL, TRUE, name.Printable());
    // Read before any other call can change it. ERROR_ALREADY_EXISTS means the mutex was only
    // opened and the request for initial ownership ignored.
    DWORD error = GetLastError();
    Existed = hMutex && error == ERROR_ALREADY_EXISTS;
    Owned = hMutex && !Existed;
    if (!hMutex) Logit("PRODUCTMUTEX %s: %s\n", name.Printable(), OSYS::GetLastErrorString().Printable());
    Logit("PRODUCTMUTEX %s handle= %p existed= %d\n", name.Printable(), (void*)hMutex, Existed);
}

PRODUCTMUTEX::~PRODUCTMUTEX()
{
    if (!hMutex) return;
    if (Owned) ReleaseMutex(hMutex);
    CloseHandle(hMutex);
}

BOOL PRODUCTMUTEX::Take(DWORD milliseconds)
{
    // Waiting again on a mutex this thread owns would raise its count, and one ReleaseMutex would
    // no longer free it.
    if (!hMutex || Owned) return Owned;
    DWORD rc = WaitForSingleObject(hMutex, milliseconds);
    Owned = rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
    return Owned;
}

void PRODUCTMUTEX::Release()
{
    if (Owned) ReleaseMutex(hMutex);
    Owned = FALSE;
}

namespace SETUP {

// "Ab 1" gives "Quendal_Setup_AB_201", the blank being 0x20. The hash runs over every byte, also
// those past kMaxEncoded, so that a difference beyond the limit still counts.
STRING ProductMutexName(const STRING& appname)
{
    STRING name(kPrefix);
    const char* text = appname.Printable();
    unsigned long hash = 2166136261u;
    STRING_SIZE_T encoded = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        unsigned char ch = (unsigned char)toupper(*p);
        hash = (hash ^ ch) * 16777619u;
        if (encoded >= kMaxEncoded) continue;
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            name.AppendChar((char)ch);
            encoded++;
        } else {
            name.AppendFormat("_%02X", ch);
            encoded += 3;
        }
    }
    // An escape may carry encoded to 202, so the longest name is 14 + 202 + 9 = 225 characters.
    if (encoded >= kMaxEncoded) name.AppendFormat("_%08lX", hash);
    return name;
}

void ReportProductBusy(const STRING& appname)
{
    STRING reason = "another installation or removal of " || appname || " runs";
    SetOutcome(OUTCOME_BUSY, reason.Printable());
    STRING title = OSYS::GetStringFromResource(IDS_SETUP_TITLE);
    title.Replace("Quendal", appname.Printable(), 1);
    STRING text = OSYS::GetStringFromResource(IDS_PRODUCT_BUSY);
    text.Replace("$PROGRAM", appname.Printable(), 0);
    DIDUZIVAZO::ErrorMsgBox(NULL, title, text);
}

}  // namespace SETUP
