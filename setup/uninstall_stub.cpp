// Removal mode placeholder: this build carries no uninstaller yet.
#include "runtime/quendal.h"
#include "setup/main.h"

namespace SETUP {

int Uninstall(const STRING& program) {
    Logit("SETUP::Uninstall removal is not part of this build (%s)\n", program.Printable());
    return 0;
}

}  // namespace SETUP
