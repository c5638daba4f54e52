// What the installation needs on the target drive and whether a target folder can take it:
// used by the directory page before anything is written, and by the copy step.
#pragma once

#include <windows.h>

#include "base/strings.h"

namespace SETUP {

// Bytes the installation writes into the target folder: the unpacked size of "setup.fil",
// of "custom.fil" when it is there, and of the loose files of "CopyToDest", all relative to
// the current directory. A missing archive or file counts 0.
long long RequiredInstallBytes();

// The root of folder's drive ("C:\", "\\server\share\"); empty when folder names none.
STRING DriveRoot(const STRING& folder);

// Free bytes for this user on folder's drive, asked of folder's nearest existing parent;
// -1 when the drive does not exist or cannot tell.
long long AvailableBytes(const STRING& folder);

// Why folder cannot take the installation, as a text id, or 0 when it can: the name must be
// a full one on a drive that exists, the folder must exist or be creatable and be writable,
// and the drive must have required bytes free. Folders made for the test are removed again.
int InstallFolderProblem(const STRING& folder, long long required);

// bytes as the user reads it, "1.5 MB", with the module's unit names.
STRING FormatBytes(long long bytes);

}  // namespace SETUP
