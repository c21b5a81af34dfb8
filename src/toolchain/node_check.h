// The Node.js check that runs before the package is installed.
#pragma once

#include <string>

#include "config/network_mode.h"
#include "config/startup_values.h"
#include "exec/command_runner.h"
#include "toolchain/nvm_bootstrap.h"

namespace claude_setup {

inline const Argv NODE_VERSION_CMD = {"node", "--version"};
inline const Argv NPM_VERSION_CMD = {"npm", "--version"};

// Checks through a login bash after nvm was installed.
inline const Argv LOGIN_BASH_NODE_VERSION_CMD = {"bash", "-lc", NVM_SOURCE_PREFIX + "node --version"};
inline const Argv LOGIN_BASH_NPM_VERSION_CMD = {"bash", "-lc", NVM_SOURCE_PREFIX + "npm --version"};

inline const std::string NODE_DOWNLOAD_URL = std::string(settings::kNodeDownloadHost) + "/en/download/";

// Makes sure node and npm answer, working down Homebrew, nvm and the
// download page; false only when the last check fails. `network_mode`
// decides where nvm downloads Node.js from.
bool ensure_node(NetworkMode network_mode);

}  // namespace claude_setup
