// Whether a text holds something that does not show when typed: a control
// character or bytes that are not UTF-8.
#pragma once

#include <string_view>

namespace claude_setup {

// True when `text` is not valid UTF-8 or holds U+0000 to U+001F or U+007F.
bool has_control_or_invalid_bytes(std::string_view text);

}  // namespace claude_setup
