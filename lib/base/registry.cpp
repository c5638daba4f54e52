/*
 * Holds one open registry key per REGISTRY object and reads, writes or deletes values and subkeys
 * through it until the destructor closes it. Both constructors go through Open; a failure there is
 * not thrown but leaves hKey NULL, which a caller can test as SetAutostart does. With hKey NULL
 * the read, write and delete methods return FALSE without touching the registry. Text has two
 * routes: the ANSI calls, and the wide calls that let WriteText and ReadText carry characters
 * outside the system code page. GetSystemPath opens and closes a key handle of its own instead.
 */
#include <stdlib.h>
// REGISTRY and the OSYS functions that read or write fixed registry places (shell folders,
// autostart).
#include <shlwapi.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/unicode.h"
#include "runtime/quendal.h"

namespace {

// basekey, a "\" unless basekey ends in one, app without leading backslashes; trailing
// backslashes removed. A NULL app gives basekey alone.
STRING JoinKeyPath(const char* basekey, const char* app)
{
    // Worked example: "Software\" and "\App\" give "Software\App". The separator is added only
    // after a non-empty base, so an empty basekey with "\App" gives "App", relative to the hive.
    STRING path(basekey ? basekey : "");
    if (app) {
        while (*app == '\\')
            ++app;
        if (path.Length() > 0 && path[path.Length() - 1] != '\\')
            path.Append("\\");
        path.Append(app);
    }
    while (path.Length() > 0 && path[path.Length() - 1] == '\\')
        path.Truncate(path.Length() - 1);
    return path;
}

// The same path is used below both hives: HKEY_CURRENT_USER for the user's own folders,
// HKEY_LOCAL_MACHINE for the "Common" ones.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

}  // namespace

// user 0 selects HKEY_LOCAL_MACHINE and 1 HKEY_CURRENT_USER; any other number is taken as an HKEY
// itself. The key is created when missing and full access is requested, so under
// HKEY_LOCAL_MACHINE this normally needs administrator rights even if the caller only reads.
REGISTRY::REGISTRY(const char* app, const char* basekey, INT_PTR user)
    : hKey(NULL), hHive(NULL)
{
    Assert(app == NULL || app[0] != '<', "app[0]!='<'", __FILE__, __LINE__, NULL);
    HKEY hive = user == 0 ? HKEY_LOCAL_MACHINE : user == 1 ? HKEY_CURRENT_USER : (HKEY)user;
    Open(hive, basekey, app, KEY_ALL_ACCESS, TRUE);
    if (!hKey)
        LogitLevel(2, "REGISTRY::Constructor failed for app=%s, basekey=%s, user=%d\n",
                   app ? app : "<NULL>", basekey ? basekey : "<NULL>", (int)user);
}

// Only REGISTRY_CREATE makes a missing key; the two open modes leave hKey NULL instead. An unknown
// mode asserts and opens nothing.
REGISTRY::REGISTRY(HKEY hive, const char* basekey, const char* name, int mode)
    : hKey(NULL), hHive(NULL)
{
    switch (mode) {
    case REGISTRY_OPENREAD:
        Open(hive, basekey, name, KEY_READ, FALSE);
        break;
    case REGISTRY_OPENWRITE:
        Open(hive, basekey, name, KEY_READ | KEY_WRITE, FALSE);
        break;
    case REGISTRY_CREATE:
        Open(hive, basekey, name, KEY_ALL_ACCESS, TRUE);
        break;
    default:
        ASSERT(FALSE);
        break;
    }
}

REGISTRY::~REGISTRY()
{
    Close();
}

// The members are set only after success, so a non-NULL hKey means that hHive and Path describe
// the open key. hHive is merely remembered: Close releases hKey and not the hive.
void REGISTRY::Open(HKEY hive, const char* basekey, const char* app, REGSAM access, BOOL create)
{
    STRING path = JoinKeyPath(basekey, app);
    HKEY key = NULL;
    LONG rc;
    if (create)
        rc = RegCreateKeyExA(hive, path.Printable(), 0, NULL, 0, access, NULL, &key, NULL);
    else
        rc = RegOpenKeyExA(hive, path.Printable(), 0, access, &key);
    if (rc != ERROR_SUCCESS)
        return;
    hKey = key;
    hHive = hive;
    Path = path;
}

