// The npm command lines of the package phases, and the package they handle.
#pragma once

#include <string>

#include "exec/command_runner.h"

namespace claude_setup {

inline const std::string CLAUDE_PACKAGE = "@anthropic-ai/claude-code";

inline const Argv CLAUDE_VERSION_CMD = {"claude", "--version"};

inline const Argv NPM_REG_GET_CMD = {"npm", "config", "get", "registry"};

inline const Argv NPM_INSTALL_CMD = {"npm", "install", "-g", CLAUDE_PACKAGE};
// Followed by the mirror's address, as one more argument of each install
// attempt: the mirror serves that run alone, and npm's settings stay as they are.
inline const std::string NPM_REGISTRY_OPTION = "--registry=";
// "prefix=<path>" follows as one fourth argument.
inline const Argv NPM_SET_CMD = {"npm", "config", "set"};
inline const std::string NPM_PREFIX_ASSIGNMENT = "prefix=";
inline const Argv NPM_PREFIX_GET_CMD = {"npm", "config", "get", "prefix"};
inline const Argv NPM_PREFIX_DELETE_CMD = {"npm", "config", "delete", "prefix"};

inline const Argv NPM_UNINSTALL_CMD = {"npm", "uninstall", "-g", CLAUDE_PACKAGE};

}  // namespace claude_setup
