// Writes the product archives reproducibly: the entries in the order given, each deflated at
// the best level or stored when that does not make it smaller, with its time as both the DOS
// time and the extended timestamp, and nothing else that could differ between two builds.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace SETUPBUILD {

struct ZIPITEM {
    std::string Name;  // UTF-8, "/" separators; a folder's name ends in "/"
    std::string Data;  // empty for a folder
    long long Time;    // seconds since 1970 (UTC)
};

// Writes the archive to path through a temporary file beside it, so a failed build leaves no
// half-written archive. FALSE with *why set on failure.
BOOL WriteZip(const std::wstring& path, const std::vector<ZIPITEM>& items, std::string* why);

}  // namespace SETUPBUILD
