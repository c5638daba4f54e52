#include "setup/setupkeys.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/quendal.h"
#include "setup/setupglobals.h"

const SETUPKEY gSetupKeys[] = {
    // Product and registration. "AppVersion" has a default only for the built-in product,
    // which the install driver gives when it looks the key up.
    {"AppName", SETUPKEY_TEXT, ""},
    {"AppVersion", SETUPKEY_TEXT, NULL},
    {"IniKey", SETUPKEY_TEXT, NULL},
    {"StartmenuName", SETUPKEY_TEXT, NULL},
    {"UninstallIcon", SETUPKEY_TEXT, NULL},
    {"UninstallEmail", SETUPKEY_TEXT, NULL},
    // Prerequisites and target.
    {"CheckDll", SETUPKEY_LIST, NULL},
    {"ActiveSyncInstall", SETUPKEY_FLAG, "0"},
    {"InstallPath", SETUPKEY_TEXT, NULL},
    {"InstallDirectory", SETUPKEY_TEXT, NULL},
    {"DeleteAfterExtract", SETUPKEY_LIST, NULL},
    // Wizard pages.
    {"WelcomeWarning", SETUPKEY_TEXT, NULL},
    {"WelcomeMsg", SETUPKEY_TEXT, NULL},
    {"IdIcon", SETUPKEY_NUMBER, NULL},
    {"InstallType", SETUPKEY_NUMBER, NULL},
    {"InstallSkipInstallType", SETUPKEY_FLAG, "0"},
    {"InstallLicenseAgree", SETUPKEY_NUMBER, NULL},
    {"InstallSkipLicense", SETUPKEY_FLAG, "0"},
    {"InstallSkipInstallDir", SETUPKEY_FLAG, "0"},
    {"Advertise", SETUPKEY_TEXT, ""},
    {"InstallSkipAdvertise", SETUPKEY_FLAG, "0"},
    {"FinishMsg", SETUPKEY_TEXT, NULL},
    {"FinishRunProgram", SETUPKEY_TEXT, NULL},
    {"FinishReadme", SETUPKEY_TEXT, NULL},
    {"NoFinalPopup", SETUPKEY_FLAG, "0"},
    // Files and registration of the product.
    {"AskOverwrite", SETUPKEY_LIST, NULL},
    {"ProtectedFiles", SETUPKEY_LIST, NULL},
    {"CopyToDest", SETUPKEY_LIST, NULL},
    {"FileTypes", SETUPKEY_LIST, NULL},
    {"AddToFirewall", SETUPKEY_LIST, NULL},
    {"NoCopyComplete", SETUPKEY_FLAG, "0"},
    {"InstallSkipCopyComplete", SETUPKEY_FLAG, "0"},
    // Shortcuts.
    {"StartmenuOpts", SETUPKEY_LIST, NULL},
    {"DesktopIcon", SETUPKEY_NUMBER, "1"},
    {"StartmenuUninstall", SETUPKEY_FLAG, "0"},
    {"InstallProgramGroup", SETUPKEY_NUMBER, NULL},
    {"InstallDesktopIcon", SETUPKEY_FLAG, NULL},
    {"InstallSkipStartMenu", SETUPKEY_FLAG, "0"},
    // Product pages of the built-in product.
    {"InstallVexUsageType", SETUPKEY_NUMBER, NULL},
    {"InstallVexUsageTypeMisc", SETUPKEY_NUMBER, NULL},
    {"InstallSkipVexUsageType", SETUPKEY_FLAG, "0"},
    {"InstallVexDataFolderType", SETUPKEY_NUMBER, NULL},
    {"InstallVexCustomDirectory", SETUPKEY_TEXT, NULL},
    {"InstallSkipVexDataFolder", SETUPKEY_FLAG, "0"},
};
const int gSetupKeyCount = (int)(sizeof gSetupKeys / sizeof gSetupKeys[0]);

