/*
 * Checks a ZIP archive without unpacking it and reports whether its entries can be used, how many
 * there are and their total uncompressed size. SurveyArchive first has libzip list the entries and
 * test each one's encryption and compression method. Only if that passes does it read the raw
 * central directory through READER and ListSpans, to see whether two entries claim the same bytes
 * of the file. The first problem found decides the result, and later checks are then skipped.
 */
#include "services/zipsurvey.h"

#include <windows.h>
#include <zip.h>

#include <utility>
#include <string>
#include <vector>

#include "runtime/quendal.h"

namespace {

unsigned Read16(const unsigned char* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }
// Returns 64 bits although it reads four bytes, so Read64 can shift the upper half by 32 and
// offsets can be added without wrapping at 4 GB. Bytes are little-endian: 50 4b 01 02 gives
// 0x02014b50.
unsigned long long Read32(const unsigned char* p)
{
    return (unsigned long long)p[0] | ((unsigned long long)p[1] << 8) | ((unsigned long long)p[2] << 16) |
           ((unsigned long long)p[3] << 24);
}
unsigned long long Read64(const unsigned char* p) { return Read32(p) | (Read32(p + 4) << 32); }

class READER {
public:
    explicit READER(const std::wstring& path)
    {
        File = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        LARGE_INTEGER size;
        // A file that cannot be opened gets size 0, the same as an empty one.
        Size = File != INVALID_HANDLE_VALUE && GetFileSizeEx(File, &size) ? (unsigned long long)size.QuadPart : 0;
    }
    ~READER() { if (File != INVALID_HANDLE_VALUE) CloseHandle(File); }
    READER(const READER&) = delete;
    READER& operator=(const READER&) = delete;

    bool At(unsigned long long offset, unsigned long long count, std::vector<unsigned char>& out)
    {
        // The offset is tested first so that Size - offset cannot wrap. The last limit keeps count
        // within the DWORD that ReadFile takes.
        if (File == INVALID_HANDLE_VALUE || offset > Size || count > Size - offset || count > 0x7fffffff) return false;
        out.resize((size_t)count);
        LARGE_INTEGER to;
        to.QuadPart = (LONGLONG)offset;
        DWORD done = 0;
        return SetFilePointerEx(File, to, NULL, FILE_BEGIN) &&
               (count == 0 || (ReadFile(File, out.data(), (DWORD)count, &done, NULL) && done == count));
    }

    HANDLE File;
    unsigned long long Size;
};

// Half-open range of file offsets, from an entry's local header to the end of its compressed data.
// Entry keeps the directory position, which sorting would otherwise lose.
struct SPAN {
    unsigned long long Start, End;
    size_t Entry;
};

// The central directory's own account of where each entry's data lies. false when it
// cannot be read this way (libzip may still read the archive, for example with data before it).
bool ListSpans(READER& file, std::vector<SPAN>& spans)
{
    // The end record is 22 bytes plus a comment of at most 65535, so it must start within the last
    // 65557 bytes.
    const unsigned long long tail = std::min<unsigned long long>(file.Size, 65557);
    std::vector<unsigned char> end;
    if (tail < 22 || !file.At(file.Size - tail, tail, end)) return false;
    // One past the last place where a whole record fits, because the loop decrements before it
    // looks. The search runs backwards; when nothing matches, the final decrement wraps to
    // (size_t)-1, which is tested below.
    size_t eocd = end.size() - 22 + 1;
    while (eocd-- > 0)
        if (Read32(&end[eocd]) == 0x06054b50) break;
    if (eocd == (size_t)-1) return false;
    unsigned long long count = Read16(&end[eocd + 10]);
    unsigned long long cdsize = Read32(&end[eocd + 12]);
    unsigned long long cdoffset = Read32(&end[eocd + 16]);
    // A field filled with ones means the real value is in the ZIP64 end record. Its locator is the
    // 20 bytes directly before the ordinary end record, hence the conversion of eocd to a file
    // offset.
    if (count == 0xffff || cdsize == 0xffffffff || cdoffset == 0xffffffff) {
        std::vector<unsigned char> locator, record;
        unsigned long long at = file.Size - tail + eocd;
        if (at < 20 || !file.At(at - 20, 20, locator) || Read32(&locator[0]) != 0x07064b50) return false;
        if (!file.At(Read64(&locator[8]), 56, record) || Read32(&record[0]) != 0x06064b50) return false;
        count = Read64(&record[32]);
        cdsize = Read64(&record[40]);
        cdoffset = Read64(&record[48]);
    }
    std::vector<unsigned char> cd;
    if (!file.At(cdoffset, cdsize, cd)) return false;
    size_t pos = 0;
    for (unsigned long long i = 0; i < count; i++) {
        if (pos + 46 > cd.size() || Read32(&cd[pos]) != 0x02014b50) return false;
        unsigned long long compsize = Read32(&cd[pos + 20]);
        unsigned long long size = Read32(&cd[pos + 24]);
        unsigned namelength = Read16(&cd[pos + 28]), extralength = Read16(&cd[pos + 30]);
        unsigned commentlength = Read16(&cd[pos + 32]);
        unsigned long long offset = Read32(&cd[pos + 42]);
        size_t extra = pos + 46 + namelength, extraend = extra + extralength;
        if (extraend + commentlength > cd.size()) return false;
        while (extra + 4 <= extraend) {
            unsigned id = Read16(&cd[extra]), length = Read16(&cd[extra + 2]);
            size_t field = extra + 4;
            if (field + length > extraend) break;
            // The ZIP64 field holds only the values that are saturated in the directory header, in
            // this fixed order. If only offset is 0xffffffff, its value is the first 8 bytes, so p
            // may advance only past values actually taken.
            if (id == 0x0001) {
                size_t p = field, limit = field + length;
                if (size == 0xffffffff && p + 8 <= limit) { size = Read64(&cd[p]); p += 8; }
                if (compsize == 0xffffffff && p + 8 <= limit) { compsize = Read64(&cd[p]); p += 8; }
                if (offset == 0xffffffff && p + 8 <= limit) { offset = Read64(&cd[p]); p += 8; }
            }
            extra = field + length;
        }
        std::vector<unsigned char> local;
        if (!file.At(offset, 30, local) || Read32(&local[0]) != 0x04034b50) return false;
        // The local header has its own name and extra lengths, which may differ from the
        // directory's. With offset 100, a 5-byte name, no extra field and 50 compressed bytes,
        // data starts at 135 and the span is 100 to 185.
        unsigned long long start = offset + 30 + Read16(&local[26]) + Read16(&local[28]);
        spans.push_back({offset, start + compsize, (size_t)i});
        pos = extraend + commentlength;
    }
    return true;
}

// The entry name as the copy step shows it: code page 1252, never a look-alike.
STRING EntryName(const char* utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    std::wstring wide((size_t)(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], n);
    // Without the flag Windows would substitute similar letters; with it, a character that code
    // page 1252 lacks becomes "?".
    int m = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, NULL, 0, "?", NULL);
    std::string text((size_t)(m > 0 ? m : 1), '\0');
    if (m > 0) WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &text[0], m, "?", NULL);
    return STRING(text.c_str(), 1252);
}

}  // namespace

