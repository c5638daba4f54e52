// The installation report: written by the copy step, read by the removal and by "-verify".
#include "setup/installreport.h"

#include <zlib.h>

#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/unicode.h"
#include "runtime/quendal.h"
#include "setup/uninstall.h"

// RtlGenRandom of advapi32; its header's own STRING type clashes with ours.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

// Read compares this text byte for byte and wants a line end straight after it. After a change
// here, Read returns FALSE for every report written with the old text.
const char kHeader[] = "Quendal installation report 1";
const char kIdPrefix[] = "id=";

// Names are kept in UTF-8 in the report, so that every letter of a file name survives.
STRING Slashed(const STRING& name)
{
    // Add and Find both pass names through here, so "bin/a.dll" and "bin\a.dll" become the same
    // bytes before Indexed compares them.
    STRING result = UNICODE::InCodePage(name, UNICODE_CPUTF8);
    result.Replace("/", "\\", 1);
    return result;
}

HANDLE OpenFile(const STRING& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    return CreateFileW(FILENAME::WidePath(path).Text(), access, share, NULL, disposition, flags, NULL);
}

BOOL WriteAll(HANDLE file, const STRING& text)
{
    DWORD written = 0;
    // A short write counts as a failure too, so that Write does not rename a truncated temporary
    // file over a good report.
    return WriteFile(file, text.Printable(), (DWORD)text.Length(), &written, NULL) &&
           written == (DWORD)text.Length();
}

// The whole file as text; null when it cannot be read or is implausibly large.
STRING ReadSmallFile(const STRING& path)
{
    HANDLE file = OpenFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return STRING();
    LARGE_INTEGER size;
    STRING result;
    // The limit is 67,108,864 bytes, and a file of exactly that size is already refused. It also
    // keeps the casts to DWORD below free of loss.
    if (GetFileSizeEx(file, &size) && size.QuadPart < 64 * 1024 * 1024) {
        BINARY buffer;
        DWORD n = 0;
        // The extra byte makes an empty file ask for one byte instead of none. A read that returns
        // fewer bytes than the size leaves result null, which Read takes for a missing report.
        if (buffer.Make((STRING_SIZE_T)size.QuadPart + 1, NULL) &&
            ReadFile(file, buffer.Buffer, (DWORD)size.QuadPart, &n, NULL) && n == (DWORD)size.QuadPart)
            result = STRING((const char*)buffer.Buffer, (STRING_SIZE_T)n, STRING_DEFAULT_CODEPAGE);
    }
    CloseHandle(file);
    return result;
}

// The console or file this program's output goes to; a program without a console window
// borrows the one of the command prompt that started it.
HANDLE OutputHandle()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // A handle that is already there, such as a redirected file or pipe, wins over the console, so
    // "-verify" can write its listing into a file.
    if (out && out != INVALID_HANDLE_VALUE) return out;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
    return CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                       NULL);
}

}  // namespace

BOOL INSTALLREPORT::Add(const STRING& dir, const STRING& name)
{
    INSTALLEDFILE entry;
    entry.Name = Slashed(name);
    if (!SETUP::MeasureFile(dir || "\\" || entry.Name, &entry.Size, &entry.Time, &entry.Crc)) {
        Logit("INSTALLREPORT cannot measure %s\n", entry.Name.Printable());
        return FALSE;
    }
    Put(entry);
    return TRUE;
}

// Only the name is changed here. The values are stored as given, so crc must be the CRC-32 that
// MeasureFile would compute for the same content, or Check will report the file as changed.
void INSTALLREPORT::Add(const STRING& name, long long size, unsigned long long time, DWORD crc)
{
    INSTALLEDFILE entry;
    entry.Name = Slashed(name);
    entry.Size = size;
    entry.Time = time;
    entry.Crc = crc;
    Put(entry);
}

