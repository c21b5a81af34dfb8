// The marker-fenced block of environment variables appended to the shell files.
#pragma once

#include <string>

namespace claude_setup {

inline const std::string MARKER_START = "# ==== Claude Code 环境变量（自动写入） START ====";
inline const std::string MARKER_END = "# ==== Claude Code 环境变量（自动写入） END ====";

// Backslash, double quote, dollar and backquote get a backslash each, so a
// double-quoted shell word holds the key (or a path) literally.
std::string escape_for_double_quotes(const std::string& value);

// The exact text appended to each shell file: a line feed, then the block.
// `bin` is the npm bin directory that the PATH guard adds.
std::string build_env_block(const std::string& base_url, const std::string& api_key, const std::string& bin);

// Appends the block to ENV_ZSH and ENV_BASH; reports everything itself.
// True when at least one of them took the block.
bool write_env_block(const std::string& api_key);

}  // namespace claude_setup
