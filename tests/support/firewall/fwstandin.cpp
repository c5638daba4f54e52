// The stand-in firewall's COM server: manager, policy, profile, the list of authorized
// applications kept in the registry, and authorized-application objects. Only the calls a
// program makes to manage its exceptions do something; the rest answer E_NOTIMPL.
#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

#include <string>

#include "fwstandin.h"

namespace {

// Serves two COM classes through DllGetClassObject: a manager, from which a caller walks to
// policy, profile and application list, and an application entry to fill in and add to that list.
// The list objects hold no entries themselves but read and write the registry on every call, so
// separate instances and processes of one user share the same list. Selected operations first ask
// Fault whether a test wants them to fail. A new object starts with one reference, which passes to
// the caller, and the two counters here decide whether the DLL may be unloaded.
LONG gObjects = 0;
// Counted apart from the objects because the static factories do not show up in gObjects; a client
// that holds only a factory keeps the module loaded through LockServer.
LONG gLocks = 0;

// Reads the registry on each call, so a test can set or clear a fault while the caller runs. A
// missing value gives S_OK. Callers test the result with FAILED, so only a value with the top bit
// set stops them: 0x80070005 is returned as the error, while 1 lets the operation go on.
HRESULT Fault(const char* operation)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueA(HKEY_CURRENT_USER, FWSTANDIN_FAULTKEY, operation, RRF_RT_REG_DWORD, NULL, &value, &size) !=
        ERROR_SUCCESS)
        return S_OK;
    return (HRESULT)value;
}

// Takes the length from the BSTR itself, so embedded zeros survive, and treats NULL as the empty
// string, as is the convention for BSTRs.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// The caller owns the new string and must release it with SysFreeString.
HRESULT ToBstr(const std::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.c_str(), (UINT)text.size());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Works out to 0x80070002; Remove and Item both use it for a program that is not on the list.
const HRESULT NOT_FOUND = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// A missing value and a value of 0 both count as not set.
bool HoldValue(const char* name)
{
    DWORD value = 0, size = sizeof(value);
    return RegGetValueA(HKEY_CURRENT_USER, FWSTANDIN_HOLDKEY, name, RRF_RT_REG_DWORD, NULL, &value, &size) ==
               ERROR_SUCCESS &&
           value != 0;
}

void HoldIfAsked()
{
    if (!HoldValue("Remove")) return;
    DWORD one = 1;
    // Written before the wait starts, so a test that sees it knows the caller has arrived. It
    // stays in place when the wait ends.
    RegSetKeyValueA(HKEY_CURRENT_USER, FWSTANDIN_HOLDKEY, "Holding", REG_DWORD, &one, sizeof one);
    // 3000 rounds of 20 ms make the limit of one minute, after which the removal goes on even if
    // nobody lifted the hold.
    for (int i = 0; i < 3000 && HoldValue("Remove"); i++) Sleep(20);
}

// One entry of the list; FALSE when the program is not on it.
BOOL ReadEntry(const std::wstring& image, BOOL* enabled, std::wstring* name)
{
    wchar_t data[1024];
    DWORD size = sizeof(data) - sizeof(wchar_t);
    // The empty wide literal joins with the narrow macro and makes the whole key name wide. An
    // entry too long for the buffer makes the call fail and so reads as not on the list.
    if (RegGetValueW(HKEY_CURRENT_USER, L"" FWSTANDIN_LISTKEY, image.c_str(), RRF_RT_REG_SZ, NULL, data, &size) !=
        ERROR_SUCCESS)
        return FALSE;
    std::wstring entry(data);
    *enabled = entry.compare(0, 1, L"1") == 0;
    // Only the first semicolon separates, so "1;A;B" is enabled and named "A;B". An entry without
    // a semicolon gets an empty name.
    size_t semicolon = entry.find(L';');
    *name = semicolon == std::wstring::npos ? std::wstring() : entry.substr(semicolon + 1);
    return TRUE;
}

// Gives each automation object its reference count, its share in gObjects and a minimal IDispatch,
// so the derived classes only add the methods of their own interface I.
template <class I>
class OBJECT : public I {
public:
    OBJECT() { InterlockedIncrement(&gObjects); }
    // Virtual because Release deletes through this base, and the strings of a derived object must
    // be destroyed too.
    virtual ~OBJECT() { InterlockedDecrement(&gObjects); }
    // A copy would take over the reference count, and its destructor would lower gObjects without
    // a matching increment.
    OBJECT(const OBJECT&) = delete;
    OBJECT& operator=(const OBJECT&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // The interfaces form a single inheritance chain, so one pointer serves all three ids.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, __uuidof(I))) {
            *out = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&References); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local variable because the member no longer exists once the
        // object has deleted itself.
        LONG left = InterlockedDecrement(&References);
        if (left == 0)
            delete this;
        return (ULONG)left;
    }
    // Reporting no type information fits the methods below: late binding by name is refused and
    // only direct interface calls work.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

private:
    // The creator holds the first reference. Getters hand it straight to their caller, and
    // CreateInstance gives it up after QueryInterface.
    LONG References = 1;
};

