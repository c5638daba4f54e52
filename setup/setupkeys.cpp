#include "setup/setupkeys.h"

#include <string.h>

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

void ResolveConfigKeys(HASH& config, const STRING& suffix) {
    Logit("SETUP::ResolveConfigKeys suffix= %s\n", suffix.Printable());
    int suffixlength = suffix.Length();

    STRINGARRAY keys = config.GetKeys();
    for (int i = 0; i < keys.NumItems(); i++) {
        const STRING& key = *keys.Item(i);
        if (!key.Find(".")) continue;
        // An empty suffix would make every dotted key a variant of itself.
        if (suffixlength > 0 && key.Length() >= suffixlength && key.Right(suffixlength) == suffix) {
            STRING value = config[key];
            config[key.Left(key.Length() - suffixlength)] = value;
        }
        config.Remove(key);
    }

    keys = config.GetKeys();
    for (int i = 0; i < keys.NumItems(); i++) {
        const STRING& key = *keys.Item(i);
        if (key.Find("_")) continue;
        for (int n = 0; n < kContinuations; n++) {
            STRING part;
            part.Format("%s_%d", key.Printable(), n);
            if (!config.HasKey(part)) continue;
            STRING value = config[part];
            config[key].Append(value);
            config.Remove(part);
        }
    }
}

}  // namespace SETUP
