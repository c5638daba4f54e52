#include "setup/setupglobals.h"

#include "runtime/quendal.h"

PFNSETUPHOOK fpSetupHook = SETUP::SetupHookDummy;
PFNNEWSETUPHOOK fpNewSetupHook = SETUP::NewSetupHookDummy;

HASH gSetupConfig;
STRING gInstallDir;
STRING gProductTitle;
STRING gInstallType;
STRING gCeAppMgrPath;
STRING gProgramGroupDir;
STRING gCommonGroup;

namespace SETUP {

BOOL SETUPHOOK_CALL SetupHookDummy(int event, const char* text) { return TRUE; }

BOOL HasProductHook()
{
    return (fpSetupHook && fpSetupHook != SetupHookDummy) ||
           (fpNewSetupHook && fpNewSetupHook != NewSetupHookDummy);
}

int SETUPHOOK_CALL NewSetupHookDummy(int event, int value, void* text1, void* text2, void* text3,
                                     void* data) {
    Logit("SETUP::NewSetupHookDummy %d %d %p\n", event, value, data);
    return 1;
}

}  // namespace SETUP
