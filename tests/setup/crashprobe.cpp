// A program on the application frame that fails on request, for the crash-report tests:
// "/FAULT" writes through a null pointer, "/ASSERT" raises an assertion. It binds setup's
// language module, so its reports carry setup's name and version.
#include "runtime/crashreport.h"
#include "runtime/quendal.h"
#include "runtime/quendal_win32.h"

int AppMain(int argc, char** argv, char** envp) {
    LoadLanguageModule(STRING(argv[0]), STRING("setup"), STRING("1.00"));
    // The tests open no web browser.
    gCrashUploadPage = "";
    if (TestArg("FAULT")) {
        // The system's own fault handling writes its report to the standard streams, which
        // would land in the test's output.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
        HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, NULL);
        SetStdHandle(STD_OUTPUT_HANDLE, nul);
        SetStdHandle(STD_ERROR_HANDLE, nul);
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (TestArg("ASSERT")) ASSERT(argc < 0);
    return 7;
}
