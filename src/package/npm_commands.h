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
// Followed by a path: the prefix of that install alone, whatever npm's settings say.
inline const std::string NPM_PREFIX_OPTION = "--prefix=";
// Where a global install under a prefix puts the package's commands.
inline const std::string NPM_PREFIX_BIN = "/bin";
inline const Argv NPM_PREFIX_GET_CMD = {"npm", "config", "get", "prefix"};
inline const Argv NPM_PREFIX_DELETE_CMD = {"npm", "config", "delete", "prefix"};

// Exits 0 when the package is installed globally; 1 with an empty tree and
// nothing on standard error when it is not.
inline const Argv NPM_LS_CMD = {"npm", "ls", "-g", "--depth=0", CLAUDE_PACKAGE};
// How that tree's last line ends when the package is not there.
inline const std::string NPM_LS_EMPTY_TREE = "(empty)";
inline const Argv NPM_UNINSTALL_CMD = {"npm", "uninstall", "-g", CLAUDE_PACKAGE};

}  // namespace claude_setup
