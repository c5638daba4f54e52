/*
 * Builds in the real registry and file system what an installed product leaves there, so that
 * removal tests can act on it and look at what remains. INSTALLEDPRODUCT collects file names
 * first, WriteRecord then puts their list in the uninstall record, and the destructor clears what
 * the Make methods noted in its members. FIREWALLSTANDIN points two COM classes at a test DLL for
 * its own lifetime under a named mutex, and puts the earlier registration back at the end. Both
 * rest on the ANSI Win32 helpers above them; links are made by Linux programs through Wine, with a
 * wait for the effect and not for the process.
 */
#include "remove_support.h"

#include "setup/installreport.h"

#include <shlobj.h>
#include <string.h>

#include <algorithm>

#include "uidriver.h"

namespace removetest {

namespace {

// The index ties each key to its saved state in Before. A further key needs an element there, the
// bound of both loops raised and the count tested for Ready changed.
const char* const kClassKeys[] = {
    "Software\\Classes\\CLSID\\{304CE942-6E39-40D8-943A-B913C40C9CD4}\\InprocServer32",
    "Software\\Classes\\CLSID\\{EC9846B3-2762-4A6B-A214-6ACB603462D2}\\InprocServer32",
};

// A null name reads the key's default value. A missing value and one that does not fit the buffer
// both come back as an empty string.
std::string Value(HKEY key, const char* name)
{
    char buffer[1024] = "";
    // The last byte stays out of reach of the query, so data stored without a terminator still
    // ends at the buffer's initial zero.
    DWORD size = sizeof(buffer) - 1;
    if (RegQueryValueExA(key, name, NULL, NULL, (BYTE*)buffer, &size) != ERROR_SUCCESS) return std::string();
    return std::string(buffer);
}

// The separator goes in only once there is text: "a" and "b" give "a|b", and no items give an
// empty string.
std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : "|") + item;
    return text;
}

// These two have the signature that RunUnix polls with: Gone waits for the effect of rm, Present
// for that of ln.
bool Gone(const std::string& path) { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; }
bool Present(const std::string& path) { return Exists(path); }

}  // namespace

// A file that cannot be opened and an empty one both give an empty string; call Exists to tell
// them apart.
std::string ReadFileText(const std::string& path)
{
    std::string content;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return content;
    // ReadFile reports the end of a file as success with zero bytes, which is why the loop tests
    // got as well. Appending by count keeps zero bytes in the content.
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, NULL) && got > 0) content.append(block, got);
    CloseHandle(file);
    return content;
}

bool WriteFileText(const std::string& path, const std::string& text)
{
    size_t slash = path.find_last_of('\\');
    // The result can be ignored: without the folder, CreateFileA fails and the function returns
    // false.
    if (slash != std::string::npos) MakeDirs(path.substr(0, slash));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL);
    CloseHandle(file);
    // A short write counts as failure too, so true means that the whole text was accepted.
    return ok && written == text.size();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirs(const std::string& path)
{
    if (path.empty() || IsDirectory(path)) return true;
    size_t slash = path.find_last_of('\\');
    // The test on slash stops the recursion at a drive root. "C:\a\b" has its last backslash at 4
    // and goes on to "C:\a", where it is at 2, so "C:" is never passed to CreateDirectoryA.
    if (slash != std::string::npos && slash > 2) MakeDirs(path.substr(0, slash));
    // The second look covers a folder that came into being between the first check and the call.
    return CreateDirectoryA(path.c_str(), NULL) || IsDirectory(path);
}

