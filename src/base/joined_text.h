// Text joined from string literals while compiling: a composed line then
// costs nothing at start-up and waits on no other constant being made first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace claude_setup {

// `N` characters and a closing NUL.
template <std::size_t N>
struct JoinedText {
  char chars[N + 1] = {};

  constexpr std::string_view view() const { return {chars, N}; }
  constexpr operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
};

// The literals `parts` one after the other, without their NULs.
template <std::size_t... Sizes>
constexpr JoinedText<(0 + ... + (Sizes - 1))> join_text(const char (&... parts)[Sizes]) {
  JoinedText<(0 + ... + (Sizes - 1))> joined;
  char* end = joined.chars;
  ((end = std::copy_n(parts, Sizes - 1, end)), ...);
  return joined;
}

}  // namespace claude_setup
