// The package the package phases handle, and the npm command lines that more
// than one of them runs.
#pragma once

#include "exec/fixed_argv.h"

namespace claude_setup {

inline constexpr char CLAUDE_PACKAGE[] = "@anthropic-ai/claude-code";

inline constexpr FixedArgv CLAUDE_VERSION_CMD{"claude", "--version"};

inline constexpr FixedArgv NPM_PREFIX_GET_CMD{"npm", "config", "get", "prefix"};
inline constexpr FixedArgv NPM_PREFIX_DELETE_CMD{"npm", "config", "delete", "prefix"};

}  // namespace claude_setup