bool IsLink(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void RemoveTree(const std::string& dir)
{
    if (!Exists(dir)) return;
    // Links must be handled before folders. A link to a folder can carry the directory attribute
    // as well, and descending into it would delete the contents of its target.
    if (IsLink(dir)) {
        // RemoveDirectoryA suits links to folders and DeleteFileA links to files. Only when both
        // fail, and Wine can translate the path, does rm take the link away.
        if (!RemoveDirectoryA(dir.c_str()) && !DeleteFileA(dir.c_str()) && !UnixName(dir).empty())
            RunUnix("Z:\\bin\\rm -f \"" + UnixName(dir) + "\"", Gone, dir);
        return;
    }
    if (!IsDirectory(dir)) {
        // DeleteFileA refuses read-only files, so the attribute is cleared first.
        SetFileAttributesA(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(dir.c_str());
        return;
    }
    // ListNames has finished its search and closed the handle before the first deletion, so the
    // listing is not disturbed by it.
    for (const std::string& name : ListNames(dir)) RemoveTree(dir + "\\" + name);
    RemoveDirectoryA(dir.c_str());
}

std::vector<std::string> ListNames(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = data.cFileName;
        // RemoveTree recurses into these names, so letting ".." through would lead it out of the
        // folder.
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // The order of a directory search depends on the file system; sorting gives tests a fixed one
    // to compare with.
    std::sort(names.begin(), names.end());
    return names;
}

// Trailing backslashes are cut so that callers can append "\\" and a name. Failure gives an empty
// string.
std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path))) return std::string();
    std::string result = path;
    while (!result.empty() && result.back() == '\\') result.pop_back();
    return result;
}

std::string TempFolder()
{
    char path[MAX_PATH];
    // The count excludes the terminator and is 0 on failure, which gives an empty result.
    DWORD n = GetTempPathA(MAX_PATH, path);
    std::string result(path, n);
    while (!result.empty() && result.back() == '\\') result.pop_back();
    return result;
}

