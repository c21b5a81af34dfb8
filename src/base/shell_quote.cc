#include "base/shell_quote.h"

#include <string_view>

namespace claude_setup {

namespace {
constexpr std::string_view kPlainPunctuation = "@%+=:,./-_";

bool is_plain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kPlainPunctuation.find(c) != std::string_view::npos;
}
}  // namespace

std::string shell_quote(const std::string& word) {
  bool plain = !word.empty();
  for (const char c : word) plain = plain && is_plain(c);
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace claude_setup
