// npm run as root through sudo, with a cache folder of its own.
#pragma once

#include "exec/command_runner.h"

namespace claude_setup {

// Runs the npm command `npm_cmd` through sudo, which may ask for a password
// on the terminal. sudo keeps the user's HOME on a Mac, so npm as root would
// leave root-owned cache and log files in the user's ~/.npm, where the user's
// own npm then fails; it gets a temporary cache folder instead, removed again
// before this returns.
CommandResult run_npm_through_sudo(const Argv& npm_cmd);

}  // namespace claude_setup
