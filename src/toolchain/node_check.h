// The Node.js check that runs before the package is installed.
#pragma once

#include "config/network_mode.h"
#include "exec/fixed_argv.h"

namespace claude_setup {

inline constexpr FixedArgv NODE_VERSION_CMD{"node", "--version"};
inline constexpr FixedArgv NPM_VERSION_CMD{"npm", "--version"};

// Makes sure node and npm answer, working down Homebrew, nvm and the
// download page; false only when the last check fails. `network_mode`
// decides where nvm downloads Node.js from.
bool ensure_node(NetworkMode network_mode);

}  // namespace claude_setup
