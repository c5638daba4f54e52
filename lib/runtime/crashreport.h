// Crash reports: a gzip-compressed minidump on the user's desktop, offered for upload, and
// the heap setting the frame makes first thing at start-up.
#pragma once

#include <windows.h>

// Address of the upload page; the program sets its product's address at start-up. The
// report page opens with "?filename=<dump name>" appended; an empty address opens nothing.
extern const char* gCrashUploadPage;
// Asks whether to write the report (title, text); TRUE for yes. The default is a plain
// question box; a program with a dialog toolkit puts its own message box here.
extern BOOL (*gpfnCrashQuestion)(const char* title, const char* text);

// Switches the process heap to the low-fragmentation heap unless a debugger is attached;
// TRUE when it did.
BOOL SetupHeap();
// Raises the dump kind to kind; with a non-zero kind installs the fault handler (not under a
// debugger attached at the first call). TRUE when the handler is installed.
BOOL SetCrashDump(int kind);
// The current dump kind.
int GetCrashDumpKind();
// Frees the reserve block kept for the handler.
void FreeCrashReserve();
// Copies source into a new gzip file target; TRUE when at least one byte was read.
BOOL GzipFile(const char* source, const char* target);

namespace QUENDALAPP {

// The unhandled-fault handler. fault may be NULL (the report of an assertion stop).
LONG WINAPI WriteDumpToFileHandler(EXCEPTION_POINTERS* fault);
// Writes the report without fault information; what the assertion box's "No" runs before
// the process ends. Does nothing unless the handler is installed.
void WriteCrashReport();

}  // namespace QUENDALAPP
