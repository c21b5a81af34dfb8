#include "shellrc/api_key_check.h"

#include <string>

#include "base/control_characters.h"
#include "base/utf8_text.h"
#include "shellrc/env_block.h"

namespace claude_setup {

namespace {
// What both markers begin with, up to the word that tells them apart.
std::string_view marker_text() { return std::string_view(MARKER_START).substr(0, MARKER_START.rfind(" START")); }

// C1 controls, the format characters that take no room (soft hyphen,
// zero-width and direction marks) and the line and paragraph separators.
bool is_invisible(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069) ||
         cp == 0xFEFF;
}
}  // namespace

bool is_refused_api_key(std::string_view key) {
  if (has_control_or_invalid_bytes(key)) return true;
  for (size_t pos = 0; pos < key.size();) {
    if (is_invisible(next_code_point(key, &pos))) return true;
  }
  return key.find(marker_text()) != std::string_view::npos;
}

}  // namespace claude_setup
