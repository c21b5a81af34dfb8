#include "package/permission_error.h"

#include <array>

namespace claude_setup {

namespace {
constexpr std::array<std::string_view, 2> kPermissionCodes = {"EACCES", "EPERM"};

// Letters, digits and the underscore continue a word; anything else ends it.
bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool has_whole_word(std::string_view text, std::string_view word) {
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    const bool starts = at == 0 || !is_word_char(text[at - 1]);
    const bool ends = end == text.size() || !is_word_char(text[end]);
    if (starts && ends) return true;
  }
  return false;
}
}  // namespace

bool names_permission_error(std::string_view error_text) {
  for (const std::string_view code : kPermissionCodes) {
    if (has_whole_word(error_text, code)) return true;
  }
  return false;
}

}  // namespace claude_setup
