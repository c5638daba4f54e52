#include "runtime/quendal_win32.h"

#include <commctrl.h>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "runtime/crashreport.h"
#include "runtime/quendal.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

STRINGARRAY gArguments;
int gArgumentCodePage = STRING_DEFAULT_CODEPAGE;
APPMAINPROC pfnAppMain = NULL;

namespace {

// The language module is ours to free only when LoadLanguageModule loaded it.
BOOL gOwnResourceModule = FALSE;
// Both stay 0 until FrameMain reads the performance counter, and Milliseconds returns 0 as long as
// the tick rate is 0.
LONGLONG gClockStart = 0;
LONGLONG gClockTicksPerMs = 0;

bool IsSwitchChar(char ch) { return ch == '/' || ch == '-'; }

// Case-insensitive "text begins with prefix" for ASCII switch names.
bool StartsWithNoCase(const char* text, const char* prefix) {
    return _strnicmp(text, prefix, strlen(prefix)) == 0;
}

bool EndsWithNoCase(const STRING& text, const char* suffix) {
    int n = (int)strlen(suffix);
    int len = text.Length();
    // The length test comes first because a text shorter than the suffix would put the compare
    // pointer before the start of the text.
    return len >= n && _stricmp(text.Text() + len - n, suffix) == 0;
}

bool IsRegularFile(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows 7 without its library-loading update has no SetDefaultDllDirectories; there the
// current directory at least leaves the search order.
void RestrictLibrarySearch() {
    typedef BOOL(WINAPI * SETDEFAULTDLLDIRECTORIES)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    SETDEFAULTDLLDIRECTORIES setdefault =
        kernel ? (SETDEFAULTDLLDIRECTORIES)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories")
               : NULL;
    if (setdefault) setdefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryA("");
}

// Locale 9 has no case of its own and lands in the default. LoadLanguageModule depends on that: it
// sets gLocale to 9 to reach english.dll.
const char* LanguageModuleFile(int locale) {
    switch (locale) {
        case 7: return "german.dll";
        case 12: return "french.dll";
        case 14: return "hungarian.dll";
        default: return "english.dll";
    }
}

void AddArgumentFile(STRINGARRAY& files, const STRING& dir, const char* name) {
    FILENAME path(dir, name);
    if (!IsRegularFile(path.Printable())) return;
    // When the program was started from its own folder, both folders give the same path, and
    // without this test the arguments of that file would be added twice.
    if (files.IndexOf(path, 0) >= 0) return;
    files.AddItem(path);
}

void Tones(const DWORD (*tones)[2], int count) {
    for (int i = 0; i < count; i++) {
        if (tones[i][0] == 0) {
            Sleep(tones[i][1]);
            continue;
        }
        Beep(tones[i][0], tones[i][1]);
        // Two neighbouring tones get a gap of 10 ms so that they are heard apart. An explicit
        // pause or the end of the list needs none.
        if (i + 1 < count && tones[i + 1][0] != 0) Sleep(10);
    }
}

void ExitSteps(int rc) {
    Logit("\n");
    Logit("Welcome back %s, you have safely returned to QUENDALAPP with exit code %d\n",
          gAppName.Printable(), rc);
    Logit("Taxi to your hangar and have a pleasant stay.\n");
    Logit("Over and out.\n");
    // The log is closed only after the last farewell line has been written to it.
    LogitOption("/LOGITCLOSE");
    STRING::ShutdownBlockCache();
}

}  // namespace

int SplitCommandLine(char* commandline, char* programpath, size_t programpathsize, char** slots,
                     int slotcount) {
    // Slot 0 and the closing NULL are the least that must fit. A word of the command line needs a
    // third slot, which the later test for 3 checks.
    if (!slots || slotcount < 2) return 0;
    int count = 0;
    if (programpath && programpathsize > 0) {
        FILENAME self("<self>");
        lstrcpynA(programpath, self.Printable(), (int)programpathsize);
    }
    slots[count++] = programpath;
    slots[count] = NULL;
    if (!commandline || slotcount < 3) return count;

    char* p = commandline;
    while (*p == ' ') p++;
    size_t len = strlen(p);
    while (len > 0 && p[len - 1] == ' ') p[--len] = 0;

    // One slot stays free for the remaining text and one for the NULL. With 256 slots the loop
    // stops at count 254, the rest goes into slot 254 and the NULL into slot 255.
    while (count < slotcount - 2 && *p) {
        char* word = p;
        char endchar = ' ';
        if (*word == '"') {
            word++;
            endchar = '"';
        }
        char* end = strchr(word, endchar);
        // "/NAME="a b"": the value of a switch with "=" may be quoted; the word then runs on
        // to the blank after the closing quote, and the quotes stay in it for the switch's
        // reader to remove.
        char* assign = endchar == ' ' ? strstr(word, "=\"") : NULL;
        // The search for =" runs to the end of the line, so a hit counts only when it lies before
        // the blank that ends this word. In /A /N="x y" /B the word /A keeps its own blank, while
        // /N="x y" is extended past the inner one. Without a closing quote the first blank still
        // ends the word.
        if (assign && (!end || assign < end)) {
            char* close = strchr(assign + 2, '"');
            if (close) end = strchr(close + 1, ' ');
        }
        // No end mark means this is the last word, or an opening quote that is never closed. The
        // text from here on, without a leading quote, becomes the last argument below.
        if (!end) {
            p = word;
            break;
        }
        slots[count++] = word;
        *end = 0;
        p = end + 1;
        while (*p == ' ') *p++ = 0;
    }
    if (*p) slots[count++] = p;
    slots[count] = NULL;
    return count;
}

BOOL TestArg(const char* name) {
    BOOL found = FALSE;
    gArguments.Lock();
    for (int i = 0; i < gArguments.NumItems() && !found; i++) {
        const char* arg = gArguments.Item(i)->Text();
        // The whole text after the switch character has to match, so "/LOGITHARD" does not answer
        // a question for "LOGIT".
        if (arg && IsSwitchChar(arg[0]) && _stricmp(arg + 1, name) == 0) found = TRUE;
    }
    gArguments.Unlock();
    Logit("TestArg(\"%s\") returned %d\n", name, found);
    return found;
}

BOOL TestArgValue(const char* name, int index) {
    size_t n = strlen(name);
    int matches = 0;
    BOOL found = FALSE;
    gArguments.Lock();
    for (int i = 0; i < gArguments.NumItems() && !found; i++) {
        const char* arg = gArguments.Item(i)->Text();
        if (!arg) continue;
        // The prefix test runs before arg[1 + n] is read, which proves that the argument is long
        // enough for that index.
        bool match = (arg[0] == '-' && _stricmp(arg + 1, name) == 0) ||
                     (arg[0] == '/' && StartsWithNoCase(arg + 1, name) && arg[1 + n] == ':');
        // The counter moves on only for a match. With index 1 the first match compares 0 and is
        // passed over, and the second compares 1 and is found.
        if (match && matches++ == index) found = TRUE;
    }
    gArguments.Unlock();
    Logit("TestArgValue(\"%s\", %d) returned %d\n", name, index, found);
    return found;
}

STRING GetArgValue(const char* name, int index) {
    size_t n = strlen(name);
    int matches = 0;
    STRING value;
    gArguments.Lock();
    int count = gArguments.NumItems();
    for (int i = 0; i < count; i++) {
        const char* arg = gArguments.Item(i)->Text();
        if (!arg || !IsSwitchChar(arg[0]) || !StartsWithNoCase(arg + 1, name)) continue;
        if (matches++ != index) continue;
        if (arg[0] == '/') {
            const char* rest = arg + 1 + n;
            if (*rest == ':') rest++;
            value = STRING(rest, (STRING_SIZE_T)strlen(rest), gArguments.Item(i)->CodePage);
        } else if (i + 1 < count) {
            value = *gArguments.Item(i + 1);
        }
        break;
    }
    gArguments.Unlock();
    Logit("GetArgValue(\"%s\", %d) returned %s\n", name, index, value.Printable());
    return value;
}

STRING TrimBuildDirectory(const STRING& dir) {
    STRING result(dir);
    if (dir.IsNull()) return result;
    // The sources are looked for one level above dir. With C:\app\main.cpp present, C:\app\Release
    // becomes C:\app; an installed program has no such file beside its folder and keeps its path.
    if (!IsRegularFile((dir || "\\..\\main.cpp").Printable()) &&
        !IsRegularFile((dir || "\\..\\approot.cpp").Printable()))
        return result;
    // The leading backslash makes the suffix match a whole folder name, so a folder called MyDebug
    // is left alone.
    static const char* const suffixes[] = {"\\Debug", "\\Debug2", "\\Release", "\\Release2"};
    for (const char* suffix : suffixes) {
        if (EndsWithNoCase(dir, suffix)) return dir.Left(dir.Length() - (int)strlen(suffix));
    }
    return result;
}

void (*gpfnRuntimeErrorBox)(const char* title, const char* text) = NULL;

BOOL LoadLanguageModule(const STRING& path, const STRING& name, const STRING& version) {
    gAppName = name;
    if (gAppName.NotEmpty()) gAppName[0] = (char)toupper((unsigned char)gAppName[0]);
    gAppVersion = version;

    // The name is joined directly to the module file: for C:\app\prog.exe, the name "prog" and
    // locale 7 this gives C:\app\proggerman.dll. The name is used as passed in, not with the
    // capital letter given to gAppName.
    STRING base = TrimBuildDirectory(FILENAME(path).DirPart()) || "\\" || name;
    for (;;) {
        const char* file = LanguageModuleFile(gLocale);
        STRING module = base || file;
        HMODULE handle = LoadLibraryA(module.Printable());
        Logit("QUENDALAPP LoadLanguageModule %s hmod= %p\n", module.Printable(), (void*)handle);
        if (handle) {
            // Until the first load gResourceModule is the program's own instance, which must not
            // be freed. An earlier language module is released only once its successor is loaded.
            if (gOwnResourceModule && gResourceModule) FreeLibrary(gResourceModule);
            gResourceModule = handle;
            gOwnResourceModule = TRUE;
            return TRUE;
        }
        // At most one more round follows, because locale 9 selects english.dll and a second
        // failure passes this test. gLocale keeps the 9, so texts chosen by it agree with the
        // module in use.
        if (strcmp(file, "english.dll") != 0) {
            gLocale = 9;
            continue;
        }
        char text[MAX_PATH + 64];
        SafeFormat(text, sizeof text, "DLL not found:\r%s", module.Printable());
        if (gpfnRuntimeErrorBox)
            gpfnRuntimeErrorBox("Quendal Application", text);
        else
            MessageBoxA(NULL, text, "Quendal Application", MB_OK | MB_ICONERROR);
        // The process ends here without passing through the exit steps of FrameMain.
        ExitProcess(99);
    }
}

void HandleDebugHotkey(UINT message, WPARAM wparam, LPARAM lparam) {
    int key;
    if (message == WM_KEYDOWN) {
        key = (int)wparam;
    } else if (message == WM_NOTIFY && lparam &&
               ((const NMHDR*)lparam)->code == (UINT)LVN_KEYDOWN) {
        WORD vkey = ((const NMLVKEYDOWN*)lparam)->wVKey;
        key = vkey == 0xFFFF ? -1 : vkey;
    } else {
        return;
    }
    if (key == -1) return;
    // GetKeyState is negative while a key is down. Control and Shift must be held and Alt must be
    // up.
    if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_SHIFT) >= 0 || GetKeyState(VK_MENU) < 0)
        return;

    // A zero frequency is a pause of the given length.
    static const DWORD logit[][2] = {{440, 200}, {660, 100}, {880, 100}};
    static const DWORD logithard[][2] = {{440, 200}, {660, 100}, {880, 100}, {0, 100}, {880, 100}};
    static const DWORD console[][2] = {{440, 200}, {660, 100}, {880, 100}, {0, 100},
                                       {880, 100}, {0, 100},   {880, 100}};
    static const DWORD logitclose[][2] = {{880, 100}, {660, 100}, {440, 100}};
    // The tune confirms the choice by ear: one, two or three high notes at the end for F5, F6 and
    // F7, a falling scale for F8. Each count passed to Tones has to equal the length of its table.
    switch (key) {
        case VK_F5:
            LogitOption("/LOGIT");
            Tones(logit, 3);
            break;
        case VK_F6:
            LogitOption("/LOGITHARD");
            Tones(logithard, 5);
            break;
        case VK_F7:
            LogitOption("/LOGIT:CONSOLE");
            Tones(console, 7);
            break;
        case VK_F8:
            LogitOption("/LOGITCLOSE");
            Tones(logitclose, 3);
            break;
        default:
            break;
    }
}

