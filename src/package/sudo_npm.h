// npm run as root through sudo, with a cache folder of its own.
#pragma once

#include "exec/command_runner.h"

namespace claude_setup {

// What sudo runs, through the system shell: npm (the arguments from the
// second on), then the removal of the cache folder (the first argument) as
// root, in the same run, so that no second password is asked. A signal that
// ends npm still lets the removal run. Paths reach the shell only as
// arguments, never inside the line.
inline constexpr const char* SUDO_NPM_SCRIPT =
    "c=$1; shift; trap : INT QUIT TERM HUP; \"$@\"; s=$?; /bin/rm -rf -- \"$c\"; exit $s";

// Runs the npm command `npm_cmd` through sudo, which may ask for a password
// on the terminal. sudo keeps the user's HOME on a Mac, so npm as root would
// leave root-owned cache and log files in the user's ~/.npm, where the user's
// own npm then fails; it gets a temporary cache folder instead, which is gone
// again when this returns, or a WARN line says how to remove it. Without such
// a folder sudo does not run: the result then says why.
CommandResult run_npm_through_sudo(const Argv& npm_cmd);

}  // namespace claude_setup
