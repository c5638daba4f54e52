// The language module of the build that the in-process page and wizard tests run on, bound
// as the program binds its own: the program's globals for the module, the main thread and
// the language, with failed assertions logged rather than shown.
#pragma once

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "runtime/frameglobals.h"
#include "runtime/quendal.h"
#include "uidriver.h"

namespace langmodule {

// The module file in folder (the build's Linux path), loaded as the program loads it; NULL
// when it cannot be loaded.
inline HMODULE Load(const char* folder, const char* file)
{
    std::string path = uidriver::WindowsPath(folder) + "\\" + file;
    return LoadLibraryA(path.c_str());
}

// Binds the English module of folder for the whole test program and lets it go at the end.
class ENVIRONMENT : public ::testing::Environment {
public:
    explicit ENVIRONMENT(const char* folder) : Folder(folder) {}

    void SetUp() override
    {
        gInstance = GetModuleHandleA(NULL);
        gMainThreadId = GetCurrentThreadId();
        gLocale = 9;
        gNoAssert = TRUE;
        Module = Load(Folder, "setupenglish.dll");
        ASSERT_NE(Module, (HMODULE)NULL) << "setupenglish.dll not found in " << uidriver::WindowsPath(Folder);
        gResourceModule = Module;
    }
    void TearDown() override
    {
        gResourceModule = gInstance;
        if (Module) FreeLibrary(Module);
    }

    HMODULE Module = NULL;

private:
    const char* const Folder;
};

}  // namespace langmodule