namespace QUENDALAPP {

LONGLONG Milliseconds() {
    LARGE_INTEGER now;
    if (gClockTicksPerMs <= 0 || !QueryPerformanceCounter(&now)) return 0;
    // Whole milliseconds only: at 10,000,000 ticks a second there are 10,000 per millisecond, and
    // 25,000 elapsed ticks give 2.
    return (now.QuadPart - gClockStart) / gClockTicksPerMs;
}

void AcquireArguments(char** rawargs, int defaultlocale) {
    gMainThreadId = GetCurrentThreadId();
    gStartDir = OSYS::GetCurrentDirectory();
    FILENAME self("<self>");
    gProgramDir = TrimBuildDirectory(self.DirPart());
    OSYS::SetCurrentDirectory(gProgramDir.Printable());

    STRING filename = self.NamePart();
    BOOL service = _stricmp(filename.Printable(), "service.exe") == 0;
    int dot = filename.Pos(".");
    gAppName = dot >= 0 ? filename.Left(dot) : filename;

    // Argument files: beside the program first, then in the start folder.
    STRINGARRAY files;
    STRING trimmed(self);
    trimmed.Trim('R', "/.");
    bool stems = EndsWithNoCase(trimmed, ".exe") || EndsWithNoCase(trimmed, ".app");
    STRING stemname;
    if (stems) stemname = filename.Left(filename.Length() - 4) || "_commandline.ini";
    const STRING* dirs[] = {&gProgramDir, &gStartDir};
    for (const STRING* dir : dirs) {
        AddArgumentFile(files, *dir, "commandline.ini");
        if (stems) AddArgumentFile(files, *dir, stemname.Printable());
    }

    gArguments.DeleteAllItems();
    for (int i = 0; rawargs && rawargs[i]; i++) {
        LogitOption(rawargs[i]);
        gArguments.AddItem(STRING(rawargs[i], (STRING_SIZE_T)strlen(rawargs[i]), gArgumentCodePage));
    }
    for (int f = 0; f < files.NumItems(); f++) {
        const STRING& file = *files.Item(f);
        STRINGARRAY lines;
        lines.Load(file);
        for (int i = 0; i < lines.NumItems(); i++) {
            STRING line = *lines.Item(i);
            if (line.IsEmpty()) continue;
            line.Trim('B', " \t\r");
            if (!service) LogitOption(line.Printable());
            gArguments.AddItem(line);
        }
        Logit("QUENDALAPP processing of %s done\n", file.Printable());
    }

    Logit("QUENDALAPP arguments acquired\n");
    for (int i = 0; i < gArguments.NumItems(); i++)
        Logit("QUENDALAPP program argument %d= '%s'\n", i, gArguments.Item(i)->Printable());

    if (TestArgValue("STARTUPDELAY", 0)) {
        Logit("QUENDALAPP sleeping for startupdelay\n");
        int seconds = GetArgValue("STARTUPDELAY", 0).ToInt();
        if (seconds > 0) Sleep((DWORD)seconds * 1000);
    }

    gLocale = defaultlocale;
    STRING lang = GetArgValue("LANG", 0);
    if (lang.NotEmpty()) {
        static const struct {
            const char* name;
            int locale;
        } languages[] = {{"GER", 7}, {"ENGL", 9}, {"FRENCH", 12}, {"HUNGARIAN", 14}};
        for (const auto& language : languages) {
            if (_stricmp(lang.Text(), language.name) == 0) gLocale = language.locale;
        }
    }
    LCID thread = GetThreadLocale();
    Logit("QUENDALAPP gLocale= %d, locale= %x/%x/%x, primarylang= %x\n", gLocale,
          (unsigned)thread, (unsigned)GetUserDefaultLCID(), (unsigned)GetSystemDefaultLCID(),
          (unsigned)(thread & 0x3FF));
}

HMODULE CommonControls() {
    static HMODULE module = NULL;
    if (module) return module;
    // By name only, so that the manifest's side-by-side version is the one loaded; the
    // search itself is restricted at the start (RestrictLibrarySearch).
    HMODULE loaded = LoadLibraryW(L"comctl32.dll");
    typedef BOOL(WINAPI * INITCOMMONCONTROLSEXPROC)(const INITCOMMONCONTROLSEX*);
    INITCOMMONCONTROLSEXPROC init =
        loaded ? (INITCOMMONCONTROLSEXPROC)(void*)GetProcAddress(loaded, "InitCommonControlsEx") : NULL;
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0x7FF};
    if (init) init(&controls);
    Logit("QUENDALAPP::CommonControls %p\n", (void*)loaded);
    module = loaded;
    return module;
}