void REGISTRY::Close()
{
    if (hKey)
        RegCloseKey(hKey);
    // Clearing the handle lets the destructor run after an explicit Close without closing it
    // twice, and makes later calls fail cleanly.
    hKey = NULL;
}

BOOL REGISTRY::Write(const char* value, const char* text)
{
    if (text == NULL)
        text = "";
    LONG rc = hKey ? RegSetValueExA(hKey, value, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text))
                   : ERROR_INVALID_HANDLE;
    LogitLevel(2, "REGISTRY::Write String value= %s; data=%s, error=%08lx\n",
               value ? value : "<NULL>", text, (unsigned long)rc);
    return rc == ERROR_SUCCESS;
}

// UTF-8 text is converted to UTF-16 because the ANSI call would read its bytes in the system code
// page; other text goes to Write. A NULL value name must stay NULL, which selects the key's
// default value.
BOOL REGISTRY::WriteText(const char* value, const STRING& text)
{
    if (text.CodePage != UNICODE_CPUTF8) return Write(value, text.Text());
    WSTRING wide(text);
    WSTRING name(value ? value : "", UNICODE_CPSYSTEM);
    LONG rc = hKey ? RegSetValueExW(hKey, value ? name.Text() : NULL, 0, REG_SZ, (const BYTE*)wide.Text(),
                                    (DWORD)wide.Length() * 2)
                   : ERROR_INVALID_HANDLE;
    LogitLevel(2, "REGISTRY::Write String value= %s; data=%s, error=%08lx\n", value ? value : "<NULL>",
               text.Printable(), (unsigned long)rc);
    return rc == ERROR_SUCCESS;
}

// Accepts REG_SZ and REG_EXPAND_SZ, returning the latter with its %variables% unexpanded. out is
// assigned only on success.
BOOL REGISTRY::ReadText(const char* value, STRING& out)
{
    if (!hKey) return FALSE;
    WSTRING name(value ? value : "", UNICODE_CPSYSTEM);
    const wchar_t* wname = value ? name.Text() : NULL;
    DWORD type = REG_NONE, size = 0;
    LONG rc = RegQueryValueExW(hKey, wname, NULL, &type, NULL, &size);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return FALSE;
    // Room for a terminator the value may lack, and for a value that grows meanwhile.
    for (int attempt = 0; attempt < 4; attempt++) {
        // Sizes are in bytes, the buffer in UTF-16 units: a size of 10 gives room 14 and 8 zeroed
        // units, 16 bytes, so a zero unit follows even a completely filled room.
        DWORD room = size + 4;
        wchar_t* buffer = (wchar_t*)calloc(room / 2 + 1, sizeof(wchar_t));
        if (!buffer) return FALSE;
        DWORD got = room;
        rc = RegQueryValueExW(hKey, wname, NULL, &type, (BYTE*)buffer, &got);
        if (rc == ERROR_MORE_DATA) {
            free(buffer);
            // The call has put the size now needed into got; the next attempt allocates from it.
            // After four such misses the read gives up.
            size = got;
            continue;
        }
        if (rc == ERROR_SUCCESS) {
            int units = (int)(got / 2);
            while (units > 0 && buffer[units - 1] == 0) --units;
            out = UNICODE::SystemTextFromWide(buffer, units);
        }
        free(buffer);
        return rc == ERROR_SUCCESS;
    }
    return FALSE;
}

// A negative count is refused, since the cast to DWORD would turn -1 into 4294967295 bytes.
BOOL REGISTRY::Write(const char* value, const void* bytes, int count)
{
    LONG rc = hKey && count >= 0
                  ? RegSetValueExA(hKey, value, 0, REG_BINARY, (const BYTE*)bytes, (DWORD)count)
                  : ERROR_INVALID_HANDLE;
    LogitLevel(2, "REGISTRY::Write binary value= %s, error=%08lx\n", value ? value : "<NULL>",
               (unsigned long)rc);
    return rc == ERROR_SUCCESS;
}

