#include "setup/journal.h"

#include <windows.h>
#include <sddl.h>
#include <shlwapi.h>

#include <algorithm>

#include "runtime/quendal.h"
#include "services/unzipper.h"
#include "setup/actualcopy.h"
#include "setup/systemclasses.h"

// One line per record, fields separated by tabs, every variable field in hexadecimal:
//   H pid installdir inikey      the run
//   D folder                     created; removed again when empty
//   F file                       created; deleted
//   X file                       the F record of file before it was not the run's: it stays
//   R file aside                 replaced; the old content waits at aside
//   P file                       written beside an old one for the next restart; deleted
//   K hive key                   created; deleted with everything below it
//   W hive key values            existed; its values are put back as they were
//   C                            the run succeeded: only the asides remain to be deleted
// A line reaches the file before the change it describes is made; lines of changes that
// cannot be repaired from what is on disk (replacements, registry) are also flushed. A file
// of a folder the run creates is recorded as new without a look: it is then created only
// where none is, and one that is there after all gets an X record before it is touched.

namespace {

const wchar_t kFolderPrefix[] = L"QuendalUndo-";
const wchar_t kJournalName[] = L"journal.txt";

std::string ToUtf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, NULL, NULL);
    return out;
}

// One line of the log about path; format holds one "%s" for it and may end with "%lu" for
// the system's last error.
void LogPath(const char* format, const std::wstring& path)
{
    std::string text = ToUtf8(path);
    Logit(format, text.c_str(), (unsigned long)GetLastError());
}

std::wstring FromUtf8(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0);
    std::wstring out((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n);
    return out;
}

std::string Hex(const void* data, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; i++) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}
std::string Hex(const std::wstring& text)
{
    std::string utf8 = ToUtf8(text);
    return Hex(utf8.data(), utf8.size());
}

std::string Unhex(const std::string& text)
{
    std::string out;
    auto digit = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
    for (size_t i = 0; i + 1 < text.size(); i += 2) out += (char)(digit(text[i]) * 16 + digit(text[i + 1]));
    return out;
}
std::wstring UnhexText(const std::string& text) { return FromUtf8(Unhex(text)); }

std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

std::wstring Widen(const STRING& text)
{
    WSTRING wide(text);
    return std::wstring(wide.Text() ? wide.Text() : L"", (size_t)wide.Length());
}

std::wstring Lower(std::wstring text)
{
    if (!text.empty()) CharLowerBuffW(&text[0], (DWORD)text.size());
    return text;
}

std::wstring TrimSeparators(std::wstring path)
{
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// path lies in folder or is folder itself; both full paths.
bool IsWithin(const std::wstring& path, const std::wstring& folder)
{
    std::wstring p = Lower(TrimSeparators(path)), f = Lower(TrimSeparators(folder));
    if (f.empty() || p.size() < f.size() || p.compare(0, f.size(), f) != 0) return false;
    return p.size() == f.size() || p[f.size()] == L'\\' || f.back() == L'\\';
}

const char* HiveName(HKEY hive)
{
    return hive == HKEY_CLASSES_ROOT ? "HKCR" : hive == HKEY_LOCAL_MACHINE ? "HKLM" : hive == HKEY_CURRENT_USER ? "HKCU" : NULL;
}
HKEY HiveOf(const std::string& name)
{
    return name == "HKCR" ? HKEY_CLASSES_ROOT : name == "HKLM" ? HKEY_LOCAL_MACHINE : name == "HKCU" ? HKEY_CURRENT_USER : NULL;
}

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    return n > 0 && n <= MAX_PATH ? TrimSeparators(std::wstring(temp, n)) : std::wstring();
}

std::wstring JournalFolder(const STRING& inikey)
{
    std::wstring key = Widen(inikey);
    if (key.empty() || key.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos || key == L"." || key == L"..")
        return std::wstring();
    std::wstring temp = TempFolder();
    return temp.empty() ? temp : temp + L"\\" + kFolderPrefix + key;
}

// All values of an open key as "name:type:data" in hexadecimal, joined by ",".
std::string SaveValues(HKEY key)
{
    DWORD count = 0, namemax = 0, datamax = 0;
    if (RegQueryInfoKeyW(key, NULL, NULL, NULL, NULL, NULL, NULL, &count, &namemax, &datamax, NULL, NULL) != ERROR_SUCCESS)
        return std::string();
    std::wstring name(namemax + 2, L'\0');
    std::vector<BYTE> data(datamax + 2);
    std::string out;
    for (DWORD i = 0; i < count; i++) {
        DWORD namelength = (DWORD)name.size(), datalength = (DWORD)data.size(), type = 0;
        if (RegEnumValueW(key, i, &name[0], &namelength, NULL, &type, data.data(), &datalength) != ERROR_SUCCESS) continue;
        if (!out.empty()) out += ",";
        out += Hex(std::wstring(name.c_str(), namelength)) + ":" + std::to_string(type) + ":" + Hex(data.data(), datalength);
    }
    return out.empty() ? std::string("-") : out;
}