ZIPSURVEY SurveyArchive(const STRING& archive)
{
    ZIPSURVEY survey;
    WSTRING widepath(archive);
    std::wstring path(widepath.Text() ? widepath.Text() : L"", (size_t)widepath.Length());
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        survey.Result = ZIPSURVEY_MISSING;
        Logit("SurveyArchive %s is missing\n", archive.Printable());
        return survey;
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_t* zip = NULL;
    zip_source_t* source = zip_source_win32w_create(path.c_str(), 0, -1, &error);
    if (source) {
        zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        // After a successful open the archive owns the source, so it is freed here only on
        // failure.
        if (!zip) zip_source_free(source);
    }
    READER file(path);
    if (!zip || file.Size == 0) {
        Logit("SurveyArchive %s cannot be read: %s\n", archive.Printable(), zip ? "empty file" : zip_error_strerror(&error));
        zip_error_fini(&error);
        if (zip) zip_discard(zip);
        survey.Result = ZIPSURVEY_UNREADABLE;
        return survey;
    }
    zip_error_fini(&error);

    std::vector<STRING> names;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count && survey.Result == ZIPSURVEY_OK; i++) {
        zip_stat_t st;
        if (zip_stat_index(zip, (zip_uint64_t)i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            survey.Result = ZIPSURVEY_UNREADABLE;
            break;
        }
        STRING name = EntryName(st.name);
        // Stored in index order, so that a span's Entry can look up its name later.
        names.push_back(name);
        const bool directory = name.Length() > 0 && name[name.Length() - 1] == '/';
        if (!directory && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            survey.Result = ZIPSURVEY_UNSUPPORTED;
            survey.Entry = name;
        } else if (!directory && (st.valid & ZIP_STAT_COMP_METHOD) &&
                   !zip_compression_method_supported(st.comp_method, 0)) {
            survey.Result = ZIPSURVEY_UNSUPPORTED;
            survey.Entry = name;
        }
        // An unsupported entry is still counted before the loop ends: if the second of three is
        // encrypted, Count is 2 and Total covers two entries.
        survey.Total += (st.valid & ZIP_STAT_SIZE) ? (long long)st.size : 0;
        survey.Count++;
    }
    zip_discard(zip);

    std::vector<SPAN> spans;
    // When ListSpans fails, the result stays ZIPSURVEY_OK and overlaps go unchecked.
    if (survey.Result == ZIPSURVEY_OK && ListSpans(file, spans)) {
        // Archivers write entries in the order of the directory, so this sort has little to do.
        for (size_t i = 1; i < spans.size(); i++)
            for (size_t j = i; j > 0 && spans[j].Start < spans[j - 1].Start; j--) std::swap(spans[j], spans[j - 1]);
        // Once sorted by Start, comparing neighbours is enough: if any two spans overlap, some
        // adjacent pair does too. Spans 100 to 185 and 185 to 300 only touch and pass.
        for (size_t i = 1; i < spans.size(); i++) {
            if (spans[i].Start < spans[i - 1].End) {
                survey.Result = ZIPSURVEY_OVERLAPPING;
                // The directory's own entry count may differ from libzip's, so the index is
                // checked first.
                survey.Entry = spans[i].Entry < names.size() ? names[spans[i].Entry] : STRING("");
                break;
            }
        }
    }
    Logit("SurveyArchive %s: result=%d, entries=%d, total=%lld, entry=%s\n", archive.Printable(), (int)survey.Result,
          survey.Count, survey.Total, survey.Entry.Printable());
    return survey;
}
