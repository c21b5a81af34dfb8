// Taking the environment blocks out of the shell files again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace claude_setup {

// What stays of a shell text once its environment blocks are out.
struct EnvBlockRemoval {
  // In order: views of the text, and short constants with static storage
  // that stand in for dropped lines. Together the new text.
  std::vector<std::string_view> pieces;
  int count = 0;  // what was removed; 0 when nothing was
};

// Finds what _remove_env_block_from_text removes, without touching the
// text: the pieces stay valid as long as the text does.
EnvBlockRemoval plan_env_block_removal(std::string_view text, bool exact_bytes = false);

// Removes every marker span; when there is none, drops the block's single
// lines instead. Works in the buffer it is given and hands it back with the
// count removed. `exact_bytes` is for content that decoded in no encoding:
// every byte outside what is removed stays as it was, and no line feed is
// added at the end.
std::pair<std::string, int> _remove_env_block_from_text(std::string text, bool exact_bytes = false);

// Backs up and cleans one shell file; the count of what was removed, or
// nothing when the file could not be read or rewritten (said in a line of
// its own): no count can then be given for it.
std::optional<int> _clean_env_file(const std::string& path);

}  // namespace claude_setup
