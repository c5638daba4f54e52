// Checks of what the configuration names against what the distribution holds, and of the
// archives' entry names against the installer's reader.
#include <string.h>

#include <map>
#include <set>

#include "base/safename.h"
#include "services/unzipper.h"
#include "setup/setupkeys.h"
#include "setupbuild/setupbuild.h"

namespace SETUPBUILD {

namespace {

// Compares the names in the configuration with the files the distribution will hold, and the
// archive entries with the rules of the installer's reader. CheckReferences collects the archives'
// entry names once and then runs the checks for each language, since a key can have a variant per
// language. Names are compared in lower case with "/" separators. CheckEntries works on the
// entries alone and needs no configuration. Both only add findings to the REPORT they are given.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Slashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// Strips blanks and tabs at both ends and keeps those inside; text of nothing else gives "".
std::string Trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// The "|"-separated items of a list value, as the installer walks them.
std::vector<std::string> Items(const STRING& value, const char* separators = "|") {
    std::vector<std::string> items;
    for (int i = 0;; i++) {
        STRING item = value.Token(i, separators);
        // Only a null token ends the list. An empty one that is not null is kept, so callers skip
        // empty items themselves.
        if (item.IsNull()) break;
        items.push_back(std::string(item.Printable(), (size_t)item.Length()));
    }
    return items;
}

// Gives one part of an entry, counted from 0. A missing part comes back as "", so callers cannot
// tell it from an empty one: in "Tool;tool.exe" part 1 is "tool.exe".
std::string Field(const std::string& text, int index, const char* separators = ";") {
    STRING field = STRING(text.c_str(), (STRING_SIZE_T)text.size(), 1252).Token(index, separators);
    return field.IsNull() ? std::string() : std::string(field.Printable(), (size_t)field.Length());
}

// A colon in second place is enough, so "C:tool.exe" counts as absolute, as does a name with a
// leading slash of either kind.
bool IsAbsolute(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || path.compare(0, 1, "\\") == 0 || path.compare(0, 1, "/") == 0;
}

// Looks for a bare file name such as "shell32.dll" in the system folder of the machine that runs
// the build. A name with any path in it is refused at once.
bool IsSystemModule(const std::string& name) {
    if (name.find_first_of("\\/:") != std::string::npos) return false;
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    // The 2 leaves room for the backslash and the terminating zero.
    if (n == 0 || n + name.size() + 2 >= MAX_PATH) return false;
    std::string full = std::string(path) + "\\" + name;
    return GetFileAttributesA(full.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An icon given as "file,index" or "file:index" names the file before the separator.
std::string IconFile(const std::string& icon, char separator) {
    // The last separator counts, so "a,b.dll,1" gives "a,b.dll".
    size_t at = icon.rfind(separator);
    return at == std::string::npos ? icon : icon.substr(0, at);
}

// Holds the state of the checks for one configuration. Suffix and Table belong to the language
// being checked and are set by Check; Value, Text and Line depend on them. Config, Dist and Report
// are references, so their objects must outlive this one.
class REFERENCES {
public:
    REFERENCES(const CONFIGFILE& config, const DISTRIBUTION& distribution, REPORT& report)
        : Config(config), Dist(distribution), Report(report) {
        for (const ARCHIVESOURCE* archive : {distribution.Files, distribution.Custom})
            for (const ENTRY& entry : archive->Entries) {
                std::string name = Lower(entry.Listed);
                // A folder entry ends in "/", which is cut so that a configured name without it
                // matches: "Docs/" is kept as "docs".
                if (entry.Folder) name.pop_back();
                Installed.insert(name);
            }
    }

    // Runs all checks as one language sees the configuration. Suffix and the resolved Table must
    // be in place first, because every lookup below goes through them.
    void Check(const LANGUAGE& language) {
        Suffix = language.Suffix;
        Table = Config.Table;
        SETUP::ResolveConfigKeys(Table, STRING(Suffix.c_str()));
        // Files named by CopyToDest reach the distribution outside the archives. They have to be
        // added before the checks below, which would otherwise report them as absent.
        for (const std::string& item : Items(Value("CopyToDest")))
            if (!item.empty()) Installed.insert(Lower(Slashes(item)));

        CheckShortcuts();
        CheckFileTypes();
        InDistribution("UninstallIcon", IconFile(Text("UninstallIcon"), ','), "uninstall icon");
        for (const std::string& item : Items(Value("AddToFirewall")))
            if (!item.empty()) InDistribution("AddToFirewall", item, "firewall program");
        for (const std::string& item : Items(Value("DeleteAfterExtract")))
            if (!item.empty() && !IsInstalled(item))
                Report.Warning(Config.Name, Line("DeleteAfterExtract"),
                               "DeleteAfterExtract: " + Quoted(item) + " is not in the distribution");
        for (const std::string& item : Items(Value("CopyToDest"))) {
            // An item with "<" or "%" is no literal path below SOURCE, so it is not looked up.
            if (item.empty() || item.find_first_of("<%") != std::string::npos) continue;
            // An absolute name is an error in itself and is reported without a look at the disk.
            if (IsAbsolute(item) || !SourceFile(item))
                Report.Error(Config.Name, Line("CopyToDest"), "CopyToDest: " + Quoted(item) + " is not in SOURCE");
        }
        std::string advertise = Text("Advertise");
        if (!advertise.empty() && !SourceFile(advertise))
            Report.Error(Config.Name, Line("Advertise"), "Advertise: " + Quoted(advertise) + " is not in SOURCE");
        if (!SourceFile(language.Agreement))
            Report.Warning(Config.Name, 0,
                           language.Module + " shows " + language.Agreement +
                               ", which SOURCE does not hold; it shows the built-in agreement instead");
        CheckPatterns();
    }

private:
    const CONFIGFILE& Config;
    const DISTRIBUTION& Dist;
    REPORT& Report;
    std::set<std::string> Installed;
    std::string Suffix;
    HASH Table;

    // Asks HasKey first and gives a null STRING for a missing key; Text turns that into "".
    STRING Value(const char* key) { return Table.HasKey(key) ? Table[key] : STRING(); }
    std::string Text(const char* key) {
        STRING value = Value(key);
        return value.IsNull() ? std::string() : std::string(value.Printable(), (size_t)value.Length());
    }
    // Prefers the line of the language's own variant, then that of the plain key. With suffix
    // ".de", "Advertise" is sought as "advertise.de" and then as "advertise"; 0 means that neither
    // is in the file.
    int Line(const char* key) {
        auto variant = Config.KeyLine.find(Lower(key + Suffix));
        if (variant != Config.KeyLine.end()) return variant->second;
        auto plain = Config.KeyLine.find(Lower(key));
        return plain == Config.KeyLine.end() ? 0 : plain->second;
    }
    // Must bring the path into the same form as the names in Installed: "Bin\Tool.exe" is sought
    // as "bin/tool.exe".
    bool IsInstalled(const std::string& path) { return Installed.count(Lower(Slashes(path))) > 0; }
    // A folder does not count as a file, so an empty name, which leads to SOURCE itself, gives
    // false.
    bool SourceFile(const std::string& relative) {
        std::wstring path = Dist.Source + L"\\" + FromUtf8(relative);
        DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    void InDistribution(const char* key, const std::string& file, const char* what) {
        // Empty names are left to the callers, and an absolute path lies outside the distribution,
        // so neither is reported.
        if (file.empty() || IsAbsolute(file) || IsInstalled(file)) return;
        Report.Error(Config.Name, Line(key),
                     std::string(key) + ": " + what + " " + Quoted(file) + " is not in the distribution");
    }

    // Checks each entry by its parts: 0 is the shortcut's name, 1 its target and 3 its icon. A bad
    // name does not stop the checks of the other parts.
    void CheckShortcuts() {
        bool mainprogram = false;
        for (const std::string& raw : Items(Value("StartmenuOpts"))) {
            std::string entry = Trimmed(raw);
            if (entry.empty()) continue;
            std::string name = Field(entry, 0);
            if (!IsSafeRelativeName(STRING(name.c_str()), FALSE))
                Report.Error(Config.Name, Line("StartmenuOpts"),
                             "StartmenuOpts: shortcut name " + Quoted(name) +
                                 " is no plain file name (a device name, blanks and dots only, or a separator); "
                                 "the installer skips the entry");
            std::string target = Field(entry, 1);
            // A web address has no file to look for. The rest of the entry, its icon included, is
            // skipped with it.
            if (_strnicmp(target.c_str(), "http://", 7) == 0 || _strnicmp(target.c_str(), "https://", 8) == 0) continue;
            if (!target.empty() && (target[0] == '*' || target[0] == '#')) {
                // Either mark is cut off before the file is sought, so "*tool.exe" is looked up as
                // "tool.exe", but only "*" names a main program.
                mainprogram = mainprogram || target[0] == '*';
                target = target.substr(1);
            }
            // A target that starts with "%PATH%\" is not looked for in the distribution.
            if (_strnicmp(target.c_str(), "%PATH%\\", 7) != 0)
                InDistribution("StartmenuOpts", target, "shortcut target");
            // Here a colon stands before the icon's index, while UninstallIcon and FileTypes use a
            // comma.
            std::string icon = IconFile(Field(entry, 3), ':');
            if (!icon.empty() && !IsInstalled(icon) && !IsAbsolute(icon) && !IsSystemModule(icon))
                Report.Error(Config.Name, Line("StartmenuOpts"),
                             "StartmenuOpts: icon file " + Quoted(icon) + " is not in the distribution");
        }
        // KeyLine holds lower-case keys of the file itself, so the warning needs a plain
        // DesktopIcon line there as well as a value above 0.
        if (!mainprogram && Config.KeyLine.count("desktopicon") && Value("DesktopIcon").ToInt() > 0)
            Report.Warning(
                Config.Name, Line("DesktopIcon"),
                "DesktopIcon: no StartmenuOpts entry marks a main program with \"*\", so no desktop icon is offered");
    }

    void CheckFileTypes() {
        for (const std::string& raw : Items(Value("FileTypes"))) {
            std::string entry = Trimmed(raw);
            std::string classfield = Field(entry, 1);
            std::string open = Field(entry, 2);
            std::string icon = Field(entry, 3);
            size_t equals = classfield.find('=');
            // The class part needs text on both sides of its "=": "=Text" fails with equals 0, and
            // "Name=" fails because nothing follows. An incomplete entry gets this one warning and
            // no file checks.
            if (Field(entry, 0).empty() || equals == 0 || equals == std::string::npos ||
                equals + 1 >= classfield.size() || open.empty() || icon.empty()) {
                Report.Warning(Config.Name, Line("FileTypes"),
                               "FileTypes: entry " + Quoted(entry) + " lacks a part; the installer skips it");
                continue;
            }
            // "{null}" in any letter case names no program, so only the icon is checked.
            if (_stricmp(open.c_str(), "{null}") != 0) {
                std::string program;
                if (open[0] == '"') {
                    size_t close = open.find('"', 1);
                    // The text starts at 1, so its length is close - 1: in "a.exe" with its quotes
                    // the closing one is at 6, which gives 5 characters. Without a closing quote
                    // the rest of the text is taken.
                    program = open.substr(1, close == std::string::npos ? std::string::npos : close - 1);
                } else {
                    // An unquoted command ends at its first blank; without one, find gives npos
                    // and the whole text is the program.
                    program = open.substr(0, open.find(' '));
                }
                InDistribution("FileTypes", program, "program");
            }
            InDistribution("FileTypes", IconFile(icon, ','), "icon");
        }
    }

    void CheckPatterns() {
        const ARCHIVESOURCE& files = *Dist.Files;
        const ARCHIVESOURCE& custom = *Dist.Custom;
        // Folders never match. A pattern with "*" or "?" goes through the installer's own matcher,
        // so the check agrees with the installer; a plain name must equal the whole listed name,
        // apart from letter case.
        auto matches = [](const std::string& pattern, const ENTRY& entry) {
            if (entry.Folder) return false;
            if (pattern.find_first_of("*?") != std::string::npos)
                return UNZIPPER::MatchPattern(pattern.c_str(), entry.Listed.c_str()) != FALSE;
            return _stricmp(pattern.c_str(), entry.Listed.c_str()) == 0;
        };
        for (const std::string& item : Items(Value("ProtectedFiles"))) {
            std::string pattern = Slashes(Field(item, 0));
            if (pattern.empty()) continue;
            bool any = false;
            for (const ENTRY& entry : files.Entries)
                any = any || matches(pattern, entry);
            // A pattern can give both kinds of warning: one here when setup.fil has no match, and
            // one below for each match in custom.fil.
            if (!any)
                Report.Warning(Config.Name, Line("ProtectedFiles"),
                               "ProtectedFiles: " + Quoted(pattern) + " matches no entry of setup.fil");
            for (const ENTRY& entry : custom.Entries)
                if (matches(pattern, entry))
                    Report.Warning(Config.Name, Line("ProtectedFiles"),
                                   "ProtectedFiles: " + Quoted(pattern) + " matches " + Quoted(entry.Utf8) +
                                       " of custom.fil, where protection does not apply");
        }
        for (const std::string& item : Items(Value("AskOverwrite"))) {
            std::string name = Slashes(Field(item, 0));
            if (name.empty()) continue;
            bool any = false;
            // Names are compared whole, without wildcards, so an item such as "*.ini" is reported
            // as no entry.
            for (const ENTRY& entry : files.Entries)
                any = any || (!entry.Folder && _stricmp(name.c_str(), entry.Listed.c_str()) == 0);
            if (!any)
                Report.Warning(Config.Name, Line("AskOverwrite"),
                               "AskOverwrite: " + Quoted(name) + " is no entry of setup.fil");
        }
    }
};

// Finds out why IsSafeEntryPath refused a name by testing each component alone. One that is
// refused although it has no ":" and is more than dots and blanks is taken for a device name. In
// "docs/../x" the ".." is left out for that reason.
bool IsDeviceComponent(const std::wstring& name) {
    size_t start = 0;
    for (;;) {
        size_t end = name.find(L'/', start);
        std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!part.empty() && !UNZIPPER::IsSafeEntryPath(part.c_str()) && part.find(L':') == std::wstring::npos &&
            part.find_first_not_of(L". ") != std::wstring::npos)
            return true;
        // The second test ends the search at the closing "/" of a folder's name, behind which
        // there is no component.
        if (end == std::wstring::npos || end + 1 >= name.size()) return false;
        start = end + 1;
    }
}

}  // namespace

// Checks one archive's entries before they are packed. With required set, a missing folder or one
// without files is an error; otherwise a missing folder passes silently and one without files
// gives a warning.
void CheckEntries(const ARCHIVESOURCE& archive, bool required, REPORT& report) {
    std::string folder = archive.Folder + "/";
    if (!archive.Present) {
        if (required) report.Error(folder, 0, "the folder is missing; it becomes " + archive.Archive);
        return;
    }
    bool anyfile = false;
    std::map<std::string, std::string> byname;
    for (const ENTRY& entry : archive.Entries) {
        std::string where = folder + entry.Utf8;
        anyfile = anyfile || !entry.Folder;
        if (!UNZIPPER::IsSafeEntryPath(entry.Wide.c_str()))
            report.Error(where, 0,
                         IsDeviceComponent(entry.Wide)
                             ? "the name is a device name; the installer refuses the entry"
                             : "the installer refuses the entry name (\":\", \".\", \"..\" or an absolute path)");
        // The length is that of the Listed form: 259 passes and 260 is reported.
        if (entry.Listed.size() > 259)
            report.Error(where, 0, "the name is longer than 259 characters");
        std::string lower = Lower(entry.Utf8);
        // The map keeps the first spelling, so with "A.txt" and "a.txt" the second is reported and
        // names the first.
        auto other = byname.find(lower);
        if (other != byname.end())
            report.Error(where, 0,
                         Quoted(entry.Utf8) + " and " + Quoted(other->second) +
                             " differ only in letter case; Windows keeps one file");
        else
            byname[lower] = entry.Utf8;
    }
    if (!anyfile) {
        if (required)
            report.Error(folder, 0, "the folder holds no file; " + archive.Archive + " would be empty");
        else
            report.Warning(folder, 0, "the folder holds no file; no " + archive.Archive + " is written");
    }
}

void CheckReferences(const CONFIGFILE& config, const DISTRIBUTION& distribution, REPORT& report) {
    // One object serves all languages, so the archives' names are collected once. Without any
    // language no reference is checked.
    REFERENCES references(config, distribution, report);
    for (const LANGUAGE& language : distribution.Languages)
        references.Check(language);
}

}  // namespace SETUPBUILD
