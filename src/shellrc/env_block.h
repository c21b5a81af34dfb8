// The marker-fenced block of environment variables appended to the shell files.
#pragma once

#include <string>
#include <string_view>

namespace claude_setup {

inline const std::string MARKER_START = "# ==== Claude Code 环境变量（自动写入） START ====";
inline const std::string MARKER_END = "# ==== Claude Code 环境变量（自动写入） END ====";

// How the block's lines begin: written so, and found so when the fence is
// gone.
inline constexpr std::string_view EXPORT_BASE_URL = "export ANTHROPIC_BASE_URL=";
inline constexpr std::string_view EXPORT_API_KEY = "export ANTHROPIC_API_KEY=";
inline constexpr std::string_view EXPORT_AUTH_TOKEN = "export ANTHROPIC_AUTH_TOKEN=";
// The guard that puts the npm bin directory on PATH: its `if` line ends in
// GUARD_THEN, its body is the export, and GUARD_FI closes it. `bin_word` is
// the bin path escaped for double quotes.
inline constexpr std::string_view GUARD_THEN = "then";
inline constexpr std::string_view GUARD_FI = "fi";
std::string guard_if_prefix(const std::string& bin_word);
std::string guard_export_prefix(const std::string& bin_word);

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
