/*
 * Decides whether a key name directly below HKEY_CLASSES_ROOT is off limits. IsSystemOwnedClass
 * first turns away names that are not one plain key, then compares with the two fixed lists, then
 * looks at the name's form and last at the registry; the first match settles it with true.
 */
#include "setup/systemclasses.h"

#include <windows.h>

#include <string.h>

namespace {

// Compared as whole names, letter case ignored. Protocols such as "http" stand here so that they
// match even when their key is missing or has no "URL Protocol" value.
const char* const kShellKeys[] = {
    "*", "AllFilesystemObjects", "AppID", "Applications", "CLSID", "Component Categories",
    "Directory", "DirectoryBackground", "Drive", "Folder", "Interface", "Installer", "MIME",
    "Network", "PROTOCOLS", "Printers", "SystemFileAssociations", "TypeLib", "Unknown",
    "Local Settings", "Media Type", "lnkfile", "http", "https", "ftp", "file", "mailto",
    "news", "nntp", "snews", "telnet", "ldap", "res", "about", "javascript", "vbscript",
    "ms-settings", "shell", "callto", "tel", "Msi.Package", "Msi.Patch",
};

// Extensions whose meaning decides what runs when a user opens a file.
const char* const kProgramExtensions[] = {
    ".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".lnk", ".url", ".dll", ".sys", ".cpl",
    ".msi", ".msc", ".vbs", ".vbe", ".js", ".jse", ".wsf", ".wsh", ".hta", ".reg", ".inf",
    ".ps1",
};

bool InList(const char* name, const char* const* list, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (lstrcmpiA(name, list[i]) == 0)
            return true;
    return false;
}

// The system names its classes "exefile", "txtfile", "regfile": letters only, ending in
// "file". A product's own class names carry a dot or its own name.
bool IsSystemFileClass(const char* name)
{
    // "exefile" has n = 7 and "file" from index 3, so it passes. "file" alone is too short here,
    // and "My.file" fails at the dot.
    size_t n = strlen(name);
    if (n < 5 || lstrcmpiA(name + n - 4, "file") != 0)
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool IsUrlProtocolKey(const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // With no buffers the call only asks whether the value exists; its type and contents do not
    // matter.
    bool protocol = RegQueryValueExA(key, "URL Protocol", NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
    RegCloseKey(key);
    return protocol;
}

}  // namespace

namespace SETUP {

bool IsSystemOwnedClass(const char* name)
{
    // An empty subkey name would mean the root itself, so it counts as owned. After this check n
    // is at least 1 and name[n - 1] is valid.
    if (name == NULL || name[0] == '\0')
        return true;
    size_t n = strlen(name);
    if (name[0] == ' ' || name[0] == '\t' || name[n - 1] == ' ' || name[n - 1] == '\t')
        return true;
    if (strchr(name, '\\') != NULL || strchr(name, '/') != NULL || strcmp(name, ".") == 0 ||
        strcmp(name, "..") == 0)
        return true;
    if (InList(name, kShellKeys, sizeof(kShellKeys) / sizeof(kShellKeys[0])) ||
        InList(name, kProgramExtensions, sizeof(kProgramExtensions) / sizeof(kProgramExtensions[0])))
        return true;
    return IsSystemFileClass(name) || IsUrlProtocolKey(name);
}

}  // namespace SETUP