void INSTALLREPORT::Put(const INSTALLEDFILE& entry)
{
    const INSTALLEDFILE* known = Indexed(entry.Name);
    if (known) {
        // Overwriting the entry in its place keeps its position, and the names differ at most in
        // the case of A to Z, so Index stays right without an update.
        Files[(size_t)(known - Files.data())] = entry;
        return;
    }
    Files.push_back(entry);
}

// Names compare as _stricmp does: letters A to Z without regard to case, other bytes as they are.
static std::string IndexKey(const STRING& slashed)
{
    std::string key(slashed.Printable());
    // Bytes of a multi-byte UTF-8 letter lie above 'Z' and pass unchanged: "SETUP.EXE" becomes
    // "setup.exe", while names with a capital and a small umlaut stay different.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    return key;
}

// Catches up with entries appended to Files since the last call, then looks the name up. The
// pointer leads into the vector, so it is valid only until Files next grows or is cleared.
const INSTALLEDFILE* INSTALLREPORT::Indexed(const STRING& slashed) const
{
    // Fewer entries than were indexed means that Files was cut or cleared, so Index starts again.
    // Other outside edits are not noticed: names at positions already indexed must stay as they
    // are.
    if (IndexedCount > Files.size()) {
        Index.clear();
        IndexedCount = 0;
    }
    // An earlier entry of the same name keeps its place, as a search from the front found it.
    for (; IndexedCount < Files.size(); ++IndexedCount)
        Index.emplace(IndexKey(Files[IndexedCount].Name), IndexedCount);
    auto found = Index.find(IndexKey(slashed));
    return found == Index.end() ? NULL : &Files[found->second];
}

