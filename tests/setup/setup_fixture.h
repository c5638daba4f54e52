// Runs setup.exe as a separate process from a fresh folder of its own, as a product's
// distribution folder would hold it, and reads back what it did.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "uidriver.h"
#include "tests/support/scratch.h"

namespace setuptest {

constexpr DWORD kExitWait = 30000;

// Folder of the built program and its language modules; of the built stand-ins; of the
// crash probe.
std::string BinFolder();
std::string ProbeFolder();

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
using scratch::RemoveTree;
// Occurrences of part in text.
int Count(const std::string& text, const std::string& part);

// A text of a language module ("english", "hungarian", ...) as a message box shows it.
std::string ModuleText(const std::string& language, int id);
std::string ModuleBoxText(const std::string& language, int id);

// The HKEY_LOCAL_MACHINE\Software\Quendal\<key> value's type and bytes; false when missing.
bool ReadVendorValue(const std::string& key, const std::string& name, DWORD* type, std::string* bytes);
bool VendorKeyExists(const std::string& key);
void DeleteVendorKey(const std::string& key);

class SetupRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside the program's folder.
    std::string At(const std::string& name) const { return Dir + "\\" + name; }
    // A second folder of the test, outside the program's folder.
    std::string Other() const { return Dir + ".other"; }
    // The log switch naming the test's log file, ready for a command line.
    std::string LogSwitch() const { return "\"/LOGIT:" + At("setup.log") + "\""; }
    std::string Log() const { return ReadText(At("setup.log")); }

    // Starts the program of the folder (setup.exe unless told) with arguments.
    void Start(uidriver::UIPROCESS& process, const std::string& arguments, const std::string& workdir = "",
               const std::vector<std::string>& environment = {}, const std::string& program = "setup.exe");
    // Runs the program to its end with no window to answer; the exit code, -1 when it did
    // not end in time (it is killed then).
    int Run(const std::string& arguments, const std::string& workdir = "",
            const std::vector<std::string>& environment = {});
    // Waits for the program's message box, checks that its text contains part, presses
    // button and returns the text.
    std::string Answer(uidriver::UIPROCESS& process, const std::string& part, int button,
                       std::string* title = nullptr);
    // Waits for the end of the program; its exit code, -1 on timeout.
    int Finish(uidriver::UIPROCESS& process);

    // Puts a built stand-in of the hook module beside the program (or into folder).
    void PlaceHook(const std::string& standin, const std::string& folder = "");

    std::string Dir;
};

}  // namespace setuptest