BOOL REGISTRY::WriteDword(const char* value, DWORD number)
{
    LONG rc = hKey ? RegSetValueExA(hKey, value, 0, REG_DWORD, (const BYTE*)&number, sizeof(number))
                   : ERROR_INVALID_HANDLE;
    LogitLevel(2, "REGISTRY::Write DWORD value= %s; data=%ld, error=%08lx\n",
               value ? value : "<NULL>", (long)number, (unsigned long)rc);
    return rc == ERROR_SUCCESS;
}

// Reads a value of any type, starting with 2048 bytes and growing to the size the registry
// reports. out is left alone on failure.
BOOL REGISTRY::Read(const char* value, BINARY& out)
{
    BINARY buffer;
    DWORD size = 2048;
    DWORD type = REG_NONE;
    LONG rc = ERROR_INVALID_HANDLE;
    if (hKey) {
        for (;;) {
            buffer.Free();
            if (!buffer.Make((STRING_SIZE_T)size, NULL)) {
                rc = ERROR_NOT_ENOUGH_MEMORY;
                break;
            }
            memset(buffer.Buffer, 0, size);
            DWORD got = size;
            rc = RegQueryValueExA(hKey, value, NULL, &type, (BYTE*)buffer.Buffer, &got);
            // Retrying only when the reported size is larger makes each round grow the buffer, so
            // the loop cannot repeat with the same size.
            if (rc == ERROR_MORE_DATA && got > size) {
                size = got;
                continue;
            }
            size = got;
            break;
        }
    }
    if (rc != ERROR_SUCCESS) {
        LogitLevel(2, "REGISTRY::Read key=%s, ok=%d, error=%d\n", value ? value : "<NULL>", 0,
                   (int)rc);
        return FALSE;
    }
    // Closing zeros are dropped from REG_SZ data but one byte is kept: "abc" with its zero shrinks
    // from 4 to 3 bytes, a lone zero stays 1. Other types keep their exact bytes.
    if (type == REG_SZ)
        while (size > 1 && buffer.Buffer[size - 1] == 0)
            --size;
    out.Make((STRING_SIZE_T)size, buffer.Buffer);
    LogitLevel(2, "REGISTRY::Read key=%s, ok=%d, error=%d\n", value ? value : "<NULL>", 1,
               (int)rc);
    return TRUE;
}

// size holds the room in bytes on entry and the bytes read on return. Any failure sets it to 0, so
// a buffer that is too small does not report the size needed.
BOOL REGISTRY::Read(const char* value, void* buffer, DWORD* size)
{
    DWORD room = size ? *size : 0;
    DWORD got = room;
    LONG rc = hKey && size ? RegQueryValueExA(hKey, value, NULL, NULL, (BYTE*)buffer, &got)
                           : ERROR_INVALID_HANDLE;
    if (rc == ERROR_SUCCESS) {
        *size = got;
        // A zero is added only where room is left. A 4-byte number read into 4 bytes therefore has
        // nothing written behind it, and text that fills the buffer exactly gets no terminator
        // here.
        if (got < room)
            ((BYTE*)buffer)[got] = 0;
    } else if (size) {
        *size = 0;
    }
    LogitLevel(2, "REGISTRY::Read key=%s, ok=%d, error=%d\n", value ? value : "<NULL>",
               rc == ERROR_SUCCESS, (int)rc);
    return rc == ERROR_SUCCESS;
}

BOOL REGISTRY::DeleteValue(const char* value)
{
    LONG rc = hKey ? RegDeleteValueA(hKey, value) : ERROR_INVALID_HANDLE;
    LogitLevel(2, "REGISTRY::delete value= %s, error=%d\n", value ? value : "<NULL>", (int)rc);
    return rc == ERROR_SUCCESS;
}