int FrameMain(HINSTANCE instance, APPMAINPROC appmain, char** rawargs) {
    gInstance = instance;
    pfnAppMain = appmain;

    SetupHeap();
    gpfnSetCrashDump = SetCrashDump;
    SetCrashDump(0);


    _putenv("TZ=");

    LARGE_INTEGER counter, frequency;
    if (QueryPerformanceFrequency(&frequency) && QueryPerformanceCounter(&counter)) {
        gClockStart = counter.QuadPart;
        gClockTicksPerMs = frequency.QuadPart / 1000;
    }

    Logit("QUENDALAPP instance= %p gMainThreadId= %08x\n", (void*)gInstance,
          (unsigned)GetCurrentThreadId());
    AcquireArguments(rawargs, (int)(GetUserDefaultLCID() & 0x3FF));

    int count = gArguments.NumItems();
    char** vector = (char**)calloc((size_t)count + 1, sizeof(char*));
    static char empty[1] = "";
    if (vector) {
        for (int i = 0; i < count; i++) {
            char* text = gArguments.Item(i)->Buffer;
            vector[i] = text ? text : empty;
        }
    }

    int rc = 0;
    ASSERT(pfnAppMain);
    if (pfnAppMain && vector) rc = pfnAppMain(count, vector, _environ);
    free(vector);

    ExitSteps(rc);
    if (gOwnResourceModule && gResourceModule) FreeLibrary(gResourceModule);
    gResourceModule = gInstance;
    gOwnResourceModule = FALSE;
    FreeCrashReserve();
    return rc;
}

int EntryPoint(HINSTANCE instance, APPMAINPROC appmain) {
    RestrictLibrarySearch();
    gInstance = instance;
    gResourceModule = instance;

    // The frame works in code page 1252 whatever the system's ANSI code page is; a command
    // line with a letter 1252 does not hold (a folder in Greek, say) is kept in UTF-8, whose
    // bytes of such letters never look like a blank or a quote to the splitter.
    const wchar_t* wide = GetCommandLineW();
    BOOL lost = FALSE;
    int size = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide, -1, NULL, 0, NULL, &lost);
    const UINT codepage = lost ? CP_UTF8 : 1252;
    if (lost) size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    char* commandline = (char*)calloc(size > 0 ? (size_t)size : 1, 1);
    if (commandline && size > 0)
        WideCharToMultiByte(codepage, lost ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, commandline, size, NULL, NULL);
    gArgumentCodePage = (int)codepage;

    char programpath[MAX_PATH];
    char* slots[QUENDALAPP_ARGSLOTS];
    SplitCommandLine(commandline, programpath, sizeof programpath, slots, QUENDALAPP_ARGSLOTS);
    int rc = FrameMain(instance, appmain, slots);
    free(commandline);
    return rc;
}

}  // namespace QUENDALAPP
