// Installation mode placeholder: this build carries no install driver yet.
#include "runtime/quendal.h"
#include "setup/main.h"

namespace SETUP {

int InstallDriver() {
    Logit("SETUP::InstallDriver installation is not part of this build\n");
    return 0;
}

}  // namespace SETUP