BOOL INSTALLREPORT::Write(const STRING& dir) const
{
    STRING text(kHeader);
    text.Append("\r\n");
    text.Append(kIdPrefix);
    text.Append(Id);
    text.Append("\r\n");
    // Size 1024 with CRC 0x1a2b gives "00001a2b", a tab, "1024", a tab, 16 digits of time, a tab
    // and the name. The name comes last, so Read can take the rest of the line, spaces included.
    for (const INSTALLEDFILE& file : Files)
        text.AppendFormat("%08lx\t%lld\t%016llx\t%s\r\n", (unsigned long)file.Crc, file.Size, file.Time,
                          file.Name.Printable());

    STRING path = dir || "\\" || INSTALLREPORT_NAME;
    STRING temporary = path || ".new";
    // The temporary file lies in the same folder because MoveFileExW, without the flag that allows
    // copying, cannot move a file to another volume. CREATE_ALWAYS replaces a leftover from an
    // earlier run.
    HANDLE file = OpenFile(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH);
    if (file == INVALID_HANDLE_VALUE) {
        Logit("INSTALLREPORT cannot write %s: %s\n", temporary.Printable(), OSYS::GetLastErrorString().Printable());
        return FALSE;
    }
    // The content is flushed before the rename, so the final name does not come to stand for data
    // still waiting in the cache. The handle shares nothing and must be closed before the file can
    // be moved.
    BOOL ok = WriteAll(file, text) && FlushFileBuffers(file);
    CloseHandle(file);
    ok = ok && MoveFileExW(FILENAME::WidePath(temporary).Text(), FILENAME::WidePath(path).Text(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        Logit("INSTALLREPORT cannot write %s: %s\n", path.Printable(), OSYS::GetLastErrorString().Printable());
        DeleteFileW(FILENAME::WidePath(temporary).Text());
    }
    return ok;
}

BOOL INSTALLREPORT::Read(const STRING& dir)
{
    Id = STRING();
    Files.clear();
    // Index has to go together with Files. If the new report listed as many files as the old one,
    // the size test in Indexed would not notice the exchange.
    Index.clear();
    IndexedCount = 0;
    STRING text = ReadSmallFile(dir || "\\" || INSTALLREPORT_NAME);
    if (text.IsNull()) return FALSE;
    text.Replace("\r", "", 1);
    const char* p = text.Text();
    const size_t header = sizeof kHeader - 1, prefix = sizeof kIdPrefix - 1;
    // The tests run from left to right: p[header] is read only after the whole header matched, so
    // it is at worst the terminating zero, and the id prefix is compared only after a line end.
    if (strncmp(p, kHeader, header) != 0 || p[header] != '\n' || strncmp(p + header + 1, kIdPrefix, prefix) != 0)
        return FALSE;
    p += header + 1 + prefix;
    const char* end = strchr(p, '\n');
    // An id line that is empty or has no line end is refused, so a report that was read
    // successfully has an id with at least one character.
    if (!end || end == p) return FALSE;
    STRING id(p, (STRING_SIZE_T)(end - p), STRING_DEFAULT_CODEPAGE);
    // One line per file: CRC, size, time, then the name up to the end of the line.
    for (p = end + 1; *p; p = end + 1) {
        end = strchr(p, '\n');
        if (!end) end = p + strlen(p);
        if (end == p) {
            if (!*end) break;
            continue;
        }
        INSTALLEDFILE entry;
        char* next = NULL;
        entry.Crc = (DWORD)strtoul(p, &next, 16);
        if (*next != '\t') return FALSE;
        entry.Size = _strtoi64(next + 1, &next, 10);
        if (*next != '\t') return FALSE;
        entry.Time = _strtoui64(next + 1, &next, 16);
        // The number functions skip leading white space, line ends included, so an empty field
        // could take its number from the next line. next then lies beyond end and the line is
        // refused here, as is one without a name.
        if (*next != '\t' || next + 1 >= end) return FALSE;
        entry.Name = STRING(next + 1, (STRING_SIZE_T)(end - next - 1), UNICODE_CPUTF8);
        entry.Name.Replace("/", "\\", 1);
        Files.push_back(entry);
        // The last line may lack its line end. end then stands on the terminating zero, and the
        // loop's step to end + 1 would leave the text.
        if (!*end) break;
    }
    // Id is set last, so it stays null when a line is damaged. Files may then still hold the
    // entries before that line, so callers must go by the return value.
    Id = id;
    return TRUE;
}

const INSTALLEDFILE* INSTALLREPORT::Find(const STRING& name) const
{
    return Indexed(Slashed(name));
}

INSTALLEDSTATE INSTALLREPORT::Check(const STRING& dir, const INSTALLEDFILE& entry)
{
    long long size = 0;
    unsigned long long time = 0;
    DWORD crc = 0;
    STRING path = dir || "\\" || entry.Name;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(FILENAME::WidePath(path).Text(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return INSTALLED_MISSING;
    // Another size is a change without reading a byte; the same size still needs the content.
    if (((long long)data.nFileSizeHigh << 32 | data.nFileSizeLow) != entry.Size) return INSTALLED_CHANGED;
    // A file that exists but cannot be read counts as changed, since its content cannot be
    // confirmed.
    if (!SETUP::MeasureFile(path, &size, &time, &crc)) return INSTALLED_CHANGED;
    // The content decides; a file touched but not changed is still the installation's.
    return size == entry.Size && crc == entry.Crc ? INSTALLED_INTACT : INSTALLED_CHANGED;
}

INSTALLEDSTATE INSTALLREPORT::CheckListed(const STRING& path, const INSTALLEDFILE& entry, long long size,
                                          unsigned long long time)
{
    if (size != entry.Size) return INSTALLED_CHANGED;
    // The same size and the same last write time, to the 100 ns, are taken as the installed
    // file without reading it. Every write sets that time anew, and the installation's files
    // carry the archive's times (or the moment they were written); to change a file and keep
    // both, a user would have to write the same number of bytes and then set the old time
    // back on purpose. Guarding against that would cost a removal a read of every byte of
    // the product, so only files whose time moved (copied over, restored, touched) are read,
    // and kept when their content differs. "-verify" still reads every file.
    if (time == entry.Time) return INSTALLED_INTACT;
    long long measured = 0;
    unsigned long long measuredtime = 0;
    DWORD crc = 0;
    if (!SETUP::MeasureFile(path, &measured, &measuredtime, &crc)) return INSTALLED_CHANGED;
    return measured == entry.Size && crc == entry.Crc ? INSTALLED_INTACT : INSTALLED_CHANGED;
}

namespace SETUP {

STRING NewInstallationId()
{
    // The system's generator itself: a cryptographic provider would load its module first,
    // which costs an installation tens of milliseconds for sixteen bytes.
    BYTE bytes[16];
    if (!SystemFunction036(bytes, sizeof bytes)) return STRING();
    return STRING((const char*)bytes, (STRING_SIZE_T)sizeof bytes, STRING_DEFAULT_CODEPAGE).ToHex();
}

// The three results are written only after the whole file was read; on FALSE the caller's
// variables keep their old values.
BOOL MeasureFile(const STRING& path, long long* size, unsigned long long* time, DWORD* crc)
{
    HANDLE file = OpenFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(file, &info);
    uLong sum = crc32(0L, Z_NULL, 0);
    long long total = 0;
    static const DWORD kChunk = 64 * 1024;
    BINARY buffer;
    ok = ok && buffer.Make((STRING_SIZE_T)kChunk, NULL);
    // A file of 70,000 bytes takes three reads: 65,536, then 4,464, then 0, which ends the loop.
    // An empty file ends at the first read with size 0 and CRC 0.
    for (;;) {
        DWORD n = 0;
        // An earlier failure also leaves through here, so ReadFile is not called without a buffer.
        if (!ok || !ReadFile(file, buffer.Buffer, kChunk, &n, NULL)) {
            ok = FALSE;
            break;
        }
        if (n == 0) break;
        sum = crc32(sum, (const Bytef*)buffer.Buffer, n);
        total += n;
    }
    CloseHandle(file);
    if (!ok) return FALSE;
    *size = total;
    *time = ((unsigned long long)info.ftLastWriteTime.dwHighDateTime << 32) | info.ftLastWriteTime.dwLowDateTime;
    *crc = (DWORD)sum;
    return TRUE;
}

int VerifyInstallation(const STRING& inikey, STRING* listing)
{
    int damaged = 0;
    STRING lines("");
    REGISTRY record(HKEY_LOCAL_MACHINE, UNINSTALL_RECORDKEY, inikey.Printable(), REGISTRY_OPENREAD);
    STRING dir = record.hKey ? RecordText(record, "UninstallPath") : STRING();
    STRING id = record.hKey ? RecordText(record, INSTALLREPORT_IDVALUE) : STRING();
    record.Close();
    INSTALLREPORT report;
    if (inikey.IsEmpty() || dir.IsEmpty()) {
        lines = "no installation\t" || inikey || "\r\n";
        damaged = 1;
    } else if (!report.Read(dir) || !(report.Id == id)) {
        // A report whose id differs from the record's describes some other installation, so its
        // files are not compared and it is treated like a missing report.
        lines = "no installation report\t" || dir || "\\" INSTALLREPORT_NAME "\r\n";
        damaged = 1;
    } else {
        for (const INSTALLEDFILE& file : report.Files) {
            INSTALLEDSTATE state = INSTALLREPORT::Check(dir, file);
            if (state == INSTALLED_INTACT) continue;
            damaged++;
            lines.Append(state == INSTALLED_MISSING ? "missing\t" : "changed\t");
            lines.Append(dir || "\\" || file.Name);
            lines.Append("\r\n");
        }
    }
    Logit("SETUP::VerifyInstallation %s: %d missing or changed\n%s", inikey.Printable(), damaged,
          lines.Printable());
    if (listing) *listing = lines;
    // The count is reduced to the promised 0 or 1: three damaged files still give 1.
    return damaged ? 1 : 0;
}

int VerifyCommand(const STRING& inikey)
{
    STRING lines;
    int rc = VerifyInstallation(inikey, &lines);
    HANDLE out = OutputHandle();
    // The listing is extra: without an output, or when writing fails, the return code still tells
    // the result.
    if (out != INVALID_HANDLE_VALUE) WriteAll(out, lines);
    return rc;
}

}  // namespace SETUP
