// The lines that make a shell load nvm.
#pragma once

#include <array>
#include <string>

namespace claude_setup {

inline const std::array<std::string, 3> NVM_INIT_SNIPPET = {
    R"(export NVM_DIR="$HOME/.nvm")",
    R"([ -s "$NVM_DIR/nvm.sh" ] && . "$NVM_DIR/nvm.sh"  # This loads nvm)",
    R"([ -s "$NVM_DIR/bash_completion" ] && . "$NVM_DIR/bash_completion"  # This loads nvm bash_completion)",
};
inline const std::string NVM_INIT_HEADER = "# ==== NVM 初始化（自动写入） ====";

// What is appended to a file that lacks the lines: a line feed, the header and
// the three snippet lines, each ending with a line feed.
std::string nvm_init_text();

// True when at least one snippet line occurs nowhere in `text`, even inside a
// longer line or a comment.
bool lacks_nvm_init(const std::string& text);

// True when NVM_DIR holds an entry named nvm.sh.
bool has_nvm();

// Appends the init lines to each shell file that lacks one of them.
void ensure_nvm_init_in_shell();

}  // namespace claude_setup
