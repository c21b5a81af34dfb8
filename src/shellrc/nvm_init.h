// The lines that make a shell load nvm.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/joined_text.h"

namespace claude_setup {

// Every way this program loads nvm is built from these: the two lines a
// shell file gets, and the quiet form for commands that only need nvm's
// tools and must print nothing else.
inline constexpr char NVM_DIR_EXPORT[] = R"(export NVM_DIR="$HOME/.nvm")";
inline constexpr char NVM_LOAD[] = R"([ -s "$NVM_DIR/nvm.sh" ] && . "$NVM_DIR/nvm.sh")";
inline constexpr char NVM_QUIET_LOAD[] = "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true";

// The snippet's second line.
inline constexpr auto NVM_LOAD_LINE = join_text(NVM_LOAD, "  # This loads nvm");
inline constexpr std::array<std::string_view, 3> NVM_INIT_SNIPPET = {
    NVM_DIR_EXPORT,
    NVM_LOAD_LINE,
    R"([ -s "$NVM_DIR/bash_completion" ] && . "$NVM_DIR/bash_completion"  # This loads nvm bash_completion)",
};
inline constexpr char NVM_INIT_HEADER[] = "# ==== NVM 初始化（自动写入） ====";

// NVM_DIR_EXPORT and NVM_LOAD as one command line inside a double-quoted
// word: joined by "; ", each double quote behind a backslash.
inline std::string nvm_load_in_double_quotes() {
  std::string out;
  for (const char c : std::string(NVM_DIR_EXPORT) + "; " + NVM_LOAD) {
    if (c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// What is appended to a file that lacks the lines: a line feed, the header and
// the three snippet lines, each ending with a line feed.
std::string nvm_init_text();

// True when at least one snippet line occurs nowhere in `text`, even inside a
// longer line or a comment.
bool lacks_nvm_init(const std::string& text);

// True when NVM_DIR/nvm.sh leads to a regular file.
bool has_nvm();

// Appends the init lines to each shell file that lacks one of them.
void ensure_nvm_init_in_shell();

}  // namespace claude_setup