// A plain holder of values: nothing set here reaches the registry until the object is passed to
// Add of the list.
class APPLICATION : public OBJECT<INetFwAuthorizedApplication> {
public:
    std::wstring Name;
    std::wstring Image;
    BOOL Enabled = TRUE;
    // Scope and remote addresses live only in this object. Add does not store them, so an entry
    // fetched with Item shows these defaults again.
    NET_FW_SCOPE Scope = NET_FW_SCOPE_ALL;
    std::wstring RemoteAddresses = L"*";

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return ToBstr(Name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override
    {
        // Refuses an empty name as well as NULL. A name that was never set is still empty, which
        // is why Add checks again.
        if (!name || !*name)
            return E_INVALIDARG;
        Name = FromBstr(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR* image) override { return ToBstr(Image, image); }
    HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR image) override
    {
        if (!image || !*image)
            return E_INVALIDARG;
        Image = FromBstr(image);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION* version) override
    {
        if (!version)
            return E_POINTER;
        *version = NET_FW_IP_VERSION_ANY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION version) override
    {
        // The getter reports the same constant every time, so any other version is refused rather
        // than silently dropped.
        return version == NET_FW_IP_VERSION_ANY ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE* scope) override
    {
        if (!scope)
            return E_POINTER;
        *scope = Scope;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE scope) override
    {
        Scope = scope;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR* addresses) override
    {
        return ToBstr(RemoteAddresses, addresses);
    }
    HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR addresses) override
    {
        // NULL is accepted here, unlike for name and image, and leaves an empty string.
        RemoteAddresses = FromBstr(addresses);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override
    {
        if (!enabled)
            return E_POINTER;
        // Add reads this property too, so a fault set for get_Enabled also makes adding one of
        // these objects fail.
        HRESULT hr = Fault("get_Enabled");
        if (FAILED(hr))
            return hr;
        *enabled = Enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override
    {
        // VARIANT_TRUE is -1 while TRUE is 1, so the value is compared instead of copied; any
        // nonzero value enables.
        Enabled = enabled != VARIANT_FALSE;
        return S_OK;
    }
};

// The objects that Item hands out are copies of the entries: changing one does not change
// the list.
class APPLICATIONS : public OBJECT<INetFwAuthorizedApplications> {
public:
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        HKEY key;
        // The key may not exist before the first entry is added, so failing to open it means an
        // empty list, not an error.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, FWSTANDIN_LISTKEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return S_OK;
        DWORD values = 0;
        RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, &values, NULL, NULL, NULL, NULL);
        RegCloseKey(key);
        *count = (LONG)values;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) override
    {
        if (!app)
            return E_POINTER;
        HRESULT hr = Fault("Add");
        if (FAILED(hr))
            return hr;
        BSTR image = NULL;
        BSTR name = NULL;
        VARIANT_BOOL enabled = VARIANT_TRUE;
        // The object is read through its interface, not as an APPLICATION. Each step runs only if
        // the one before succeeded, so every outcome reaches the two frees at the end.
        hr = app->get_ProcessImageFileName(&image);
        if (SUCCEEDED(hr))
            hr = app->get_Name(&name);
        if (SUCCEEDED(hr))
            hr = app->get_Enabled(&enabled);
        // SysStringLen gives 0 for NULL, so one test covers strings that are missing and strings
        // that are empty.
        if (SUCCEEDED(hr) && (SysStringLen(image) == 0 || SysStringLen(name) == 0))
            hr = E_INVALIDARG;
        if (SUCCEEDED(hr)) {
            std::wstring entry = (enabled != VARIANT_FALSE ? L"1;" : L"0;") + FromBstr(name);
            // The image path is the value name, so adding the same program again replaces its
            // entry. The size is in bytes and includes the terminating zero: "1;App" has 5
            // characters and takes 12 bytes.
            LONG rc = RegSetKeyValueW(HKEY_CURRENT_USER, L"" FWSTANDIN_LISTKEY, image, REG_SZ, entry.c_str(),
                                      (DWORD)((entry.size() + 1) * sizeof(wchar_t)));
            // A result of 0 turns into S_OK, so success needs no case of its own.
            hr = HRESULT_FROM_WIN32(rc);
        }
        // Freeing NULL does nothing, so this also works when a getter failed before delivering its
        // string.
        SysFreeString(image);
        SysFreeString(name);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Remove(BSTR image) override
    {
        if (!image)
            return E_INVALIDARG;
        // The hold comes before the fault check and the deletion, so a caller ended during the
        // wait leaves the entry on the list.
        HoldIfAsked();
        HRESULT hr = Fault("Remove");
        if (FAILED(hr))
            return hr;
        LONG rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, L"" FWSTANDIN_LISTKEY, image);
        // Removing a program that is not listed is reported as an error, not as success.
        return rc == ERROR_SUCCESS ? S_OK : rc == ERROR_FILE_NOT_FOUND ? NOT_FOUND : HRESULT_FROM_WIN32(rc);
    }
    HRESULT STDMETHODCALLTYPE Item(BSTR image, INetFwAuthorizedApplication** app) override
    {
        if (!app)
            return E_POINTER;
        *app = NULL;
        if (!image)
            return E_INVALIDARG;
        BOOL enabled = FALSE;
        std::wstring name;
        // An empty name would address the default value of the key, so it is turned away before
        // the lookup.
        if (!*image || !ReadEntry(FromBstr(image), &enabled, &name))
            return NOT_FOUND;
        // The object's first reference goes to the caller, who must release it.
        APPLICATION* found = new APPLICATION;
        found->Image = FromBstr(image);
        found->Name = name;
        found->Enabled = enabled;
        *app = found;
        return S_OK;
    }
    // The list cannot be enumerated; a caller has to know the image path and ask Item.
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** newEnum) override
    {
        if (newEnum)
            *newEnum = NULL;
        return E_NOTIMPL;
    }
};

