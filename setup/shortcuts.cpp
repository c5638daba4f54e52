#include "setup/shortcuts.h"

#include <intshcut.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/safename.h"
#include "runtime/quendal.h"
#include "services/firewall.h"
#include "setup/install.h"
#include "setup/setupglobals.h"

namespace {

// The shortcuts belong to the installation module; its assertions name that module.
const char kAssertSource[] = "install.cpp";

const char kPathPrefix[] = "%PATH%\\";
// Must equal the length of kPathPrefix: six characters for %PATH% and one for the backslash.
const int kPathPrefixLength = 7;
// Longest module path taken from a search.
const int kModulePathMax = 256;
// Shortcut files are handed to the shell in a buffer of this many UTF-16 units.
const int kShortcutPathMax = 260;

// The shell's classes and interfaces this file uses, by their registered ids. Defined here
// rather than taken from the system's id library, whose every id would come along with them.
const CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID kInternetShortcutClass = {0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
const IID kShellLinkInterface = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kPersistFileInterface = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kUrlLocatorInterface = {0xFBF23B80, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};

// Owns one interface pointer of a COM object.
template <class T>
class COMREF {
public:
    T* p = NULL;

    COMREF() = default;
    ~COMREF() { Release(); }
    // A copy would release the same reference a second time.
    COMREF(const COMREF&) = delete;
    COMREF& operator=(const COMREF&) = delete;

    void Release()
    {
        if (p) p->Release();
        p = NULL;
    }
    // Gives up the held interface first, because the call that receives this address overwrites
    // the pointer and the old reference would leak.
    void** Out()
    {
        Release();
        return reinterpret_cast<void**>(&p);
    }
};

// COM for the calling thread, for the life of the object.
class COMSCOPE {
public:
    COMSCOPE() : Result(CoInitialize(NULL)) {}
    ~COMSCOPE()
    {
        // Just a successful CoInitialize may be balanced. S_FALSE, the result when the thread
        // already has COM, counts as success and needs its CoUninitialize as well.
        if (SUCCEEDED(Result)) CoUninitialize();
    }
    COMSCOPE(const COMSCOPE&) = delete;
    COMSCOPE& operator=(const COMSCOPE&) = delete;

    HRESULT Result;
};

// Ignores letter case; a null text or one shorter than the prefix does not match.
BOOL BeginsWith(const STRING& text, const char* prefix)
{
    size_t n = strlen(prefix);
    return text.Text() && text.Length() >= (STRING_SIZE_T)n && _strnicmp(text.Text(), prefix, n) == 0;
}

// Lets a field that the entry lacks be joined or passed on as empty text instead of null.
STRING OrEmpty(const STRING& text) { return text.IsNull() ? STRING("") : text; }

// The shortcut file in the system code page as UTF-16; FALSE when it does not fit.
BOOL WidePath(const STRING& path, WCHAR (&wide)[kShortcutPathMax])
{
    wide[0] = 0;
    // The length -1 converts the terminating zero too, so at most 259 units of path fit; a longer
    // path makes the call return 0.
    return path.Text() && MultiByteToWideChar(CP_ACP, 0, path.Text(), -1, wide, kShortcutPathMax) > 0;
}

// Leaves a bar behind the last name, which WithoutBars strips before the list is stored.
void AppendName(STRING& list, const STRING& name)
{
    list.Append(name);
    list.Append("|");
}

STRING WithoutBars(const STRING& list)
{
    STRING result = OrEmpty(list);
    result.Trim('B', "|");
    return result;
}

void CreateInternetShortcut(const SETUP::SHORTCUTPLACES& places, const STRING& name,
                            const STRING& address, STRING& grouplist)
{
    // An Internet shortcut belongs to the program group only.
    if (!places.GroupWanted) return;
    COMREF<IUniformResourceLocatorA> locator;
    HRESULT hres = CoCreateInstance(kInternetShortcutClass, NULL, CLSCTX_INPROC_SERVER,
                                    kUrlLocatorInterface, locator.Out());
    if (FAILED(hres)) {
        Logit("SETUP::CreateShortcuts no Internet shortcut object for %s: 0x%08lx\n", name.Printable(),
              (unsigned long)hres);
        return;
    }
    locator.p->SetURL(address.Text(), IURL_SETURL_FL_GUESS_PROTOCOL);
    COMREF<IPersistFile> file;
    if (FAILED(locator.p->QueryInterface(kPersistFileInterface, file.Out()))) return;

    STRING path = places.GroupDir || "\\" || name || ".URL";
    WCHAR wide[kShortcutPathMax];
    if (!WidePath(path, wide)) {
        Logit("SETUP::CreateShortcuts path too long: %s\n", path.Printable());
        return;
    }
    hres = file.p->Save(wide, TRUE);
    file.p->SaveCompleted(wide);
    Logit("SETUP::CreateShortcuts %s -> %s, hres=0x%08lx\n", path.Printable(), address.Printable(),
          (unsigned long)hres);
    AppendName(grouplist, name);
}

void CreateProgramShortcut(const SETUP::SHORTCUTPLACES& places, const STRING& name, const STRING& entry,
                           STRING& grouplist, STRING& desktoplist)
{
    STRING target = OrEmpty(SETUP::ShortcutField(entry, SETUP::SHORTCUT_TARGET));
    STRING arguments = OrEmpty(SETUP::ShortcutField(entry, SETUP::SHORTCUT_ARGUMENTS));
    STRING icon = SETUP::ShortcutField(entry, SETUP::SHORTCUT_ICON);
    STRING iconfile, iconindex("0");
    if (icon.NotEmpty()) {
        iconfile = OrEmpty(icon.Token(0, ":"));
        STRING index = icon.Token(1, ":", TOKEN_REST);
        if (index.NotEmpty()) iconindex = index;
    }

    BOOL desktop = FALSE;
    STRING folder = places.GroupDir;
    if (BeginsWith(target, "#")) {
        desktop = TRUE;
        folder = places.DesktopDir;
    } else if (BeginsWith(target, kPathPrefix)) {
        STRING found = SETUP::FindOnSearchPath(target.Mid(kPathPrefixLength));
        if (found.NotEmpty()) target = found;
    }
    while (BeginsWith(target, "*") || BeginsWith(target, "#")) target.DropLeft(1);
    if (!desktop && !places.GroupWanted) return;
    if (folder.IsEmpty()) {
        Logit("SETUP::CreateShortcuts no folder for %s\n", name.Printable());
        return;
    }

    COMREF<IShellLinkA> link;
    HRESULT hres = CoCreateInstance(kShellLinkClass, NULL, CLSCTX_INPROC_SERVER, kShellLinkInterface, link.Out());
    if (FAILED(hres)) {
        Assert(0, "SUCCEEDED(hres)", kAssertSource, __LINE__, NULL);
        return;
    }
    FILENAME path(places.InstallDir, target);
    link.p->SetPath(path.Text());
    link.p->SetArguments(arguments.Text());
    link.p->SetWorkingDirectory(places.InstallDir.Printable());
    if (icon.NotEmpty()) {
        FILENAME iconpath(places.InstallDir, iconfile);
        if (!iconpath.Exists()) {
            STRING found = SETUP::FindOnSearchPath(iconfile);
            if (found.NotEmpty()) iconpath = found;
        }
        link.p->SetIconLocation(iconpath.Text(), iconindex.ToInt());
    }

    COMREF<IPersistFile> file;
    hres = link.p->QueryInterface(kPersistFileInterface, file.Out());
    if (FAILED(hres)) {
        Assert(0, "SUCCEEDED(hres)", kAssertSource, __LINE__, "Programgroup entry or desktop icon");
        return;
    }
    STRING shortcut = folder || "\\" || name || ".LNK";
    FILENAME directory;
    directory = folder;
    if (!directory.IsDirectory()) OSYS::CreateDirectoryPath(directory);
    WCHAR wide[kShortcutPathMax];
    if (!WidePath(shortcut, wide)) {
        Logit("SETUP::CreateShortcuts path too long: %s\n", shortcut.Printable());
        return;
    }
    hres = file.p->Save(wide, TRUE);
    Logit("SETUP::CreateShortcuts %s -> %s %s, hres=0x%08lx\n", shortcut.Printable(), path.Printable(),
          arguments.Printable(), (unsigned long)hres);
    AppendName(desktop ? desktoplist : grouplist, name);
}

}  // namespace

namespace SETUP {

// The loops over a list end at a null entry but go on after an empty one, so trimming must keep
// the two apart.
STRING ShortcutEntry(const STRING& list, int index)
{
    STRING entry = list.Token(index, "|");
    entry.Trim('B', " \t");
    return entry;
}

STRING ShortcutField(const STRING& entry, SHORTCUTFIELD field) { return entry.Token((int)field, ";"); }

BOOL IsWebAddress(const STRING& target) { return BeginsWith(target, "http://") || BeginsWith(target, "https://"); }

BOOL IsPlainName(const STRING& name) { return IsSafeRelativeName(name, FALSE); }

BOOL IsFolderBelow(const STRING& dir, const STRING& base)
{
    if (base.IsEmpty() || dir.Length() <= base.Length() + 1) return FALSE;
    if (_strnicmp(dir.Text(), base.Text(), (size_t)base.Length()) != 0 || dir[base.Length()] != '\\') return FALSE;
    STRING rest = dir.Mid(base.Length() + 1);
    for (int i = 0;; i++) {
        STRING component = rest.Token(i, "\\/");
        if (component.IsNull()) return TRUE;
        if (!IsPlainName(component)) return FALSE;
    }
}

// Derives the desktop entry from the entry whose target is marked with "*": "Tool;*tool.exe;-q"
// becomes "Tool;#tool.exe;-q", which CreateProgramShortcut then puts on the desktop. The icon
// field is not carried over. With several marked entries the last one wins, as each overwrites the
// result; with none the result has no text.
STRING MakeDesktopEntry(const STRING& opts)
{
    STRING desktop;
    for (int i = 0;; i++) {
        STRING entry = ShortcutEntry(opts, i);
        if (entry.IsNull()) break;
        STRING target = ShortcutField(entry, SHORTCUT_TARGET);
        if (!BeginsWith(target, "*")) continue;
        desktop = OrEmpty(ShortcutField(entry, SHORTCUT_NAME));
        desktop.Append(";#");
        desktop.Append(target.Mid(1));
        desktop.Append(";");
        desktop.Append(OrEmpty(ShortcutField(entry, SHORTCUT_ARGUMENTS)));
    }
    return desktop;
}

// For the name "Remove $PROGRAM", the application Tool and the key Tool1 the entry is "Remove
// Tool;setup.exe;-remove Tool1;setup.exe:1", the last field being the icon file and its index.
STRING MakeRemovalEntry(const STRING& name, const STRING& appname, const STRING& inikey)
{
    STRING entry = OrEmpty(name);
    entry.Replace("$PROGRAM", OrEmpty(appname).Text(), 1);
    entry.Append(";setup.exe;-remove ");
    entry.Append(OrEmpty(inikey));
    entry.Append(";setup.exe:1");
    return entry;
}

void AppendShortcutEntry(STRING& list, const STRING& entry)
{
    // Lets the result of MakeDesktopEntry be passed unchecked; an empty one would otherwise leave
    // a stray bar in the list.
    if (entry.IsEmpty()) return;
    if (list.NotEmpty()) list.Append("|");
    list.Append(entry);
}

STRING FindOnSearchPath(const STRING& name)
{
    // Loading the module to learn its path would run its code; a search gives the path alone.
    if (name.IsEmpty()) return STRING();
    char path[kModulePathMax + 1];
    char* filepart = NULL;
    // The extension .dll is added only to a name that has none.
    DWORD n = SearchPathA(NULL, name.Text(), ".dll", sizeof(path), path, &filepart);
    // The result is 0 when nothing was found, and the size needed when the buffer is too small.
    // The buffer holds 257 bytes, so a path of up to 256 characters is accepted.
    if (n == 0 || n > (DWORD)kModulePathMax) {
        Logit("SETUP::FindOnSearchPath %s not found\n", name.Printable());
        return STRING();
    }
    Logit("SETUP::FindOnSearchPath %s is %s\n", name.Printable(), path);
    return STRING(path);
}

void CreateShortcuts(const SHORTCUTPLACES& places, const STRING& list, STRING& grouplist, STRING& desktoplist)
{
    // Starting COM takes longer than the rest of a run without shortcuts.
    BOOL any = FALSE;
    for (int i = 0; !any; i++) {
        STRING entry = ShortcutEntry(list, i);
        if (entry.IsNull()) return;
        any = entry.NotEmpty();
    }
    COMSCOPE com;
    for (int i = 0;; i++) {
        STRING entry = ShortcutEntry(list, i);
        if (entry.IsNull()) break;
        if (entry.IsEmpty()) continue;
        STRING name = ShortcutField(entry, SHORTCUT_NAME);
        if (!IsPlainName(name)) {
            Logit("SETUP::CreateShortcuts skipped, not a plain name: %s\n", entry.Printable());
            continue;
        }
        STRING target = ShortcutField(entry, SHORTCUT_TARGET);
        if (IsWebAddress(target))
            CreateInternetShortcut(places, name, target, grouplist);
        else
            CreateProgramShortcut(places, name, entry, grouplist, desktoplist);
    }
}

void MoveEarlierGroup(const STRING& inikey, const STRING& groupdir, const STRING& root1, const STRING& root2)
{
    if (inikey.IsEmpty() || groupdir.IsEmpty()) return;
    REGISTRY record(HKEY_LOCAL_MACHINE, INSTALL_UNINSTALLKEY, inikey.Text(), REGISTRY_CREATE);
    BINARY data;
    if (!record.hKey || !record.Read("UninstallStartmenu", data)) return;
    FILENAME earlier;
    earlier = STRING(data);
    record.Close();
    // With the group folder unchanged there is nothing to move.
    if (earlier.IsEmpty() || earlier == groupdir) return;
    // A record that names a start menu folder itself would move the user's whole menu.
    if (earlier == root1 || earlier == root2) {
        Logit("SETUP::MoveEarlierGroup %s is a start menu folder, left alone\n", earlier.Printable());
        return;
    }
    FILENAME newname;
    newname = groupdir;
    BOOL ok = earlier.Rename(newname, FALSE);
    Logit("SETUP::MoveEarlierGroup %s -> %s, ok=%d\n", earlier.Printable(), newname.NamePart().Printable(), ok);
}

void WriteShortcutRecord(const STRING& inikey, const STRING& groupdir, const STRING& grouplist,
                         const STRING& desktoplist)
{
    if (inikey.IsEmpty()) return;
    REGISTRY record(HKEY_LOCAL_MACHINE, INSTALL_UNINSTALLKEY, inikey.Text(), REGISTRY_CREATE);
    if (!record.hKey) {
        Logit("SETUP::WriteShortcutRecord cannot open the record %s\n", inikey.Printable());
        return;
    }
    STRING group = WithoutBars(grouplist);
    STRING desktop = WithoutBars(desktoplist);
    // An empty list writes nothing, so a run that made no shortcuts of one kind leaves that kind's
    // earlier values in place.
    if (group.NotEmpty()) {
        // The stored names carry neither folder nor extension, so the folder is written along with
        // them.
        record.Write("UninstallStartmenu", OrEmpty(groupdir).Text());
        record.Write("UninstallStartmenuFiles", group.Text());
    }
    if (desktop.NotEmpty()) record.Write("UninstallDesktopFiles", desktop.Text());
}

void AddFirewallExceptions(const STRING& installdir, const STRING& opts, const STRING& appname)
{
    // Asked before the value is read, because indexing the table adds a missing key.
    if (!gSetupConfig.HasKey("AddToFirewall")) return;
    STRING programs = OrEmpty(gSetupConfig["AddToFirewall"]);
    FIREWALL firewall;
    if (!firewall.boolUpAndRunning) {
        Logit("SETUP::AddFirewallExceptions the firewall is not usable\n");
        return;
    }
    for (int i = 0;; i++) {
        STRING program = programs.Token(i, "|");
        if (program.IsNull()) break;
        if (program.IsEmpty()) continue;
        // The application's name is the fallback. The first entry whose target, without its "*",
        // equals the program supplies its own name instead: for tool.exe, "Tool;*tool.exe" gives
        // Tool.
        STRING name = OrEmpty(appname);
        for (int k = 0;; k++) {
            STRING entry = ShortcutEntry(opts, k);
            if (entry.IsNull()) break;
            if (entry.IsEmpty()) continue;
            STRING target = OrEmpty(ShortcutField(entry, SHORTCUT_TARGET));
            if (BeginsWith(target, "*")) target.DropLeft(1);
            if (target == program) {
                name = OrEmpty(ShortcutField(entry, SHORTCUT_NAME));
                break;
            }
        }
        STRING path = OrEmpty(installdir) || "\\" || program;
        firewall.AddApplication(path.Text(), name.Text());
    }
}

}  // namespace SETUP
