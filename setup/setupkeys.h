// The keys of "setup.cfg": their types and defaults, typed lookups in gSetupConfig, and the
// resolution of language variants and continued keys.
#pragma once

#include "base/hash.h"
#include "base/strings.h"

// How a key's text is read. A number is the decimal value of the text's leading digits (0
// when missing or not a number); a flag is a number where non-zero means yes; a list holds
// items separated by "|".
enum SETUPKEYTYPE { SETUPKEY_TEXT, SETUPKEY_NUMBER, SETUPKEY_FLAG, SETUPKEY_LIST };

struct SETUPKEY {
    const char* Name;
    SETUPKEYTYPE Type;
    // Stored by the first lookup of a missing key; NULL leaves a missing key null.
    const char* Default;
};

// Every key the installation reads, in no particular order.
extern const SETUPKEY gSetupKeys[];
extern const int gSetupKeyCount;

namespace SETUP {

// The table entry of name (letter case ignored); NULL for a key the table does not know.
const SETUPKEY* FindSetupKey(const char* name);

// The stored value of name in gSetupConfig. A missing key is added; it receives the default
// of the key table, or defaultvalue when one is given, and keeps it for every later lookup.
STRING& ConfigValue(const char* name);
STRING& ConfigValue(const char* name, const char* defaultvalue);
// The value read as a number or a flag; 0 (FALSE) when missing or not a number.
int ConfigNumber(const char* name);
BOOL ConfigFlag(const char* name);
// Item index of a list; null when the list has fewer items.
STRING ConfigItem(const char* name, int index);

// Applies the language variants (KEY followed by suffix replaces KEY; every other key that
// contains "." is dropped), then the continuations (KEY_0 to KEY_23 are appended to a key
// KEY without "_" and removed).
void ResolveConfigKeys(HASH& config, const STRING& suffix);

}  // namespace SETUP
