// Every node and npm argument sequence the installer runs.
#pragma once

#include <string>
#include <vector>

namespace claude_setup {

using Argv = std::vector<std::string>;

inline const std::string CLAUDE_PACKAGE = "@anthropic-ai/claude-code";

inline const Argv NODE_VERSION_CMD = {"node", "--version"};
inline const Argv NPM_VERSION_CMD = {"npm", "--version"};
inline const Argv CLAUDE_VERSION_CMD = {"claude", "--version"};

inline const Argv NPM_REG_GET_CMD = {"npm", "config", "get", "registry"};
// The registry address follows as a fifth argument.
inline const Argv NPM_REG_SET_CMD = {"npm", "config", "set", "registry"};
inline const Argv NPM_REG_DELETE_CMD = {"npm", "config", "delete", "registry"};

inline const Argv NPM_INSTALL_CMD = {"npm", "install", "-g", CLAUDE_PACKAGE};
inline const Argv SUDO_NPM_INSTALL_CMD = {"sudo", "npm", "install", "-g", CLAUDE_PACKAGE};
// "prefix=<path>" follows as one fourth argument.
inline const Argv NPM_SET_CMD = {"npm", "config", "set"};
inline const std::string NPM_PREFIX_ASSIGNMENT = "prefix=";
inline const Argv NPM_PREFIX_GET_CMD = {"npm", "config", "get", "prefix"};
inline const Argv NPM_PREFIX_DELETE_CMD = {"npm", "config", "delete", "prefix"};

inline const Argv NPM_UNINSTALL_CMD = {"npm", "uninstall", "-g", CLAUDE_PACKAGE};
inline const Argv SUDO_NPM_UNINSTALL_CMD = {"sudo", "npm", "uninstall", "-g", CLAUDE_PACKAGE};

// Checks through a login bash after nvm was installed.
inline const std::string NVM_SOURCE_PREFIX = "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; ";
inline const Argv LOGIN_BASH_NODE_VERSION_CMD = {"bash", "-lc", NVM_SOURCE_PREFIX + "node --version"};
inline const Argv LOGIN_BASH_NPM_VERSION_CMD = {"bash", "-lc", NVM_SOURCE_PREFIX + "npm --version"};

// Argv with `extra` appended.
inline Argv with_arg(Argv argv, const std::string& extra) {
  argv.push_back(extra);
  return argv;
}

}  // namespace claude_setup
