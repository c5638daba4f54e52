// The built-in product hooks that the install driver and the uninstaller choose from.
#include "setup/hooks/vexhook.h"
#include "setup/install.h"

namespace SETUP {

PFNNEWSETUPHOOK ProductHookFunction(PRODUCTHOOK hook)
{
    switch (hook) {
    case PRODUCTHOOK_LEGACY:
        return NewSetupHookVEX;
    case PRODUCTHOOK_VERSION5:
        return NewSetupHookVEX5;
    case PRODUCTHOOK_VERSION6:
        return NewSetupHookVEX6;
    default:
        return NULL;
    }
}

}  // namespace SETUP
