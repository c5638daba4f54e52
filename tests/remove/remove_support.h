// Helpers of the removal tests: an installed product prepared directly (files, uninstall
// record, program group, desktop shortcuts, file types, autostart value, firewall entry) and
// put away again, the stand-in firewall's registration, links made from the Linux side, and
// small file and registry readers.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace removetest {

#define REMOVETEST_RECORDKEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
#define REMOVETEST_RUNKEY "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
#define REMOVETEST_FIREWALLLIST "Software\\QuendalTests\\Firewall\\List"

std::string ReadFileText(const std::string& path);
bool WriteFileText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
// Creates every missing folder along path.
bool MakeDirs(const std::string& path);
// Deletes a tree without ever entering a link: links are removed as links.
void RemoveTree(const std::string& dir);
// Names of the entries of a folder (no "." and ".."), sorted.
std::vector<std::string> ListNames(const std::string& dir);

// A shell folder of the user (or all users) by CSIDL, without trailing "\".
std::string ShellFolder(int csidl);
std::string TempFolder();

// The Linux path of a Windows path under Wine; empty elsewhere.
std::string UnixName(const std::string& path);
// Runs a Linux command line ("Z:\\bin\\ln -s ...") and waits, bounded, until done holds.
bool RunUnix(const std::string& commandline, bool (*done)(const std::string&), const std::string& path);
// A symbolic link at link to target, made from the Linux side; Wine reports a link to a
// folder as a reparse point, a link to a file as the file. False when it could not be made.
bool MakeLink(const std::string& link, const std::string& target);
bool IsLink(const std::string& path);

bool SetRegText(HKEY hive, const std::string& key, const std::string& name, const std::string& value);
// The text of a value; "<missing>" when the key or value is missing.
std::string RegText(HKEY hive, const std::string& key, const std::string& name);
bool RegKeyExists(HKEY hive, const std::string& key);
void RegDeleteTreeAll(HKEY hive, const std::string& key);
// The names in the pending deletions at the next system start (PendingFileRenameOperations).
std::vector<std::string> PendingDeletions();
// Runs "wineboot -r", which carries out what is pending for the next system start.
bool Restart();

// Registers the stand-in firewall in the prefix for the life of the object and puts back what
// was there before. Test programs run side by side, so a named mutex lets one at a time use it.
class FIREWALLSTANDIN {
public:
    FIREWALLSTANDIN();
    ~FIREWALLSTANDIN();
    FIREWALLSTANDIN(const FIREWALLSTANDIN&) = delete;
    FIREWALLSTANDIN& operator=(const FIREWALLSTANDIN&) = delete;

    bool Ready = false;
    // Puts program on the stand-in's list, enabled.
    void Add(const std::string& program, const std::string& name);
    // "1;name" or "0;name" of the program's entry; "<missing>" when it is not on the list.
    std::string Entry(const std::string& program);

private:
    struct SAVED {
        bool Existed = false;
        std::string Server, Threading;
    };
    SAVED Before[2];
    HANDLE Lock = NULL;
    bool Owned = false;
};

// An installed product of a test's own: key, folder, record values and the traces the
// installation leaves, all made directly. The destructor removes what is left of them.
class INSTALLEDPRODUCT {
public:
    // key: the record's name; dir: the product's folder (created when missing).
    INSTALLEDPRODUCT(const std::string& key, const std::string& dir, const std::string& appname);
    ~INSTALLEDPRODUCT();
    INSTALLEDPRODUCT(const INSTALLEDPRODUCT&) = delete;
    INSTALLEDPRODUCT& operator=(const INSTALLEDPRODUCT&) = delete;

    // A file of the product (relative name, "/" or "\"), listed in "UninstallFiles" when
    // listed is set.
    void AddFile(const std::string& name, const std::string& content = "x", bool listed = true);
    // Lists a name in "UninstallFiles" as it stands, without making a file.
    void ListFile(const std::string& name);
    // Writes the record: the usual values and the lists gathered so far, the installation's
    // mark and report of the files as they are now, then extra.
    void WriteRecord(const std::map<std::string, std::string>& extra = {});
    void SetRecordValue(const std::string& name, const std::string& value);

    // A program group folder under the user's Programs folder with one empty shortcut file
    // per name (".LNK", or ".URL" for names beginning with "Web"); recorded.
    void MakeGroup(const std::vector<std::string>& names);
    // Desktop shortcuts ".LNK"; recorded.
    void MakeDesktop(const std::vector<std::string>& names);
    // An extension and a class key under HKEY_CLASSES_ROOT; recorded.
    void MakeFileType();
    void MakeAutostart();
    // A settings key of the product under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
    // "Software\\<vendor>\\<key>".
    void MakeSettings(const std::string& vendor);
    // "ApplicationDataDir" under HKEY_CURRENT_USER "Software\\Quendal\\<key>" and that
    // folder with a file in it.
    void MakeDataFolder(const std::string& dir);

    std::string Key, Dir, AppName;
    std::string GroupDir;
    std::vector<std::string> DesktopLinks;
    std::string Extension, ClassName;
    std::vector<std::string> Files;
    // WriteRecord marks the folder as the installation's (report and id) unless cleared.
    bool Marked = true;
    std::string Id;

    std::string RecordKey() const { return REMOVETEST_RECORDKEY + Key; }
    bool RecordExists() const;
    bool AutostartExists() const;
    bool SettingsExist(HKEY hive, const std::string& vendor) const;

private:
    std::vector<std::string> Vendors;
    std::vector<std::string> DataDirs;
};

}  // namespace removetest
