// The distribution's own check of its archives: the distribution builder writes the SHA-256
// of "setup.fil" and "custom.fil" into "setup.cfg", and the installation compares them with
// the archives beside it before anything is written.
#pragma once

#include <windows.h>

namespace SETUP {

extern const char kSetupFilHashKey[];   // "SetupFilSha256"
extern const char kCustomFilHashKey[];  // "CustomFilSha256"

// TRUE when gSetupConfig holds no archive digest, or when every archive matches its digest.
// When "SetupFilSha256" is given, a "custom.fil" without a digest of its own does not belong
// to the distribution and counts as damage too. Logs what differs.
BOOL ArchivesIntact();

}  // namespace SETUP
