// Diagnostic log and assertion handler, usable from any thread from the first line of the
// program to its last.
//
// The log is off until a logging switch (LogitOption) opens it. Each piece of text is written
// under one lock with one write call; a line starts with "[seconds:thread] ".
//
// A failed assertion is written to the log and appended to "assert.log" in the current
// directory, then a box asks whether to go on. The box is not shown when gNoAssert is set
// ("/NOASSERT") or for the logging-only form. Answering No records the box text as the crash
// reason, runs the crash report when one is set up (gpfnCrashReport) and then ends the
// process with exit code 3.
#pragma once

#include <windows.h>

#include "base/strings.h"

// Level mask: the low 4 bits are a verbosity, the bits above select categories.
extern DWORD gLogitMask;
// File logging or debugger output is on.
extern BOOL gLogitActive;
// Failed assertions show no box.
extern BOOL gNoAssert;
// Failed assertions of the process so far (for harnesses that feed outside input).
extern volatile LONG gAssertCount;
// The maker's name, first word of the assertion box title.
extern STRING gVendorName;

// Set by the crash-report module: raises the dump kind ("/CRASHDUMP", "/LOGITHARD").
extern BOOL (*gpfnSetCrashDump)(int kind);
// Set by the crash-report module once its handler is installed: writes the report when the
// user stops the program from the assertion box. It may return; the process then ends.
extern void (*gpfnCrashReport)(void);
// Set by a program that collects failed checks as findings of its own (the distribution
// builder reads a maker's files with the installer's code): called first for every failed
// assertion; when it returns TRUE the assertion is neither logged nor shown.
extern BOOL (*gpfnAssertHook)(const char* condition, const char* file, int line, const char* message);
// Why the program stopped; the first reason recorded stays. Empty when there is none.
extern char gCrashReason[4096];

// Writes one piece of log text when logging is on; returns 1 when it wrote, 0 otherwise.
int Logit(const char* fmt, ...) QUENDAL_PRINTF(1, 2);
int LogitV(const char* fmt, va_list args);
// As Logit, only when the level passes the mask. A NULL fmt writes nothing and tells whether
// a line of that level would be written.
int LogitLevel(int level, const char* fmt, ...) QUENDAL_PRINTF(2, 3);
// Carries out one logging switch ("/LOGIT", "/LOG:n", "/NOASSERT", ...; "-" counts as "/");
// returns TRUE when the option was one of them.
BOOL LogitOption(const char* option);
// The file the log writes to; empty when it writes to none (or to the console).
STRING LogFileName();

// Reports a failed check (ok == 0). message may be NULL; quiet != 0 logs without a box.
// Returns TRUE when the program may go on.
BOOL Assert(int ok, const char* condition, const char* file, int line, const char* message,
            int quiet = 0);
// As Assert, with a printf-style message.
BOOL AssertFormat(int ok, const char* condition, const char* file, int line, int quiet,
                  const char* fmt, ...) QUENDAL_PRINTF(6, 7);

// The condition's source text is the assertion text, so write conditions the way the log
// should show them ("rc!=WAIT_FAILED", "this->hev").
#define ASSERT(cond) ((cond) ? TRUE : Assert(0, #cond, __FILE__, __LINE__, NULL, 0))
#define ASSERTMSG(cond, ...) ((cond) ? TRUE : AssertFormat(0, #cond, __FILE__, __LINE__, 0, __VA_ARGS__))
// Logging-only form: written to the log and to assert.log, never a box.
#define ASSERTLOG(cond, ...) ((cond) ? TRUE : AssertFormat(0, #cond, __FILE__, __LINE__, 1, __VA_ARGS__))
