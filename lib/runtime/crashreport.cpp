/*
 * Sets up and carries out the crash report of the process. SetCrashDump raises gDumpKind, sets
 * memory aside, installs WriteDumpToFileHandler as the unhandled-exception filter and hands
 * WriteCrashReport to the assertion code through gpfnCrashReport. When a fault arrives, the
 * handler frees the memory, builds the file name, asks the user, writes the dump with
 * WriteMinidump and compresses it with GzipFile. An assertion stop takes the same path with a NULL
 * fault, so code in the handler must cope without fault information.
 */
#include "runtime/crashreport.h"

#include <dbghelp.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/strings.h"
#include "runtime/frameglobals.h"
#include "runtime/quendal.h"

// Only the pointer is kept, so a text put here must stay valid until the process ends.
const char* gCrashUploadPage = "https://www.quendal.example/common/crashreport.php";

namespace {

// MessageBoxA returns 0 when it cannot show the box, which counts as no here.
BOOL AskPlainQuestion(const char* title, const char* text) {
    return MessageBoxA(NULL, text, title, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

// 0 means no report was asked for. SetCrashDump only ever raises it.
int gDumpKind = 0;
// Freed first thing in the handler, so that the report can be written even when the fault
// came from running out of memory.
void* gReserve = NULL;
// The debugger is looked for once, at the first SetCrashDump; attaching or detaching one later
// changes nothing.
BOOL gDebuggerChecked = FALSE;
BOOL gDebuggerAttached = FALSE;
BOOL gHandlerInstalled = FALSE;

// Names and type flags are parallel tables under one index: kind 2 gives "QUENDAL" and 0x155. The
// name becomes part of the dump's file name.
const char* const kKindNames[5] = {"TINY", "MINI", "QUENDAL", "MIDI", "MAXI"};
const DWORD kKindTypes[5] = {0, 0x150, 0x155, 0x325, 0x126};

// Both texts take three strings in the same order: program, file name, folder. A changed or added
// translation must keep that order, since one Format call serves them all.
const char kQuestionEnglish[] =
    "The program %s has encountered an error and will be terminated.\n\n"
    "You can choose to create a file containing crash-debugging information,\n"
    "which you can then upload or email to Quendal.\n\n"
    " Filename: %s\n (in folder '%s')\n\n"
    "Do you now want to create and send the crash-information (a web browser will open with an "
    "upload form to send the file)?";
// Code page 1252: \xf6 is o with diaeresis.
const char kQuestionGerman[] =
    "Das Programm %s hat einen Fehler verursacht und muss beendet werden.\n\n"
    "Sie k\xf6nnen eine Datei mit Crash-Informationen erzeugen und diese dann\n"
    "per Web-Upload oder Email an Quendal senden.\n\n"
    " Filename: %s\n (im Ordner '%s')\n\n"
    "Wollen Sie die Crash-Informationen erzeugen und an Quendal senden(zum Upload \xf6"
    "ffnet sich ein Web-Formular)?";

// The function is looked up at run time, so this type must match its signature and calling
// convention exactly.
typedef BOOL(WINAPI* MINIDUMPWRITEDUMP)(HANDLE process, DWORD processid, HANDLE file,
                                        MINIDUMP_TYPE type,
                                        PMINIDUMP_EXCEPTION_INFORMATION exception,
                                        PMINIDUMP_USER_STREAM_INFORMATION userstreams,
                                        PMINIDUMP_CALLBACK_INFORMATION callback);

// Finds a free name. With app SETUP100, user guest and kind MINI the first try ends in
// "SETUP100.guest.MINI.dmp", the second in "SETUP100.guest1.MINI.dmp". When all 100 are taken, the
// one numbered 99 is returned and its file is written over.
STRING DumpFileName(const STRING& folder, const STRING& app, const STRING& user, const char* kind) {
    STRING name;
    for (int n = 0; n < 100; n++) {
        name = folder;
        name.Append("\\Quendal.CrashInfo.");
        name.Append(app);
        name.AppendChar('.');
        name.Append(user);
        if (n > 0) name.AppendFormat("%d", n);
        name.AppendChar('.');
        name.Append(kind);
        name.Append(".dmp");
        // The ".gz" name is tested too because after a successful compression only that file is
        // left. The || joins strings here.
        if (!FileExists(name) && !FileExists(name || ".gz")) break;
    }
    return name;
}

// The reason recorded by the assertion box travels in the dump as its comment.
BOOL WriteMinidump(MINIDUMPWRITEDUMP writedump, HANDLE file, DWORD type, EXCEPTION_POINTERS* fault) {
    MINIDUMP_EXCEPTION_INFORMATION exception;
    // The exception filter runs on the thread that faulted, so the current thread is the right one
    // to name.
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = fault;
    exception.ClientPointers = FALSE;

    MINIDUMP_USER_STREAM comment;
    comment.Type = CommentStreamA;
    // The size counts the terminating zero: a reason of 3 characters gives 4.
    comment.BufferSize = (ULONG)strnlen(gCrashReason, sizeof gCrashReason - 1) + 1;
    comment.Buffer = gCrashReason;
    MINIDUMP_USER_STREAM_INFORMATION streams = {1, &comment};

    // Without a fault the dump has no exception record, and without a recorded reason it has no
    // comment.
    return writedump(GetCurrentProcess(), GetCurrentProcessId(), file, (MINIDUMP_TYPE)type,
                     fault ? &exception : NULL, gCrashReason[0] ? &streams : NULL, NULL);
}

}  // namespace

BOOL (*gpfnCrashQuestion)(const char* title, const char* text) = AskPlainQuestion;

BOOL SetupHeap() {
    if (IsDebuggerPresent()) {
        LogitLevel(14, "Not using LowFragmentation Heap in debugger\n");
    } else {
        ULONG lowfragmentation = 2;
        if (HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &lowfragmentation,
                               sizeof lowfragmentation))
            return TRUE;
    }
    // Reached under a debugger and also when Windows refuses the setting: the C runtime's
    // small-block heap then takes requests up to 1016 bytes.
    _set_sbh_threshold(1016);
    return FALSE;
}

// May be called repeatedly: kinds 1, 3, 2 in turn leave 3, and the handler is installed once. A
// first call with 0 returns before anything is reserved or installed.
BOOL SetCrashDump(int kind) {
    if (!gDebuggerChecked) {
        gDebuggerChecked = TRUE;
        gDebuggerAttached = IsDebuggerPresent();
        if (gDebuggerAttached)
            LogitLevel(14, "Not setting crash logger ExceptionHandler when debugging\n");
    }
    if (kind > gDumpKind) gDumpKind = kind;
    if (gDumpKind == 0) return FALSE;
    // Taken now because an allocation at the time of the fault might fail.
    if (!gReserve) gReserve = malloc(65536);
    if (!gDebuggerAttached && !gHandlerInstalled) {
        SetUnhandledExceptionFilter(QUENDALAPP::WriteDumpToFileHandler);
        gHandlerInstalled = TRUE;
        gpfnCrashReport = QUENDALAPP::WriteCrashReport;
    }
    return gHandlerInstalled;
}

int GetCrashDumpKind() { return gDumpKind; }

void FreeCrashReserve() {
    free(gReserve);
    // Cleared so that a second call does no harm and a later SetCrashDump can reserve again.
    gReserve = NULL;
}

// On FALSE the target may already exist, empty or incomplete; the handler deletes it in that case.
BOOL GzipFile(const char* source, const char* target) {
    FILE* in = fopen(source, "rb");
    if (!in) return FALSE;
    gzFile out = gzopen(target, "wb");
    if (!out) {
        fclose(in);
        return FALSE;
    }
    char block[4096];
    size_t total = 0;
    size_t n;
    BOOL written = TRUE;
    while ((n = fread(block, 1, sizeof block, in)) > 0) {
        total += n;
        if (gzwrite(out, block, (unsigned)n) != (int)n) {
            written = FALSE;
            break;
        }
    }
    fclose(in);
    // gzclose writes out what is still buffered, so a full disk may show only here.
    if (gzclose(out) != Z_OK) written = FALSE;
    // A compressed copy that lost data must not replace the dump.
    return total > 0 && written;
}

namespace QUENDALAPP {

LONG WINAPI WriteDumpToFileHandler(EXCEPTION_POINTERS* fault) {
    Logit("QUENDALAPP::WriteDumpToFileHandler entered\n");
    FreeCrashReserve();

    STRING folder = OSYS::GetSystemPath(8);
    // DumpFileName adds its own backslash.
    folder.Trim('R', "\\");
    BOOL desktop = folder.NotEmpty();
    if (!desktop) folder = FILENAME("<self>").DirPart();

    STRING user = OSYS::GetUserName();
    if (user.IsNull()) user = "";
    user.Replace(" ", "_", 0);
    // "Setup" and "1.00" become "SETUP100".
    STRING app("");
    app.Append(gAppName);
    app.Append(gAppVersion);
    app.Replace(".", "", 0);
    app.ToUpper();

    LONG result = EXCEPTION_CONTINUE_SEARCH;
    char dbghelp[MAX_PATH + 16];
    UINT systemlen = GetSystemDirectoryA(dbghelp, MAX_PATH);
    HMODULE library = NULL;
    // A return value of MAX_PATH or more is the size needed, not a path. The longest accepted
    // path, 259 characters, plus 12 for the file name and the terminator makes 272, within the 276
    // of the buffer.
    if (systemlen > 0 && systemlen < MAX_PATH) {
        lstrcatA(dbghelp, "\\dbghelp.dll");
        library = LoadLibraryA(dbghelp);
    }
    MINIDUMPWRITEDUMP writedump =
        library ? (MINIDUMPWRITEDUMP)(void*)GetProcAddress(library, "MiniDumpWriteDump") : NULL;
    if (!library || !writedump) {
        Logit("QUENDALAPP::WriteDumpToFileHandler failed to load dll or proc address (%p/%p)\n",
              (void*)library, (void*)writedump);
    } else {
        // "/CRASHDUMP:n" can set any number; 7 becomes 2, so the tables are never read past their
        // end.
        int kind = gDumpKind % 5;
        STRING dumpname = DumpFileName(folder, app, user, kKindNames[kind]);
        STRING shortname = FILENAME(dumpname).NamePart();

        BOOL yes = TRUE;
        // With logging on the report is written without asking.
        if (!gLogitActive) {
            STRING question;
            question.Format(gLocale == 7 ? kQuestionGerman : kQuestionEnglish, app.Printable(),
                            shortname.Printable(), folder.Printable());
            yes = gpfnCrashQuestion(gAppName.Printable(), question.Printable());
        }
        if (yes) {
            HANDLE file = CreateFileA(dumpname.Printable(), GENERIC_WRITE, FILE_SHARE_WRITE, NULL,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (file != INVALID_HANDLE_VALUE) {
                WriteMinidump(writedump, file, kKindTypes[kind], fault);
                CloseHandle(file);
                STRING gzname = dumpname || ".gz";
                // One file remains: the compressed copy if it is complete, otherwise the plain
                // dump.
                if (GzipFile(dumpname.Printable(), gzname.Printable()))
                    DeleteFileA(dumpname.Printable());
                else
                    DeleteFileA(gzname.Printable());
                Logit("QUENDALAPP::WriteDumpToFileHandler dump file written (%s)\n",
                      dumpname.Printable());
                if (desktop && gCrashUploadPage && gCrashUploadPage[0]) {
                    STRING page(gCrashUploadPage);
                    page.Append("?filename=");
                    page.Append(shortname);
                    if (gLocale == 7) page.Append("&html=htm");
                    OSYS::OpenDocument(page.Printable());
                }
            }
        }
        // Also set when the user declined: the fault counts as handled and Windows shows no error
        // box of its own. CONTINUE_SEARCH remains only when the dump function could not be had.
        result = EXCEPTION_EXECUTE_HANDLER;
    }

    Logit("QUENDALAPP::WriteDumpToFileHandler finished\n");
    // Comes after the last log line, since nothing reaches the log file once it is closed.
    LogitOption("/LOGITCLOSE");
    return result;
}

void WriteCrashReport() {
    if (gHandlerInstalled) WriteDumpToFileHandler(NULL);
}

}  // namespace QUENDALAPP
