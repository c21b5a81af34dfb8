// Taking the environment blocks out of the shell files again.
#pragma once

#include <string>
#include <utility>

namespace claude_setup {

// Removes every marker span; when there is none, drops the block's single
// lines instead. Works in the buffer it is given and hands it back with the
// count removed. `exact_bytes` is for content that decoded in no encoding:
// every byte outside what is removed stays as it was, and no line feed is
// added at the end.
std::pair<std::string, int> _remove_env_block_from_text(std::string text, bool exact_bytes = false);

// Backs up and cleans one shell file; the count of what was removed.
int _clean_env_file(const std::string& path);

}  // namespace claude_setup
