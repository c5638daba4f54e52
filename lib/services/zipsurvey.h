// A look at a product archive before anything is unpacked from it: does it open and list,
// can every entry be unpacked (method, encryption), do the entries keep to their own
// compressed data, and how many bytes will the whole take.
#pragma once

#include "base/strings.h"

enum ZIPSURVEYRESULT {
    ZIPSURVEY_OK = 0,
    ZIPSURVEY_MISSING,       // there is no such file
    ZIPSURVEY_UNREADABLE,    // the file cannot be read or is no ZIP archive (truncated, damaged)
    ZIPSURVEY_UNSUPPORTED,   // an entry is encrypted or uses a method the reader lacks
    ZIPSURVEY_OVERLAPPING,   // an entry's compressed data lies inside another's
};

struct ZIPSURVEY {
    ZIPSURVEYRESULT Result;
    STRING Entry;           // the entry at fault; empty when the archive as a whole is
    long long Total;        // sum of the declared uncompressed sizes
    int Count;              // entries listed

    ZIPSURVEY() : Result(ZIPSURVEY_OK), Entry(""), Total(0), Count(0) {}
};

// Opens archive read-only and checks every entry; writes nothing and raises no assertion.
ZIPSURVEY SurveyArchive(const STRING& archive);
