/*
 * Builds a ZIP archive in one pass over the items. WriteZip writes each item's local header and
 * data to the file and collects the matching central directory record in memory; after the last
 * item it appends those records and the end record, closes the file and moves it into place.
 * DosTime and Deflate prepare times and data, and Put16 and Put32 lay out every header field. A
 * failure at any step leaves the loop or skips the later steps through ok, and the temporary file
 * is deleted.
 */
#include "setupbuild/zipwriter.h"

#include <zlib.h>

#include <algorithm>

namespace {

// The DOS date and time of seconds, read in UTC so that the time zone of the building machine
// cannot change the archive; ZIP times start in 1980.
void DosTime(long long seconds, unsigned* dostime, unsigned* dosdate) {
    const long long first = 315532800LL;  // 1980-01-01 00:00:00
    if (seconds < first) seconds = first;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Civil date from the day count (proleptic Gregorian calendar).
    long long z = days + 719468;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. Years are counted from March so
    // that a leap day falls at the end, and an era is 400 years or 146097 days. For 1980-01-01
    // days is 3652, z 723120, era 4 and doe 138732.
    long long era = z / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Continuing that example, yoe is 379 and doy 306, so mp, the month counted from March, is 10.
    // That gives day 1, month 1 and, as January belongs to the next calendar year, 379 + 1600 + 1
    // = 1980.
    long long mp = (5 * doy + 2) / 153;
    unsigned day = (unsigned)(doy - (153 * mp + 2) / 5 + 1);
    unsigned month = (unsigned)(mp < 10 ? mp + 3 : mp - 9);
    long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The DOS date has seven bits for the year, at most 127, so 2107 is the last one that fits.
    if (year > 2107) year = 2107;
    *dosdate = (unsigned)((year - 1980) << 9 | month << 5 | day);
    *dostime = (unsigned)((rest / 3600) << 11 | ((rest / 60) % 60) << 5 | (rest % 60) / 2);
}

// Low byte first, as ZIP wants it on any machine; bits above the sixteenth are dropped.
void Put16(std::string& out, unsigned value) {
    out.push_back((char)(value & 0xff));
    out.push_back((char)((value >> 8) & 0xff));
}

void Put32(std::string& out, unsigned long value) {
    Put16(out, (unsigned)(value & 0xffff));
    Put16(out, (unsigned)((value >> 16) & 0xffff));
}

// Raw deflate at level 9; FALSE when zlib fails.
bool Deflate(const std::string& data, std::string* out) {
    z_stream stream = {};
    // Negative window bits leave out the zlib header and checksum, which a ZIP entry must not
    // contain.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // With room for the worst case a single call with Z_FINISH can complete the stream.
    out->resize(deflateBound(&stream, (uLong)data.size()) + 16);
    stream.next_in = (Bytef*)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = (Bytef*)&(*out)[0];
    stream.avail_out = (uInt)out->size();
    int rc = deflate(&stream, Z_FINISH);
    out->resize(stream.total_out);
    deflateEnd(&stream);
    return rc == Z_STREAM_END;
}

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = (DWORD)std::min<size_t>(bytes.size() - done, 1 << 20);
        DWORD written = 0;
        // A short write counts as a failure. Pieces of at most 1 MiB keep the size within a DWORD.
        if (!WriteFile(file, bytes.data() + done, chunk, &written, NULL) || written != chunk) return false;
        done += chunk;
    }
    return true;
}

}  // namespace