// Describes one fixed standard profile with the firewall on and exceptions allowed. Calls that
// would change these settings return E_NOTIMPL, so the answers stay the same throughout.
class PROFILE : public OBJECT<INetFwProfile> {
public:
    HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) override
    {
        if (!type)
            return E_POINTER;
        *type = NET_FW_PROFILE_STANDARD;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) override
    {
        if (!enabled)
            return E_POINTER;
        *enabled = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL* notAllowed) override
    {
        if (!notAllowed)
            return E_POINTER;
        *notAllowed = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Services(INetFwServices**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** apps) override
    {
        if (!apps)
            return E_POINTER;
        *apps = NULL;
        // The out pointer is already NULL here, so a caller that ignores an injected error finds
        // no stale pointer. The policy and manager getters keep the same order.
        HRESULT hr = Fault("get_AuthorizedApplications");
        if (FAILED(hr))
            return hr;
        *apps = new APPLICATIONS;
        return S_OK;
    }
};

class POLICY : public OBJECT<INetFwPolicy> {
public:
    HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override
    {
        // Goes through the method below so that both ways to a profile meet the same fault check.
        return GetProfileByType(NET_FW_PROFILE_STANDARD, profile);
    }
    // The requested type is ignored: a request for the domain profile also gets the standard one.
    // The fault is looked up as get_CurrentProfile for either entry point.
    HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE, INetFwProfile** profile) override
    {
        if (!profile)
            return E_POINTER;
        *profile = NULL;
        HRESULT hr = Fault("get_CurrentProfile");
        if (FAILED(hr))
            return hr;
        *profile = new PROFILE;
        return S_OK;
    }
};

class MANAGER : public OBJECT<INetFwMgr> {
public:
    HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override
    {
        if (!policy)
            return E_POINTER;
        *policy = NULL;
        // The first point in the walk from the manager where a fault can be injected; creating the
        // manager itself asks for none.
        HRESULT hr = Fault("get_LocalPolicy");
        if (FAILED(hr))
            return hr;
        *policy = new POLICY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE* type) override
    {
        if (!type)
            return E_POINTER;
        *type = NET_FW_PROFILE_STANDARD;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RestoreDefaults() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR, NET_FW_IP_VERSION, LONG, BSTR, NET_FW_IP_PROTOCOL, VARIANT*,
                                            VARIANT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*) override
    {
        return E_NOTIMPL;
    }
};

// Creates objects of class T for COM clients. It does not derive from OBJECT, so it is neither
// counted in gObjects nor ever deleted.
template <class T>
class FACTORY : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // No AddRef is needed here, as the count of a factory is a constant.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = NULL;
        return E_NOINTERFACE;
    }
    // The factories are static objects that live as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The constant is above zero, so a caller that looks at it does not take the factory for
    // destroyed.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = NULL;
        // The objects cannot be part of an outer object, since their IUnknown answers only for
        // themselves.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T* object = new T;
        HRESULT hr = object->QueryInterface(riid, out);
        // On success QueryInterface has raised the count to 2 and this brings it back to 1 for the
        // caller. If the interface is unknown, the count drops from 1 to 0 and the object deletes
        // itself.
        object->Release();
        return hr;
    }
    // Each lock must be matched by an unlock, or the module stays loaded.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&gLocks);
        else
            InterlockedDecrement(&gLocks);
        return S_OK;
    }
};

FACTORY<MANAGER> gManagerFactory;
FACTORY<APPLICATION> gApplicationFactory;

}  // namespace

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    // The class id picks the factory, and the factory then checks riid, so a known class with an
    // unsupported interface gives E_NOINTERFACE, not CLASS_E_CLASSNOTAVAILABLE.
    if (IsEqualCLSID(clsid, __uuidof(NetFwMgr)))
        return gManagerFactory.QueryInterface(riid, out);
    if (IsEqualCLSID(clsid, __uuidof(NetFwAuthorizedApplication)))
        return gApplicationFactory.QueryInterface(riid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    // A remaining object or lock answers S_FALSE, because unloading then would leave the client
    // calling code that is gone.
    return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}
