// SHA-256 of a file, computed by the system's cryptography library, which is loaded by its
// full path from the system folder so that a library lying beside the program is never taken.
#pragma once

#include <windows.h>

#include <string>

namespace OSYS {

// The digest of the whole file as 64 lower-case hexadecimal digits. FALSE when the file cannot
// be read or the library offers no SHA-256; *hex is then empty.
BOOL FileSha256(const wchar_t* path, std::string* hex);

}  // namespace OSYS
