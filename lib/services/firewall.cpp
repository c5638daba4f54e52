/*
 * Reads and edits the Windows Firewall's list of authorized applications through its COM
 * interfaces. Construction walks from the firewall manager over the local policy to the current
 * profile and keeps just the profile; the operations fetch the application list from it anew on
 * each call. Adding and removing both ask IsAppEnabled first and change nothing when the wanted
 * state is already there. Each operation is one else-if chain in which a failing step skips the
 * rest, so the cleanup below the chain runs whichever branch was taken.
 */
#include "services/firewall.h"

#include <netfw.h>
#include <oleauto.h>

#include "base/osys_win32.h"
#include "base/strings.h"
#include "runtime/quendal.h"

namespace {

// A NULL pointer must not reach a %s conversion, so the log gets a visible marker instead.
const char* Show(const char* text) { return text ? text : "<NULL>"; }

// The firewall takes texts as BSTRs in UTF-16. NULL when there is no text or no memory, and
// also for an empty text when emptyfails is set.
BSTR MakeBstr(const char* text, BOOL emptyfails)
{
    if (!text || (emptyfails && !*text))
        return NULL;
    WSTRING wide(text, 1252);
    if (wide.IsNull())
        return NULL;
    // The BSTR is a copy with its own length, so it outlives wide, which is destroyed on return.
    // The caller owns it and frees it with SysFreeString.
    return SysAllocStringLen(wide.Text(), (UINT)wide.Length());
}

// Clears the caller's pointer after releasing, so a second call does nothing. NULL is accepted,
// which lets the cleanup code run over pointers that were never filled.
template <class T>
void ReleaseObject(T*& object)
{
    if (object)
        object->Release();
    object = NULL;
}

}  // namespace

FIREWALL::FIREWALL() : boolUpAndRunning(FALSE), pProfile(NULL)
{
    Logit("FIREWALL::Constructor()\n");
    // Leaving here keeps boolUpAndRunning FALSE and pProfile NULL, the state in which the
    // operations return early and the destructor has nothing to release.
    if (OSYS::GetWinVersion() < 3) {
        Logit("FIREWALL::Constructor() WinOS < WinXP detected, constructor aborted\n");
        return;
    }
    CoInitialize(NULL);

    INetFwMgr* manager = NULL;
    INetFwPolicy* policy = NULL;
    // Each step needs the pointer from the one before, so the chain stops at the first failure. A
    // NULL pointer counts as a failure even when hr reports success.
    HRESULT hr = CoCreateInstance(__uuidof(NetFwMgr), NULL, CLSCTX_INPROC_SERVER, __uuidof(INetFwMgr),
                                  reinterpret_cast<void**>(&manager));
    if (FAILED(hr) || !manager) {
        Logit("FIREWALL::Constructor() CoCreateInstance failed: 0x%08lx\n", (unsigned long)hr);
    } else if (FAILED(hr = manager->get_LocalPolicy(&policy)) || !policy) {
        Logit("FIREWALL::Constructor() get_LocalPolicy failed: 0x%08lx\n", (unsigned long)hr);
    } else if (FAILED(hr = policy->get_CurrentProfile(&pProfile)) || !pProfile) {
        Logit("FIREWALL::Constructor() get_CurrentProfile failed: 0x%08lx\n", (unsigned long)hr);
        pProfile = NULL;
    } else {
        // The class sets this flag nowhere else, so TRUE means that pProfile is not NULL.
        boolUpAndRunning = TRUE;
    }
    // The profile holds its own reference, so the objects used to reach it can go now.
    ReleaseObject(policy);
    ReleaseObject(manager);
    Logit("FIREWALL::~Constructor()\n");
}

FIREWALL::~FIREWALL()
{
    Logit("FIREWALL::Destructor()\n");
    ReleaseObject(pProfile);
    Logit("FIREWALL::~Destructor()\n");
}

