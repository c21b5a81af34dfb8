// The installer's main flow: platform test, start screen, menu, then the
// install or the uninstall, each ending with a pause.
#pragma once

#include "app/exit_status.h"

namespace claude_setup {

// The driver. Returns the exit status for the entry to end with.
ExitStatus main();

}  // namespace claude_setup
