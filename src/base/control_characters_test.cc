#include "base/control_characters.h"

#include <gtest/gtest.h>

#include <string>

namespace claude_setup {
namespace {

TEST(ControlCharacters, FindsControlsAndInvalidBytes) {
  struct Case {
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"", false},
      {"sk-ant-api03-AbC_xyz-42", false},
      {"key with inner spaces", false},
      {"密钥\u3000中文", false},
      {"\u0085\u200b", false},              // C1 and zero-width characters are not in the range
      {"sk-abc\x1b[Ddef", true},            // an arrow key pressed while typing
      {std::string("sk\0abc", 6), true},    // NUL
      {"sk-abc\x7f", true},                 // DEL
      {"sk\tabc", true},
      {"\x1f", true},
      {" ", false},
      {"sk-\xff-abc", true},                // not UTF-8
      {"sk-\xe4\xb8", true},                // cut-off sequence
      {"\xc0\xaf", true},                   // overlong '/'
  };
  for (const Case& c : cases) EXPECT_EQ(has_control_or_invalid_bytes(c.text), c.refused) << c.text;
}

}  // namespace
}  // namespace claude_setup