HRESULT FIREWALL::IsAppEnabled(const char* appname, int* enabled)
{
    Logit("FIREWALL::IsAppEnabled() appname=%s\n", Show(appname));
    ASSERT(this->boolUpAndRunning);
    ASSERT(appname);
    // The test does not rely on the assertion above: without a profile the calls below would go
    // through a NULL pointer.
    if (!boolUpAndRunning)
        return 1;

    int isenabled = 0;
    if (enabled)
        *enabled = 0;
    INetFwAuthorizedApplications* apps = NULL;
    INetFwAuthorizedApplication* app = NULL;
    BSTR path = NULL;
    HRESULT hr = pProfile->get_AuthorizedApplications(&apps);
    if (FAILED(hr) || !apps) {
        Logit("FIREWALL::IsAppEnabled() get_AuthorizedApplications failed: 0x%08lx\n", (unsigned long)hr);
        // A call that succeeded but gave no list would otherwise be returned as success.
        if (SUCCEEDED(hr))
            hr = E_POINTER;
    } else if (!(path = MakeBstr(appname, FALSE))) {
        hr = E_OUTOFMEMORY;
        Logit("FIREWALL::IsAppEnabled() SysAllocString failed: 0x%08lx\n", (unsigned long)hr);
    } else if (FAILED(apps->Item(path, &app)) || !app) {
        Logit("FIREWALL::IsAppEnabled() Application is not in exception list\n");
        // A failure of Item is read as absence from the list, so the caller gets S_OK with 0 and
        // not an error.
        hr = S_OK;
    } else {
        Logit("FIREWALL::IsAppEnabled() Application is in exception list\n");
        // VARIANT_TRUE is -1, so the flag is compared with VARIANT_FALSE and turned into a plain
        // 1.
        VARIANT_BOOL flag = VARIANT_FALSE;
        hr = app->get_Enabled(&flag);
        if (FAILED(hr)) {
            Logit("FIREWALL::IsAppEnabled() get_Enabled failed: 0x%08lx\n", (unsigned long)hr);
        } else if (flag != VARIANT_FALSE) {
            isenabled = 1;
            Logit("FIREWALL::IsAppEnabled() Application is enabled\n");
        } else {
            Logit("FIREWALL::IsAppEnabled() Application is disabled\n");
        }
    }
    if (enabled)
        *enabled = isenabled;

    // SysFreeString ignores NULL, so this also suits the branches that never made the string.
    SysFreeString(path);
    ReleaseObject(app);
    ReleaseObject(apps);
    Logit("FIREWALL::~IsAppEnabled(), isenabled=%d", isenabled);
    return hr;
}

