// Installing nvm and, through it, the Node.js LTS release.
#pragma once

#include <string>

#include "config/network_mode.h"
#include "config/startup_values.h"
#include "exec/child_environment.h"
#include "exec/command_runner.h"
#include "shellrc/nvm_init.h"

namespace claude_setup {

inline const std::string NVM_VERSION = "v0.39.7";
inline const std::string NVM_INSTALL_URL = std::string(settings::kScriptHost) + "/nvm-sh/nvm/" + NVM_VERSION + "/install.sh";
inline const std::string NVM_INSTALL_SH = "curl -fsSL " + NVM_INSTALL_URL + " | bash";

// Loads nvm in a login bash, installs the LTS release, makes it the default and
// ends with the version checks that decide its exit status.
inline const std::string NODE_LTS_CMD =
    "bash -lc \"" + nvm_load_in_double_quotes() + "; " +
    R"(nvm install --lts && nvm alias default \"lts/*\" && nvm use default; node --version && npm --version")";

// Commands through a login bash that loads nvm first.
inline const std::string NVM_SOURCE_PREFIX = NVM_QUIET_LOAD + "; ";
// Prints the path of the node that nvm made current.
inline const Argv LOGIN_BASH_NODE_PATH_CMD = {"bash", "-lc", NVM_SOURCE_PREFIX + "nvm which current"};

// What nvm reads for the address it downloads Node.js from.
inline constexpr const char* NVM_MIRROR_VARIABLE = "NVM_NODEJS_ORG_MIRROR";

// The environment that the Node LTS command line gets over the program's:
// the Node.js mirror in domestic mode, when one is set; else nothing.
EnvironmentEntries node_lts_environment(NetworkMode network_mode);

// True only when the Node LTS command line exited with status 0. Then the
// directory of nvm's node joins the search path when it holds node and npm.
bool install_nvm_and_node_lts(NetworkMode network_mode);

}  // namespace claude_setup
