#include "base/invisible_characters.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "base/utf8_text.h"

namespace claude_setup {

namespace {
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Made by scripts/invisible-code-points.py from Unicode 15.0's data;
// invisible_characters_test.cc compares it with the data files installed.
constexpr CodePointRange kInvisibleRanges[] = {
    {0x0000, 0x001F},
    {0x007F, 0x00A0},
    {0x00AD, 0x00AD},
    {0x034F, 0x034F},
    {0x0600, 0x0605},
    {0x061C, 0x061C},
    {0x06DD, 0x06DD},
    {0x070F, 0x070F},
    {0x0890, 0x0891},
    {0x08E2, 0x08E2},
    {0x115F, 0x1160},
    {0x1680, 0x1680},
    {0x17B4, 0x17B5},
    {0x180B, 0x180F},
    {0x2000, 0x200F},
    {0x2028, 0x202F},
    {0x205F, 0x206F},
    {0x3000, 0x3000},
    {0x3164, 0x3164},
    {0xD800, 0xDFFF},
    {0xFDD0, 0xFDEF},
    {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFFB},
    {0xFFFE, 0xFFFF},
    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD},
    {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0x1FFFE, 0x1FFFF},
    {0x2FFFE, 0x2FFFF},
    {0x3FFFE, 0x3FFFF},
    {0x4FFFE, 0x4FFFF},
    {0x5FFFE, 0x5FFFF},
    {0x6FFFE, 0x6FFFF},
    {0x7FFFE, 0x7FFFF},
    {0x8FFFE, 0x8FFFF},
    {0x9FFFE, 0x9FFFF},
    {0xAFFFE, 0xAFFFF},
    {0xBFFFE, 0xBFFFF},
    {0xCFFFE, 0xCFFFF},
    {0xDFFFE, 0xE0FFF},
    {0xEFFFE, 0xEFFFF},
    {0xFFFFE, 0xFFFFF},
    {0x10FFFE, 0x10FFFF},
};
}  // namespace

bool is_invisible_code_point(char32_t cp) {
  const auto* after = std::upper_bound(std::begin(kInvisibleRanges), std::end(kInvisibleRanges), cp,
                                       [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return after != std::begin(kInvisibleRanges) && cp <= std::prev(after)->last;
}

bool has_invisible_or_invalid(std::string_view text) {
  if (!is_valid_utf8(text)) return true;
  for (size_t pos = 0; pos < text.size();) {
    if (is_invisible_code_point(next_code_point(text, &pos))) return true;
  }
  return false;
}

}  // namespace claude_setup
