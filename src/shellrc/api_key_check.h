// Whether a typed API key can go into the environment block as it is.
#pragma once

#include <string_view>

namespace claude_setup {

// True when the trimmed `key` holds something that does not show when typed
// (a control or format character, a space other than U+0020, a code point
// that displays may draw as nothing, bytes that are not UTF-8; see
// base/invisible_characters.h) or the markers' own text, which would
// end the block inside the key's line on removal. The relay would refuse the
// first kind, and the second would leave the key behind at uninstall.
bool is_refused_api_key(std::string_view key);

}  // namespace claude_setup