BOOL FIREWALL::AddApplication(const char* appname, const char* friendlyname)
{
    Logit("FIREWALL::AddApplication() appname=%s\n", Show(appname));
    ASSERT(this->boolUpAndRunning);
    ASSERT(appname);
    ASSERT(friendlyname);
    if (!boolUpAndRunning)
        return FALSE;

    int enabled = 0;
    INetFwAuthorizedApplications* apps = NULL;
    INetFwAuthorizedApplication* app = NULL;
    BSTR path = NULL;
    BSTR name = NULL;
    HRESULT hr = IsAppEnabled(appname, &enabled);
    if (FAILED(hr)) {
        Logit("FIREWALL::AddApplication() failed: 0x%08lx\n", (unsigned long)hr);
    } else if (enabled) {
        // hr is still a success code from IsAppEnabled, so nothing is added and S_OK gives TRUE.
        Logit("FIREWALL::AddApplication() Application is already added\n");
    } else if (FAILED(hr = pProfile->get_AuthorizedApplications(&apps)) || !apps) {
        Logit("FIREWALL::AddApplication() get_AuthorizedApplications failed: 0x%08lx\n", (unsigned long)hr);
        if (SUCCEEDED(hr))
            hr = E_POINTER;
    } else if (FAILED(hr = CoCreateInstance(__uuidof(NetFwAuthorizedApplication), NULL, CLSCTX_INPROC_SERVER,
                                            __uuidof(INetFwAuthorizedApplication),
                                            reinterpret_cast<void**>(&app))) ||
               !app) {
        Logit("FIREWALL::AddApplication() CoCreateInstance failed: 0x%08lx\n", (unsigned long)hr);
        if (SUCCEEDED(hr))
            hr = E_POINTER;
    } else if (!(path = MakeBstr(appname, FALSE))) {
        // path is also NULL when appname is NULL, so this code stands for both cases.
        hr = E_OUTOFMEMORY;
        Logit("FIREWALL::AddApplication() SysAllocString failed: 0x%08lx\n", (unsigned long)hr);
    } else if (FAILED(hr = app->put_ProcessImageFileName(path))) {
        Logit("FIREWALL::AddApplication() put_ProcessImageFileName failed: 0x%08lx\n", (unsigned long)hr);
    } else if (!(name = MakeBstr(friendlyname, TRUE))) {
        // An empty friendlyname ends here too, since it is converted with emptyfails set. The list
        // is still unchanged at this point.
        hr = E_OUTOFMEMORY;
        Logit("FIREWALL::AddApplication() SysAllocString failed: 0x%08lx\n", (unsigned long)hr);
    } else if (FAILED(hr = app->put_Name(name))) {
        Logit("FIREWALL::AddApplication() put_Name failed: 0x%08lx\n", (unsigned long)hr);
    } else if (FAILED(hr = apps->Add(app))) {
        Logit("FIREWALL::AddApplication() Add failed: 0x%08lx\n", (unsigned long)hr);
    } else {
        Logit("FIREWALL::AddApplication() Application %s is now added to the firewall\n", Show(appname));
    }

    SysFreeString(name);
    SysFreeString(path);
    ReleaseObject(app);
    ReleaseObject(apps);
    Logit("FIREWALL::~AddApplication()\n");
    // Only S_OK counts; another success code such as S_FALSE would give FALSE.
    return hr == S_OK;
}

BOOL FIREWALL::RemoveApplication(const char* appname)
{
    Logit("FIREWALL::RemoveApplication() appname=%s\n", Show(appname));
    ASSERT(this->boolUpAndRunning);
    ASSERT(appname);
    if (!boolUpAndRunning)
        return FALSE;

    int enabled = 0;
    INetFwAuthorizedApplications* apps = NULL;
    BSTR path = NULL;
    HRESULT hr = IsAppEnabled(appname, &enabled);
    if (FAILED(hr)) {
        Logit("FIREWALL::RemoveApplication() failed: 0x%08lx\n", (unsigned long)hr);
    } else if (!enabled) {
        Logit("FIREWALL::AddApplication() Application not found and therefor not removed\n");
    } else if (FAILED(hr = pProfile->get_AuthorizedApplications(&apps)) || !apps) {
        Logit("FIREWALL::RemoveApplication() get_AuthorizedApplications failed: 0x%08lx\n", (unsigned long)hr);
        if (SUCCEEDED(hr))
            hr = E_POINTER;
    } else if (!(path = MakeBstr(appname, TRUE))) {
        // The path is converted with emptyfails set here, so an empty appname fails before Remove
        // is called.
        hr = E_OUTOFMEMORY;
        Logit("FIREWALL::RemoveApplication() SysAllocString failed: 0x%08lx\n", (unsigned long)hr);
    } else if (FAILED(hr = apps->Remove(path))) {
        Logit("FIREWALL::RemoveApplication() Remove failed: 0x%08lx\n", (unsigned long)hr);
    } else {
        Logit("FIREWALL::AddApplication() Application %s is now removed in the firewall\n", Show(appname));
    }

    SysFreeString(path);
    ReleaseObject(apps);
    Logit("FIREWALL::~RemoveApplication()\n");
    return hr == S_OK;
}
