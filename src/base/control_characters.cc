#include "base/control_characters.h"

#include "base/utf8_text.h"

namespace claude_setup {

namespace {
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
}  // namespace

bool has_control_or_invalid_bytes(std::string_view text) {
  if (!is_valid_utf8(text)) return true;
  // In valid UTF-8 every byte below 0x80 is an ASCII character of its own.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < kFirstPrintable || byte == kDelete) return true;
  }
  return false;
}

}  // namespace claude_setup
