// The installer's main flow: platform test, start screen, menu, then the
// install or the uninstall, each ending with a pause.
#pragma once

#include "app/exit_status.h"
#include "base/directory_lock.h"

namespace claude_setup {

// True on macOS; otherwise prints the ERR line and returns false.
bool require_macos();

// False, after the ERR line, when the program runs as root in a home that
// anyone but root could change (`sudo` keeps the user's HOME): every file
// there is the user's to plant links in, and root would follow them; nor
// may anyone be able to swap the home, or a folder above it, for another
// during the run. A home that does not exist is refused too.
bool require_own_home();

// Takes `lock` on the home directory for the rest of the run; false, after
// the ERR line, when another run holds it. Where no lock can be had at all,
// a WARN line says so and the run goes on.
bool require_single_run(DirectoryLock& lock);

// The driver. Returns the exit status for the entry to end with.
ExitStatus main();

}  // namespace claude_setup
