// Whether a text holds something that does not show when typed: a code
// point that Unicode lets a display draw as nothing or as mere blank room,
// or bytes that are not UTF-8.
#pragma once

#include <string_view>

namespace claude_setup {

// True for a Default_Ignorable_Code_Point, a code point of general category
// Cc, Cf, Zl, Zp or Zs (U+0020 apart), a noncharacter or a surrogate.
bool is_invisible_code_point(char32_t cp);

// True when `text` is not valid UTF-8 or holds an invisible code point.
bool has_invisible_or_invalid(std::string_view text);

}  // namespace claude_setup
