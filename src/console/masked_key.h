// The line that confirms a hidden key without showing it.
#pragma once

#include <string>
#include <string_view>

namespace claude_setup {

// The text of the INFO line shown once a typed `key` (trimmed, UTF-8) is
// accepted: its last four characters and its length in characters, so that a
// key pasted twice at the unseen prompt shows before it is saved. A key of
// eight characters or fewer would give away half of itself or more: only its
// length shows then.
std::string masked_key_text(std::string_view key);

}  // namespace claude_setup
