// The npm command lines of the package phases, and the package they handle.
#pragma once

#include <optional>
#include <string>

#include "exec/command_runner.h"
#include "exec/search_path.h"

namespace claude_setup {

inline const std::string CLAUDE_PACKAGE = "@anthropic-ai/claude-code";

inline const Argv CLAUDE_VERSION_CMD = {"claude", "--version"};

inline const Argv NPM_REG_GET_CMD = {"npm", "config", "get", "registry"};
// The registry address follows as a fifth argument.
inline const Argv NPM_REG_SET_CMD = {"npm", "config", "set", "registry"};
inline const Argv NPM_REG_DELETE_CMD = {"npm", "config", "delete", "registry"};

inline const Argv NPM_INSTALL_CMD = {"npm", "install", "-g", CLAUDE_PACKAGE};
// "prefix=<path>" follows as one fourth argument.
inline const Argv NPM_SET_CMD = {"npm", "config", "set"};
inline const std::string NPM_PREFIX_ASSIGNMENT = "prefix=";
inline const Argv NPM_PREFIX_GET_CMD = {"npm", "config", "get", "prefix"};
inline const Argv NPM_PREFIX_DELETE_CMD = {"npm", "config", "delete", "prefix"};

inline const Argv NPM_UNINSTALL_CMD = {"npm", "uninstall", "-g", CLAUDE_PACKAGE};

inline constexpr const char* SUDO = "sudo";

// `cmd` run by sudo. sudo searches its own path, which holds neither
// Homebrew's nor nvm's directories, so the program goes by the absolute path
// that our search path gives (by its name when there is none: sudo reports it).
inline Argv through_sudo(Argv cmd) {
  if (const std::optional<std::string> found = which(cmd.front())) cmd.front() = *found;
  cmd.insert(cmd.begin(), SUDO);
  return cmd;
}

}  // namespace claude_setup