std::string UnixName(const std::string& path)
{
    typedef char*(CDECL * UNIXNAMEPROC)(LPCWSTR);
    UNIXNAMEPROC unixname = reinterpret_cast<UNIXNAMEPROC>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function. On Windows the result is empty, which makes
    // MakeLink return false.
    if (!unixname) return "";
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* name = unixname(wide);
    std::string result = name ? name : "";
    // The name was allocated on the process heap for the caller, who has to free it.
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// The process handle that Wine gives for a Linux program does not tell when it has ended,
// so the wait is for its effect.
bool RunUnix(const std::string& commandline, bool (*done)(const std::string&), const std::string& path)
{
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process;
    // CreateProcessA takes a writable, zero-terminated buffer, hence the copy.
    std::vector<char> line(commandline.begin(), commandline.end());
    line.push_back(0);
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The result speaks for the effect seen at path, not for the program's exit code.
    return uidriver::WaitFor([&] { return done(path); }, 10000);
}

bool MakeLink(const std::string& link, const std::string& target)
{
    std::string unixtarget = UnixName(target);
    size_t slash = link.find_last_of('\\');
    // The link does not exist yet, so its parent folder is translated and its own name appended.
    // For "C:\a\b" that is the Unix name of "C:\a" followed by "/b". A link without a backslash
    // has no parent here and is refused below.
    std::string unixparent = slash == std::string::npos ? "" : UnixName(link.substr(0, slash));
    if (unixtarget.empty() || unixparent.empty()) return false;
    return RunUnix(
        "Z:\\bin\\ln -s \"" + unixtarget + "\" \"" + unixparent + "/" + link.substr(slash + 1) + "\"",
        Present, link);
}

// Missing keys along the path are created. An empty name sets the key's default value.
bool SetRegText(HKEY hive, const std::string& key, const std::string& name, const std::string& value)
{
    HKEY hkey;
    if (RegCreateKeyExA(hive, key.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &hkey, NULL) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(hkey, name.empty() ? NULL : name.c_str(), 0, REG_SZ, (const BYTE*)value.c_str(),
                             (DWORD)value.size() + 1);
    RegCloseKey(hkey);
    return rc == ERROR_SUCCESS;
}

// "<missing>" stands for an absent key, an absent value or a failed read, so an existing but empty
// value can still be told apart as "".
std::string RegText(HKEY hive, const std::string& key, const std::string& name)
{
    HKEY hkey;
    if (RegOpenKeyExA(hive, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return "<missing>";
    char data[4096] = "";
    DWORD size = sizeof(data) - 1;
    LONG rc = RegQueryValueExA(hkey, name.empty() ? NULL : name.c_str(), NULL, NULL, (BYTE*)data, &size);
    RegCloseKey(hkey);
    return rc == ERROR_SUCCESS ? std::string(data) : std::string("<missing>");
}

bool RegKeyExists(HKEY hive, const std::string& key)
{
    HKEY hkey;
    if (RegOpenKeyExA(hive, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
    RegCloseKey(hkey);
    return true;
}

// RegDeleteKeyA fails on a key that still has subkeys, so the tree has to be emptied first. Errors
// are ignored, and a key that is already gone needs no check by the caller.
void RegDeleteTreeAll(HKEY hive, const std::string& key)
{
    RegDeleteTreeA(hive, key.c_str());
    RegDeleteKeyA(hive, key.c_str());
}

std::vector<std::string> PendingDeletions()
{
    std::vector<std::string> names;
    HKEY hkey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                      &hkey) != ERROR_SUCCESS)
        return names;
    DWORD size = 0;
    if (RegQueryValueExA(hkey, "PendingFileRenameOperations", NULL, NULL, NULL, &size) == ERROR_SUCCESS) {
        // The first query only fetched the size. The two extra zero bytes guarantee that the last
        // string ends inside the buffer.
        std::vector<char> data(size + 2, 0);
        if (RegQueryValueExA(hkey, "PendingFileRenameOperations", NULL, NULL, (BYTE*)data.data(), &size) ==
            ERROR_SUCCESS) {
            // Pairs of source and target; an empty target means deletion.
            std::vector<std::string> items;
            for (const char* p = data.data(); p < data.data() + size;) {
                std::string item = p;
                items.push_back(item);
                p += item.size() + 1;
            }
            for (size_t i = 0; i + 1 < items.size(); i += 2) {
                if (!items[i + 1].empty()) continue;
                std::string name = items[i];
                // Names are stored with the NT prefix; without it they can be compared with
                // ordinary paths.
                if (name.compare(0, 4, "\\??\\") == 0) name = name.substr(4);
                names.push_back(name);
            }
        }
    }
    RegCloseKey(hkey);
    return names;
}

bool Restart()
{
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process;
    char line[] = "wineboot.exe -r";
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return false;
    // Unlike in RunUnix, this is a Windows program whose handle tells when it ends. After 60
    // seconds the result is false, but the process is not stopped.
    DWORD rc = WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return rc == WAIT_OBJECT_0;
}

FIREWALLSTANDIN::FIREWALLSTANDIN()
{
    Lock = CreateMutexA(NULL, FALSE, "QuendalTestsFirewallStandin");
    DWORD rc = Lock ? WaitForSingleObject(Lock, 120000) : WAIT_FAILED;
    // An abandoned mutex also passes to the waiter: its last owner ended without releasing it.
    Owned = rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
    std::string dll = uidriver::StandinsFolder() + "\\fwstandin.dll";
    int written = 0;
    for (int i = 0; i < 2; ++i) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKeys[i], 0, KEY_READ, &key) == ERROR_SUCCESS) {
            // The old values must be read before the key is written below, or the destructor would
            // restore the test DLL.
            Before[i].Existed = true;
            Before[i].Server = Value(key, NULL);
            Before[i].Threading = Value(key, "ThreadingModel");
            RegCloseKey(key);
        }
        if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kClassKeys[i], &key) == ERROR_SUCCESS) {
            // The comparison adds 1 for each class whose server was set, so written reaches 2 only
            // if both succeeded.
            written += RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)dll.c_str(),
                                      (DWORD)dll.size() + 1) == ERROR_SUCCESS;
            RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)"Both", 5);
            RegCloseKey(key);
        }
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTests\\Firewall");
    // Callers have to look at Ready, since the constructor reports failure in no other way.
    Ready = Owned && Exists(dll) && written == 2;
}

FIREWALLSTANDIN::~FIREWALLSTANDIN()
{
    for (int i = 0; i < 2; ++i) {
        // A key that was not there before is deleted; one that was gets its saved values back.
        if (!Before[i].Existed) {
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kClassKeys[i]);
            continue;
        }
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKeys[i], 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
            RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)Before[i].Server.c_str(),
                           (DWORD)Before[i].Server.size() + 1);
            RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)Before[i].Threading.c_str(),
                           (DWORD)Before[i].Threading.size() + 1);
            RegCloseKey(key);
        }
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QuendalTests\\Firewall");
    // This succeeds only when no other subkeys are left, so keys of other tests under it survive.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuendalTests");
    // The mutex goes last, so that the next holder saves the restored values. It belongs to a
    // thread, so the object must be destroyed on the one that created it.
    if (Owned) ReleaseMutex(Lock);
    if (Lock) CloseHandle(Lock);
}

