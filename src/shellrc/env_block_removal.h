// Taking the environment blocks out of the shell files again.
#pragma once

#include <string>
#include <utility>

namespace claude_setup {

// Removes every marker span; when there is none, drops the block's single
// lines instead. Returns the new text and the count removed.
std::pair<std::string, int> _remove_env_block_from_text(const std::string& text);

// Backs up and cleans one shell file; the count of what was removed.
int _clean_env_file(const std::string& path);

}  // namespace claude_setup
