// The installer's main flow: platform test, start screen, menu, then the
// install or the uninstall, each ending with a pause.
#pragma once

#include "app/exit_status.h"
#include "base/directory_lock.h"

namespace claude_setup {

// True on macOS; otherwise prints the ERR line and returns false.
bool require_macos();

// False, after the ERR line, when the program runs as root in a home that
// belongs to someone else (`sudo` keeps the user's HOME): every file there
// is the user's to plant links in, and root would follow them.
bool require_own_home();

// Takes `lock` on the home directory for the rest of the run; false, after
// the ERR line, when another run holds it.
bool require_single_run(DirectoryLock& lock);

// The driver. Returns the exit status for the entry to end with.
ExitStatus main();

}  // namespace claude_setup