// The value is named after the program: Add with the name "Vex" stores "1;Vex", which Entry
// returns until something changes it, or "<missing>" once it is deleted.
void FIREWALLSTANDIN::Add(const std::string& program, const std::string& name)
{
    SetRegText(HKEY_CURRENT_USER, REMOVETEST_FIREWALLLIST, program, "1;" + name);
}

std::string FIREWALLSTANDIN::Entry(const std::string& program)
{
    return RegText(HKEY_CURRENT_USER, REMOVETEST_FIREWALLLIST, program);
}

INSTALLEDPRODUCT::INSTALLEDPRODUCT(const std::string& key, const std::string& dir, const std::string& appname)
    : Key(key), Dir(dir), AppName(appname)
{
    MakeDirs(Dir);
}

// Works whether or not the tested removal ran, since deleting something already gone is ignored.
// Dir and its files are left in place.
INSTALLEDPRODUCT::~INSTALLEDPRODUCT()
{
    RegDeleteTreeAll(HKEY_LOCAL_MACHINE, RecordKey());
    if (!GroupDir.empty()) RemoveTree(GroupDir);
    for (const std::string& link : DesktopLinks) DeleteFileA(link.c_str());
    if (!Extension.empty()) RegDeleteTreeAll(HKEY_CLASSES_ROOT, Extension);
    if (!ClassName.empty()) RegDeleteTreeAll(HKEY_CLASSES_ROOT, ClassName);
    HKEY run;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, REMOVETEST_RUNKEY, 0, KEY_WRITE, &run) == ERROR_SUCCESS) {
        // The key is shared with other programs, so only this product's value is deleted.
        RegDeleteValueA(run, Key.c_str());
        RegCloseKey(run);
    }
    for (const std::string& vendor : Vendors) {
        RegDeleteTreeAll(HKEY_CURRENT_USER, "Software\\" + vendor + "\\" + Key);
        RegDeleteTreeAll(HKEY_LOCAL_MACHINE, "Software\\" + vendor + "\\" + Key);
    }
    RegDeleteTreeAll(HKEY_CURRENT_USER, "Software\\Quendal\\" + Key);
    for (const std::string& dir : DataDirs) RemoveTree(dir);
}

// Slashes are turned only for the path on disk: "docs/a.txt" is written below Dir\docs but listed
// as given. With listed false, the file exists without the record knowing of it.
void INSTALLEDPRODUCT::AddFile(const std::string& name, const std::string& content, bool listed)
{
    std::string path = Dir + "\\" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    WriteFileText(path, content);
    if (listed) Files.push_back(name);
}

// The reverse of an unlisted file: the record will name it, but nothing is created on disk.
void INSTALLEDPRODUCT::ListFile(const std::string& name) { Files.push_back(name); }

void INSTALLEDPRODUCT::SetRecordValue(const std::string& name, const std::string& value)
{
    SetRegText(HKEY_LOCAL_MACHINE, RecordKey(), name, value);
}

// Files is read at the time of the call, so AddFile and ListFile must come before it.
void INSTALLEDPRODUCT::WriteRecord(const std::map<std::string, std::string>& extra)
{
    SetRecordValue("DisplayName", AppName);
    SetRecordValue("AppName", AppName);
    SetRecordValue("Version", "1.23");
    SetRecordValue("UninstallPath", Dir);
    // Both parts are quoted because folder and key may contain spaces.
    SetRecordValue("UninstallString", "\"" + Dir + "\\Setup.exe\" -remove \"" + Key + "\"");
    SetRecordValue("UninstallFiles", Join(Files));
    // An Id that is already set is kept, so a second call writes the same one to the report and
    // the record.
    if (Marked) {
        // The installation's mark and report, as the copy step writes them.
        if (Id.empty()) Id = SETUP::NewInstallationId().Printable();
        INSTALLREPORT report;
        report.Id = Id.c_str();
        for (const std::string& name : Files)
            if (name.find(':') == std::string::npos && name[0] != '\\') report.Add(Dir.c_str(), name.c_str());
        report.Write(Dir.c_str());
        SetRecordValue(INSTALLREPORT_IDVALUE, Id);
    }
    // Written last so that a test can override the values above: an extra "Version" replaces
    // "1.23".
    for (const auto& value : extra) SetRecordValue(value.first, value.second);
}