namespace SETUPBUILD {

BOOL WriteZip(const std::wstring& path, const std::vector<ZIPITEM>& items, std::string* why) {
    // The end record has 16 bits for the number of entries, and 0xffff there points to ZIP64, so
    // 65534 is the most.
    if (items.size() >= 0xffff) {
        *why = "too many entries for an archive without ZIP64";
        return FALSE;
    }
    std::wstring temporary = path + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        *why = "cannot be written (error " + std::to_string(GetLastError()) + ")";
        return FALSE;
    }
    std::string central;
    unsigned long offset = 0;
    bool ok = true;
    for (const ZIPITEM& item : items) {
        bool folder = !item.Name.empty() && item.Name.back() == '/';
        if (item.Data.size() >= 0xffffffffUL || item.Name.size() >= 0xffff) {
            *why = "entry " + item.Name + " is too large for an archive without ZIP64";
            ok = false;
            break;
        }
        // The checksum is of the unpacked data, whether the entry is deflated or stored.
        unsigned long crc = crc32(0L, (const Bytef*)item.Data.data(), (uInt)item.Data.size());
        std::string packed;
        unsigned method = 0;
        if (!item.Data.empty()) {
            if (!Deflate(item.Data, &packed)) {
                *why = "entry " + item.Name + " cannot be compressed";
                ok = false;
                break;
            }
            if (packed.size() < item.Data.size())
                method = 8;
            else
                packed.clear();
        }
        const std::string& stored = method == 8 ? packed : item.Data;
        unsigned dostime = 0, dosdate = 0;
        DosTime(item.Time, &dostime, &dosdate);
        unsigned flags = IsAscii(item.Name) ? 0 : 0x800;  // names in UTF-8
        // Extended timestamp: the modification time in seconds, exact and time-zone free.
        std::string extra;
        // Five bytes of data follow the id and the size: a flag byte, where 1 announces the
        // modification time, and four bytes of time.
        Put16(extra, 0x5455);
        Put16(extra, 5);
        extra.push_back(1);
        Put32(extra, (unsigned long)(item.Time & 0xffffffffLL));

        std::string local;
        Put32(local, 0x04034b50UL);
        Put16(local, 20);
        Put16(local, flags);
        Put16(local, method);
        Put16(local, dostime);
        Put16(local, dosdate);
        Put32(local, crc);
        Put32(local, (unsigned long)stored.size());
        Put32(local, (unsigned long)item.Data.size());
        Put16(local, (unsigned)item.Name.size());
        Put16(local, (unsigned)extra.size());
        local += item.Name;
        local += extra;

        // The central record repeats the local header's fields and must agree with them.
        Put32(central, 0x02014b50UL);
        Put16(central, 3 << 8 | 20);  // made on Unix, so the mode below is read
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, method);
        Put16(central, dostime);
        Put16(central, dosdate);
        Put32(central, crc);
        Put32(central, (unsigned long)stored.size());
        Put32(central, (unsigned long)item.Data.size());
        Put16(central, (unsigned)item.Name.size());
        Put16(central, (unsigned)extra.size());
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        // The upper 16 bits hold the Unix mode, rwxr-xr-x for a folder and rw-r--r-- for a file;
        // the lower ones hold the DOS attributes.
        Put32(central, folder ? (040755UL << 16 | FILE_ATTRIBUTE_DIRECTORY) : (0100644UL << 16));
        // Still the position where this item's local header starts; offset moves on only after the
        // item is written.
        Put32(central, offset);
        central += item.Name;
        central += extra;

        if (!WriteAll(file, local) || !WriteAll(file, stored)) {
            *why = "cannot be written (error " + std::to_string(GetLastError()) + ")";
            ok = false;
            break;
        }
        // Added in 64 bits, because unsigned long has 32 on Windows and the sum would wrap before
        // the check.
        unsigned long long next = (unsigned long long)offset + local.size() + stored.size();
        if (next >= 0xffffffffULL) {
            *why = "too large for an archive without ZIP64";
            ok = false;
            break;
        }
        offset = (unsigned long)next;
    }
    if (ok) {
        std::string end;
        Put32(end, 0x06054b50UL);
        Put16(end, 0);
        Put16(end, 0);
        Put16(end, (unsigned)items.size());
        Put16(end, (unsigned)items.size());
        Put32(end, (unsigned long)central.size());
        Put32(end, offset);
        Put16(end, 0);
        if (!WriteAll(file, central) || !WriteAll(file, end)) {
            *why = "cannot be written (error " + std::to_string(GetLastError()) + ")";
            ok = false;
        }
    }
    // The file was opened without sharing, so it must be closed before it can be moved or deleted.
    if (!CloseHandle(file)) ok = false;
    if (ok && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *why = "cannot be replaced (error " + std::to_string(GetLastError()) + ")";
        ok = false;
    }
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

}  // namespace SETUPBUILD