namespace {

// Continuations KEY_0 .. KEY_23.
const int kContinuations = 24;

// A key as the table compares it: the letters A to Z read as lower case.
std::string Folded(const char* text, int length) {
    std::string folded(text ? text : "", text ? (size_t)length : 0);
    for (char& ch : folded)
        if (ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
    return folded;
}

}  // namespace

namespace SETUP {

const SETUPKEY* FindSetupKey(const char* name) {
    if (!name) return NULL;
    for (int i = 0; i < gSetupKeyCount; i++)
        if (_stricmp(gSetupKeys[i].Name, name) == 0) return &gSetupKeys[i];
    return NULL;
}

STRING& ConfigValue(const char* name) {
    const SETUPKEY* key = FindSetupKey(name);
    return ConfigValue(name, key ? key->Default : NULL);
}

STRING& ConfigValue(const char* name, const char* defaultvalue) {
    STRING& value = gSetupConfig[name];
    if (defaultvalue) value.Default(STRING(defaultvalue));
    return value;
}

int ConfigNumber(const char* name) {
    const STRING& value = ConfigValue(name);
    return value.IsNull() ? 0 : value.ToInt();
}

BOOL ConfigFlag(const char* name) { return ConfigNumber(name) != 0; }

STRING ConfigItem(const char* name, int index) { return ConfigValue(name).Token(index, "|"); }

// One pass over the table for each rule, with an index by key: a file of thousands of keys
// must not cost a search of the table per key and continuation.
void ResolveConfigKeys(HASH& config, const STRING& suffix) {
    Logit("SETUP::ResolveConfigKeys suffix= %s\n", suffix.Printable());
    const int suffixlength = suffix.Length();
    config.Keys.Lock(-1);
    config.Values.Lock(-1);
    const int count = config.Keys.NumItems();

    std::vector<STRING> keys, values;
    keys.reserve(count);
    values.reserve(count);
    std::unordered_map<std::string, int> first;
    std::vector<int> variants;
    for (int i = 0; i < count; i++) {
        const STRING& key = *config.Keys.Item(i);
        if (!key.Find(".")) {
            // The table's pairs are all replaced below, so they can be moved out of it.
            first.emplace(Folded(key.Text(), key.Length()), (int)keys.size());
            keys.push_back(static_cast<STRING&&>(*config.Keys.Item(i)));
            values.push_back(static_cast<STRING&&>(*config.Values.Item(i)));
            continue;
        }
        // An empty suffix would make every dotted key a variant of itself.
        if (suffixlength > 0 && key.Length() >= suffixlength && key.Right(suffixlength) == suffix)
            variants.push_back(i);
    }
    for (int i : variants) {
        const STRING& key = *config.Keys.Item(i);
        STRING base = key.Left(key.Length() - suffixlength);
        auto known = first.emplace(Folded(base.Text(), base.Length()), (int)keys.size());
        if (known.second) {
            keys.push_back(base);
            values.push_back(*config.Values.Item(i));
        } else {
            values[known.first->second] = *config.Values.Item(i);
        }
    }

    // Continuations are taken in key order, each from the first of equal keys.
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = (int)i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    std::unordered_map<std::string, std::vector<int>> byname;
    for (int i : order) byname[Folded(keys[i].Text(), keys[i].Length())].push_back(i);
    std::unordered_map<std::string, size_t> taken;
    std::vector<bool> gone(keys.size(), false);
    for (int i : order) {
        if (keys[i].Find("_")) continue;
        std::string name = Folded(keys[i].Text(), keys[i].Length());
        const int target = byname[name].front();
        for (int n = 0; n < kContinuations; n++) {
            std::string part = name + "_" + std::to_string(n);
            auto parts = byname.find(part);
            if (parts == byname.end()) continue;
            size_t& next = taken[part];
            if (next >= parts->second.size()) continue;
            const int from = parts->second[next++];
            values[target].Append(values[from]);
            gone[from] = true;
        }
    }

    STRINGARRAY newkeys((int)keys.size() + 1), newvalues((int)keys.size() + 1);
    for (int i : order) {
        if (gone[i]) continue;
        newkeys.AddItem(keys[i]);
        newvalues.AddItem(values[i]);
    }
    config.TakePairs(newkeys, newvalues);
    config.Values.Unlock();
    config.Keys.Unlock();
}

}  // namespace SETUP