// The record gets the names without their extension, which depends on the first three letters:
// "Web site" becomes "Web site.URL", "Vex" becomes "Vex.LNK". The files hold plain text and are
// not working shortcuts.
void INSTALLEDPRODUCT::MakeGroup(const std::vector<std::string>& names)
{
    GroupDir = ShellFolder(CSIDL_PROGRAMS) + "\\" + AppName + " " + Key;
    MakeDirs(GroupDir);
    for (const std::string& name : names)
        WriteFileText(GroupDir + "\\" + name + (name.compare(0, 3, "Web") == 0 ? ".URL" : ".LNK"), "link");
    SetRecordValue("UninstallStartmenu", GroupDir);
    SetRecordValue("UninstallStartmenuFiles", Join(names));
}

void INSTALLEDPRODUCT::MakeDesktop(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        std::string link = ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\" + name + ".LNK";
        WriteFileText(link, "link");
        // The full path is kept for the destructor, while the record gets only the bare names.
        DesktopLinks.push_back(link);
    }
    SetRecordValue("UninstallDesktopFiles", Join(names));
}

// Key is part of both names, which keeps products with different keys apart. The empty names below
// set default values.
void INSTALLEDPRODUCT::MakeFileType()
{
    Extension = ".qrm" + Key;
    ClassName = "QuendalRemove." + Key;
    SetRegText(HKEY_CLASSES_ROOT, Extension, "", ClassName);
    SetRegText(HKEY_CLASSES_ROOT, ClassName, "", "Removal test document");
    SetRegText(HKEY_CLASSES_ROOT, ClassName + "\\DefaultIcon", "", Dir + "\\vex.exe");
    SetRegText(HKEY_CLASSES_ROOT, ClassName + "\\Shell\\open\\command", "", Dir + "\\vex.exe %1");
    SetRecordValue("UninstallRootClasses", Extension + "|" + ClassName);
}

void INSTALLEDPRODUCT::MakeAutostart()
{
    SetRegText(HKEY_CURRENT_USER, REMOVETEST_RUNKEY, Key, "\"" + Dir + "\\vex.exe\" /tray");
}

void INSTALLEDPRODUCT::MakeSettings(const std::string& vendor)
{
    // Noting the vendor lets the destructor clear its keys in both hives.
    Vendors.push_back(vendor);
    SetRegText(HKEY_CURRENT_USER, "Software\\" + vendor + "\\" + Key, "Profile", "1");
    SetRegText(HKEY_LOCAL_MACHINE, "Software\\" + vendor + "\\" + Key, "Licence", "1");
}

void INSTALLEDPRODUCT::MakeDataFolder(const std::string& dir)
{
    DataDirs.push_back(dir);
    WriteFileText(dir + "\\scripts\\start.rex", "say hello");
    WriteFileText(dir + "\\admin.ini", "[admin]");
    // There is one such value for each Key, so a second call replaces the folder named here, while
    // DataDirs keeps both for the destructor.
    SetRegText(HKEY_CURRENT_USER, "Software\\Quendal\\" + Key, "ApplicationDataDir", dir);
}

bool INSTALLEDPRODUCT::RecordExists() const { return RegKeyExists(HKEY_LOCAL_MACHINE, RecordKey()); }

bool INSTALLEDPRODUCT::AutostartExists() const
{
    return RegText(HKEY_CURRENT_USER, REMOVETEST_RUNKEY, Key) != "<missing>";
}

bool INSTALLEDPRODUCT::SettingsExist(HKEY hive, const std::string& vendor) const
{
    return RegKeyExists(hive, "Software\\" + vendor + "\\" + Key);
}

}  // namespace removetest