void RestoreValues(HKEY hive, const std::wstring& path, const std::string& saved)
{
    HKEY key;
    if (RegCreateKeyExW(hive, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS) {
        LogPath("JOURNAL cannot open %s to put its values back\n", path);
        return;
    }
    for (;;) {
        wchar_t name[16384];
        DWORD length = 16384;
        if (RegEnumValueW(key, 0, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
        if (RegDeleteValueW(key, name) != ERROR_SUCCESS) break;
    }
    if (saved != "-") {
        for (const std::string& item : Split(saved, ',')) {
            std::vector<std::string> parts = Split(item, ':');
            if (parts.size() != 3) continue;
            std::wstring name = UnhexText(parts[0]);
            std::string data = Unhex(parts[2]);
            RegSetValueExW(key, name.c_str(), 0, (DWORD)atol(parts[1].c_str()), (const BYTE*)data.data(), (DWORD)data.size());
        }
    }
    RegCloseKey(key);
}

void DeleteWritable(const std::wstring& file)
{
    DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(file.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!DeleteFileW(file.c_str()))
        LogPath("JOURNAL cannot delete %s, error=%lu\n", file);
}

// TRUE when both names lead to one file, as a hard link and its original do.
bool SameFile(const std::wstring& a, const std::wstring& b)
{
    BY_HANDLE_FILE_INFORMATION ia, ib;
    HANDLE ha = CreateFileW(a.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE hb = CreateFileW(b.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    bool same = ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE && GetFileInformationByHandle(ha, &ia) &&
                GetFileInformationByHandle(hb, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
                ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    if (ha != INVALID_HANDLE_VALUE) CloseHandle(ha);
    if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
    return same;
}

// An aside that another program holds open with its original goes at the next restart.
void DeleteAside(const std::wstring& aside)
{
    DeleteWritable(aside);
    if (GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES &&
        MoveFileExW(aside.c_str(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT))
        LogPath("JOURNAL deletes %s at the next restart\n", aside);
}

// A registry record of the journal may only name what an installation of inikey writes:
// its own uninstall record and file types that are not the system's.
bool IsOwnKey(HKEY hive, const std::wstring& path, const std::wstring& inikey)
{
    if (hive == HKEY_CLASSES_ROOT) {
        std::wstring root = path.substr(0, path.find(L'\\'));
        std::string narrow = ToUtf8(root);
        return path.find(L"..") == std::wstring::npos && !SETUP::IsSystemOwnedClass(narrow.c_str());
    }
    return hive == HKEY_LOCAL_MACHINE && Lower(path) == Lower(Widen(STRING(ACTUALCOPY_UNINSTALLPATH)) + inikey);
}

// Plays lines back in reverse. With check, every record must stay within what the run
// could have changed; a record outside is logged and left.
void PlayBack(const std::vector<std::string>& lines, bool check)
{
    DWORD pid = 0;
    std::wstring installdir, inikey;
    for (const std::string& line : lines) {
        std::vector<std::string> f = Split(line, '\t');
        if (f[0] == "H" && f.size() >= 4) {
            pid = (DWORD)strtoul(f[1].c_str(), NULL, 16);
            installdir = UnhexText(f[2]);
            inikey = UnhexText(f[3]);
        }
    }
    // Files whose next F record, going back, was taken back by an X record.
    std::vector<std::wstring> notnew;
    for (size_t i = lines.size(); i-- > 0;) {
        std::vector<std::string> f = Split(lines[i], '\t');
        const std::string& kind = f[0];
        if (kind == "H" || kind == "C") continue;
        if (kind == "X" && f.size() >= 2) {
            notnew.push_back(Lower(UnhexText(f[1])));
            continue;
        }
        if (kind == "F" && f.size() >= 2 && !notnew.empty()) {
            auto taken = std::find(notnew.begin(), notnew.end(), Lower(UnhexText(f[1])));
            if (taken != notnew.end()) {
                notnew.erase(taken);
                continue;
            }
        }
        if ((kind == "K" || kind == "W") && f.size() >= 3) {
            HKEY hive = HiveOf(f[1]);
            std::wstring path = UnhexText(f[2]);
            if (!hive || (check && !IsOwnKey(hive, path, inikey))) {
                LogPath("JOURNAL leaves the key %s: not the installation's own\n", path);
                continue;
            }
            if (kind == "K") {
                SHDeleteKeyW(hive, path.c_str());
                LogPath("JOURNAL deletes the key %s\n", path);
            } else if (f.size() >= 4) {
                RestoreValues(hive, path, f[3]);
                LogPath("JOURNAL puts back the values of %s\n", path);
            }
            continue;
        }
        if (f.size() < 2) continue;
        std::wstring path = UnhexText(f[1]);
        bool inside = kind == "D" ? IsWithin(path, installdir) || IsWithin(installdir, path) : IsWithin(path, installdir);
        if (check && !inside) {
            LogPath("JOURNAL leaves %s: outside the product's folder\n", path);
            continue;
        }
        if (kind == "D") {
            if (RemoveDirectoryW(path.c_str())) LogPath("JOURNAL removes the folder %s\n", path);
        } else if (kind == "F" || kind == "P") {
            DeleteWritable(UNZIPPER::SideName(path, pid));
            DeleteWritable(path);
            LogPath("JOURNAL deletes %s\n", path);
        } else if (kind == "R" && f.size() >= 3) {
            std::wstring aside = UnhexText(f[2]);
            DeleteWritable(UNZIPPER::SideName(path, pid));
            if (GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
            if (check && !IsWithin(aside, installdir)) continue;
            if (SameFile(aside, path)) {
                // Never replaced: the old file is still in its place.
                DeleteAside(aside);
                continue;
            }
            DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
            BOOL ok = MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
            LogPath(ok ? "JOURNAL puts back %s\n" : "JOURNAL cannot put back %s, error=%lu\n", path);
        }
    }
}

void DeleteAsides(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::vector<std::string> f = Split(line, '\t');
        if (f[0] != "R" || f.size() < 3) continue;
        DeleteAside(UnhexText(f[2]));
    }
}

}  // namespace

JOURNAL::JOURNAL() : File(INVALID_HANDLE_VALUE) {}

JOURNAL::~JOURNAL()
{
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
}

BOOL JOURNAL::Begin(const STRING& inikey, const STRING& installdir)
{
    Folder = JournalFolder(inikey);
    if (Folder.empty()) {
        Logit("JOURNAL no folder for the product key %s\n", inikey.Printable());
        return FALSE;
    }
    // Only the user, the Administrators and SYSTEM may change what a later run plays back.
    PSECURITY_DESCRIPTOR descriptor = NULL;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)",
                                                         SDDL_REVISION_1, &descriptor, NULL);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    BOOL made = CreateDirectoryW(Folder.c_str(), descriptor ? &attributes : NULL);
    if (descriptor) LocalFree(descriptor);
    DWORD existing = GetFileAttributesW(Folder.c_str());
    if (!made && (existing == INVALID_FILE_ATTRIBUTES || !(existing & FILE_ATTRIBUTE_DIRECTORY) ||
                  (existing & FILE_ATTRIBUTE_REPARSE_POINT))) {
        LogPath("JOURNAL cannot make %s, error=%lu\n", Folder);
        return FALSE;
    }
    Path = Folder + L"\\" + kJournalName;
    File = CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, NULL);
    if (File == INVALID_HANDLE_VALUE) {
        LogPath("JOURNAL cannot write %s, error=%lu\n", Path);
        return FALSE;
    }
    char pid[16];
    wsprintfA(pid, "%lx", (unsigned long)GetCurrentProcessId());
    LogPath("JOURNAL begins %s\n", Path);
    return Append(std::string("H\t") + pid + "\t" + Hex(Widen(installdir)) + "\t" + Hex(Widen(inikey)), TRUE);
}

BOOL JOURNAL::Append(const std::string& line, BOOL flush)
{
    if (File == INVALID_HANDLE_VALUE) return FALSE;
    std::string text = line + "\r\n";
    DWORD written = 0;
    if (!WriteFile(File, text.data(), (DWORD)text.size(), &written, NULL) || written != text.size()) {
        LogPath("JOURNAL cannot append to %s, error=%lu\n", Path);
        return FALSE;
    }
    if (flush) FlushFileBuffers(File);
    Lines.push_back(line);
    return TRUE;
}

// Records are never merged: a name recorded twice is played back twice, in reverse, which
// ends at its first state all the same.
BOOL JOURNAL::BeforeFolders(const std::wstring& dir)
{
    std::wstring path = TrimSeparators(dir);
    if (!path.empty() && path == KnownFolder) return TRUE;
    if (!RecordFolders(path)) return FALSE;
    KnownFolder = path;
    return TRUE;
}

BOOL JOURNAL::RecordFolders(const std::wstring& path)
{
    if (path.size() <= 3 || GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return TRUE;
    size_t cut = path.find_last_of(L"\\/");
    // Outer folders first, so that the playback removes the inner ones before them.
    if (cut != std::wstring::npos && cut >= 2 && !RecordFolders(path.substr(0, cut))) return FALSE;
    if (!Append("D\t" + Hex(path), FALSE)) return FALSE;
    NewFolders.insert(Lower(path));
    return TRUE;
}

BOOL JOURNAL::BeforeFile(const std::wstring& file, BOOL* assumednew)
{
    if (assumednew) {
        *assumednew = FALSE;
        size_t cut = file.find_last_of(L"\\/");
        if (cut != std::wstring::npos && NewFolders.count(Lower(file.substr(0, cut)))) {
            if (!Append("F\t" + Hex(file), FALSE)) return FALSE;
            *assumednew = TRUE;
            return TRUE;
        }
    }
    DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Append("F\t" + Hex(file), FALSE);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TRUE;
    wchar_t suffix[24];
    wsprintfW(suffix, L".~%lx.old", (unsigned long)GetCurrentProcessId());
    std::wstring aside = file + suffix;
    // Replaced a second time in this run: the aside keeps the first, original content.
    if (GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES) return TRUE;
    if (!Append("R\t" + Hex(file) + "\t" + Hex(aside), TRUE)) return FALSE;
    // A hard link keeps the old content without copying it, since the new file never
    // overwrites the old one in place but takes its name.
    if (CreateHardLinkW(aside.c_str(), file.c_str(), NULL) || CopyFileW(file.c_str(), aside.c_str(), FALSE))
        return TRUE;
    LogPath("JOURNAL cannot keep %s, error=%lu\n", file);
    return FALSE;
}

BOOL JOURNAL::BeforeKey(HKEY hive, const STRING& path)
{
    const char* hivename = HiveName(hive);
    std::wstring wide = Widen(path);
    if (!hivename || wide.empty()) return FALSE;
    for (size_t end = 0;; end++) {
        end = wide.find(L'\\', end);
        std::wstring prefix = wide.substr(0, end);
        HKEY key;
        // Everything below a key the run creates is the run's own.
        if (RegOpenKeyExW(hive, prefix.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return Append(std::string("K\t") + hivename + "\t" + Hex(prefix), TRUE);
        if (end == std::wstring::npos) {
            BOOL ok = Append(std::string("W\t") + hivename + "\t" + Hex(prefix) + "\t" + SaveValues(key), TRUE);
            RegCloseKey(key);
            return ok;
        }
        RegCloseKey(key);
    }
}

BOOL JOURNAL::NotNew(const std::wstring& file)
{
    return Append("X\t" + Hex(file), FALSE) && BeforeFile(file);
}

BOOL JOURNAL::BesidePending(const std::wstring& file) { return Append("P\t" + Hex(file), TRUE); }

void JOURNAL::Rollback()
{
    Logit("JOURNAL plays back %d records\n", (int)Lines.size());
    PlayBack(Lines, false);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    File = INVALID_HANDLE_VALUE;
    if (!Path.empty()) DeleteFileW(Path.c_str());
    if (!Folder.empty()) RemoveDirectoryW(Folder.c_str());
    Lines.clear();
    KnownFolder.clear();
    NewFolders.clear();
}

void JOURNAL::Commit()
{
    Append("C", TRUE);
    DeleteAsides(Lines);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    File = INVALID_HANDLE_VALUE;
    if (!Path.empty()) DeleteFileW(Path.c_str());
    if (!Folder.empty()) RemoveDirectoryW(Folder.c_str());
    Logit("JOURNAL committed\n");
    Lines.clear();
    KnownFolder.clear();
    NewFolders.clear();
}

namespace SETUP {

BOOL CompleteInterruptedRun(const STRING& inikey)
{
    std::wstring folder = JournalFolder(inikey);
    if (folder.empty()) return FALSE;
    std::wstring path = folder + L"\\" + kJournalName;
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FALSE;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        RemoveDirectoryW(folder.c_str());
        return FALSE;
    }
    std::string text;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, NULL) && n > 0) text.append(buffer, n);
    CloseHandle(file);

    std::vector<std::string> lines;
    bool committed = false;
    for (std::string line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line == "C") committed = true;
        lines.push_back(line);
    }
    // A line cut off by the kill is the change that was never made.
    if (!text.empty() && text.back() != '\n' && !lines.empty()) lines.pop_back();
    if (committed) {
        Logit("SETUP::CompleteInterruptedRun %s: the last installation succeeded; its cleanup is finished\n",
              inikey.Printable());
        DeleteAsides(lines);
    } else {
        Logit("SETUP::CompleteInterruptedRun %s: the last installation was interrupted; its %d changes are undone\n",
              inikey.Printable(), (int)lines.size());
        PlayBack(lines, true);
    }
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    return TRUE;
}

}  // namespace SETUP
