// The application frame: owns the process from the Windows entry point to its exit, turns
// the command line and the argument files into one argument list, chooses the language,
// loads the language resource module and calls the program's AppMain.
#pragma once

#include <windows.h>

#include "base/stringarray.h"
#include "base/strings.h"
#include "runtime/frameglobals.h"

// The program's main routine. Every program built on the frame defines it; its result is
// the process exit code.
typedef int (*APPMAINPROC)(int argc, char** argv, char** envp);
int AppMain(int argc, char** argv, char** envp);

// The merged argument list: the command-line words, then the lines of the argument files.
// Written only before AppMain starts.
extern STRINGARRAY gArguments;
// The code page of the raw argument vector: 1252, or UTF-8 when the command line held a
// letter that 1252 does not.
extern int gArgumentCodePage;
// The main routine the frame calls; the entry point sets it.
extern APPMAINPROC pfnAppMain;

// Size of the raw argument vector: at most 255 arguments and a terminating null.
constexpr int QUENDALAPP_ARGSLOTS = 256;

// Splits commandline in place into slots. Slot 0 receives the running program's full path,
// copied into programpath (cut to programpathsize - 1 characters); the words of the command
// line follow, at most slotcount - 2 slots in all before whatever text remains, which
// becomes one last argument. The slot after the last argument is NULL. Returns the number of
// filled slots.
int SplitCommandLine(char* commandline, char* programpath, size_t programpathsize, char** slots,
                     int slotcount);

// TRUE when some argument is "/" or "-" followed by exactly name (letter case ignored).
BOOL TestArg(const char* name);
// TRUE when occurrence index (0 = first) of "-NAME" or "/NAME:..." exists.
BOOL TestArgValue(const char* name, int index);
// Value of occurrence index of a switch beginning with name: the text after "/NAME" (one ":"
// skipped) or the argument after "-NAME". A null STRING when there is no such occurrence.
STRING GetArgValue(const char* name, int index);

// Shows the runtime's own error boxes (a missing language module); a program that knows its
// run's mode puts its own box function here, so an unattended run is not stopped by a box.
// NULL: a plain system box.
extern void (*gpfnRuntimeErrorBox)(const char* title, const char* text);

// Sets gAppName and gAppVersion and loads the language module beside the program into
// gResourceModule, falling back to English. Without any module it shows a box and ends the
// process with exit code 99, so it returns only TRUE.
BOOL LoadLanguageModule(const STRING& path, const STRING& name, const STRING& version);

// Removes a build-output folder name ("\Debug", "\Debug2", "\Release", "\Release2") from dir
// when the folder above it holds main.cpp or approot.cpp; otherwise dir unchanged.
STRING TrimBuildDirectory(const STRING& dir);

// Ctrl+Shift+F5 to F8 switch the log on and off from any window. Every window and dialog
// procedure passes each message here.
void HandleDebugHotkey(UINT message, WPARAM wparam, LPARAM lparam);

namespace QUENDALAPP {

// The Windows entry point's work: restricts the library search, splits the command line
// and runs FrameMain.
int EntryPoint(HINSTANCE instance, APPMAINPROC appmain);
// Start-up, AppMain and the exit steps over the raw argument vector (NULL-terminated).
int FrameMain(HINSTANCE instance, APPMAINPROC appmain, char** rawargs);
// Fills gArguments, gStartDir, gProgramDir, gAppName and gLocale from the raw vector and the
// argument files; makes gProgramDir the current directory.
void AcquireArguments(char** rawargs, int defaultlocale);
// Milliseconds since the frame started.
LONGLONG Milliseconds();
// The common controls library, with every window class of it registered. Loaded by the
// first window that may hold one of its controls rather than with the program: under Wine
// it costs each start some 30 ms, which a run without windows (a very silent one) saves.
// NULL when it cannot be loaded.
HMODULE CommonControls();

}  // namespace QUENDALAPP
