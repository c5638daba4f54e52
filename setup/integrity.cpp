/*
 * Compares the SHA-256 digests of "setup.fil" and "custom.fil" in the current directory with those
 * in gSetupConfig, which must be loaded first. ArchivesIntact fetches both digests, and
 * ArchiveMatches then hashes an archive and logs what differs. With neither digest given, nothing
 * is hashed and the result is TRUE.
 */
#include "setup/integrity.h"

#include <string>

#include "base/filedigest.h"
#include "runtime/quendal.h"
#include "setup/setupglobals.h"

namespace SETUP {

const char kSetupFilHashKey[] = "SetupFilSha256";
const char kCustomFilHashKey[] = "CustomFilSha256";

namespace {

// The digest wanted for archive; an archive without one passes when it is absent.
BOOL ArchiveMatches(const wchar_t* archive, const char* name, const STRING& wanted) {
    std::string actual;
    BOOL present = GetFileAttributesW(archive) != INVALID_FILE_ATTRIBUTES;
    if (wanted.IsNull()) {
        if (!present) return TRUE;
        Logit("SETUP::ArchivesIntact %s has no digest in setup.cfg\n", name);
        return FALSE;
    }
    if (!present || !OSYS::FileSha256(archive, &actual)) {
        Logit("SETUP::ArchivesIntact %s cannot be read\n", name);
        return FALSE;
    }
    // Letter case is ignored, so a digest written in capital hexadecimal digits matches too.
    if (_stricmp(actual.c_str(), wanted.Printable()) != 0) {
        Logit("SETUP::ArchivesIntact %s has SHA-256 %s, setup.cfg names %s\n", name, actual.c_str(),
              wanted.Printable());
        return FALSE;
    }
    return TRUE;
}

// The value of key when gSetupConfig holds it; null otherwise, without adding the key.
STRING ValueIfGiven(const char* key) {
    return gSetupConfig.HasKey(key) ? gSetupConfig[key] : STRING();
}

}  // namespace

BOOL ArchivesIntact() {
    STRING setupfil = ValueIfGiven(kSetupFilHashKey);
    STRING customfil = ValueIfGiven(kCustomFilHashKey);
    if (setupfil.IsNull() && customfil.IsNull()) return TRUE;
    BOOL intact = TRUE;
    if (!setupfil.IsNull()) intact = ArchiveMatches(L"setup.fil", "setup.fil", setupfil);
    // This runs even after "setup.fil" failed, so that one run logs the damage of both archives. A
    // null digest is passed on purpose: ArchiveMatches then accepts only an absent file.
    if (!ArchiveMatches(L"custom.fil", "custom.fil", customfil)) intact = FALSE;
    Logit("SETUP::ArchivesIntact %d\n", intact);
    return intact;
}

}  // namespace SETUP