BOOL REGISTRY::DeleteKey(const char* key, BOOL recursive)
{
    LONG rc = ERROR_INVALID_HANDLE;
    // An empty name would address the opened key itself, so it is refused. Without recursive, a
    // key that still has subkeys is not deleted.
    if (hKey && key && key[0])
        rc = recursive ? (LONG)SHDeleteKeyA(hKey, key) : RegDeleteKeyA(hKey, key);
    LogitLevel(2, "REGISTRY::delete key= %s, error=%d\n", key ? key : "<NULL>", (int)rc);
    return rc == ERROR_SUCCESS;
}

namespace OSYS {

// Returns the folder with a trailing "\", or an empty STRING when the value is missing, not text,
// or longer than the local buffer takes.
STRING GetSystemPath(int code)
{
    HKEY hive = HKEY_CURRENT_USER;
    const char* key = kShellFolders;
    const char* value = NULL;
    switch (code) {
    case 0: value = "Programs"; break;
    case 1: value = "Startup"; break;
    case 2:
        hive = HKEY_LOCAL_MACHINE;
        key = "Software\\Microsoft\\Windows\\CurrentVersion";
        value = "ProgramFilesDir";
        break;
    case 5: value = "AppData"; break;
    case 6: case 14: case 18: case 19: value = "Personal"; break;
    case 7: value = "My Pictures"; break;
    case 8: value = "Desktop"; break;
    case 9: value = "SendTo"; break;
    case 10: hive = HKEY_LOCAL_MACHINE; value = "Common Programs"; break;
    case 11: hive = HKEY_LOCAL_MACHINE; value = "Common Startup"; break;
    case 12:
        hive = HKEY_LOCAL_MACHINE;
        value = GetWinVersion() == 0 ? "Common AppData" : "Common Documents";
        break;
    case 13: hive = HKEY_LOCAL_MACHINE; value = "Common AppData"; break;
    default: ASSERT(FALSE); break;
    }

    char data[1024];
    // One byte is held back so that the terminator set below fits: at most 1023 bytes are read,
    // and index 1023 is the last one in data.
    DWORD size = sizeof(data) - 1;
    HKEY hkey = NULL;
    LONG rc = RegOpenKeyExA(hive, key, 0, KEY_READ, &hkey);
    if (rc == ERROR_SUCCESS) {
        DWORD type = REG_NONE;
        rc = RegQueryValueExA(hkey, value, NULL, &type, (BYTE*)data, &size);
        if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
            rc = ERROR_INVALID_DATA;
        RegCloseKey(hkey);
    }
    if (rc != ERROR_SUCCESS) {
        ASSERTLOG(rc==ERROR_SUCCESS, "GetSystemPath %d", code);
        return STRING();
    }
    data[size < sizeof(data) ? size : sizeof(data) - 1] = 0;

    char expanded[1025];
    // The count returned includes the terminator and exceeds the buffer size when the result does
    // not fit; the unexpanded text is used then, as on failure.
    DWORD n = ExpandEnvironmentStringsA(data, expanded, sizeof(expanded));
    STRING path(n > 0 && n <= sizeof(expanded) ? expanded : data);
    if (path.Length() == 0 || path[path.Length() - 1] != '\\')
        path.Append("\\");
    return path;
}

// A NULL command removes the entry, and the result is FALSE if there was none to delete. The key
// is closed by run's destructor on every return.
BOOL SetAutostart(const char* name, const char* command)
{
    REGISTRY run(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion", "Run",
                 REGISTRY_CREATE);
    if (!run.hKey)
        return FALSE;
    if (command == NULL)
        return run.DeleteValue(name);

    STRING program = GetProgramPath();
    STRING data;
    // The program's own path is put in quotes so that blanks in it do not split the command line;
    // any other command is stored as given, its quoting left to the caller.
    if (_stricmp(command, "<ownfile>") == 0 || _stricmp(command, "<self>") == 0 ||
        program == command)
        data = "\"" || program || "\"";
    else
        data = command;
    LONG rc = RegSetValueExA(run.hKey, name, 0, REG_SZ, (const BYTE*)data.Printable(),
                             (DWORD)data.Length() + 1);
    return rc == ERROR_SUCCESS;
}

}  // namespace OSYS
