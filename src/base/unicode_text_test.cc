#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace claude_setup {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"  key  ", "key"},
      {"a b", "a b"},                                    // inner space stays
      {"\t\n\v\f\r x \r\n", "x"},
      {"\u3000密钥\u3000", "密钥"},                      // ideographic space
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u0085x", "x"},
      {"\x1c\x1d\x1e\x1fx\x1f", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},                // zero-width space is not white space
      {"\u3000", ""},
      {"\xff x \xfe", "\xff x \xfe"},                    // invalid bytes at an end stay
      {" \xe3\x80", "\xe3\x80"},                         // a cut-off sequence is not white space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.in), c.want) << "input: " << c.in;
    EXPECT_EQ(trim_view(c.in), c.want) << "input: " << c.in;
  }
}

TEST(Utf8, ValidityCheck) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("ascii"));
  EXPECT_TRUE(is_valid_utf8("中文 \U0001F600"));
  EXPECT_FALSE(is_valid_utf8("\xff"));
  EXPECT_FALSE(is_valid_utf8("\xc0\x80"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xe4\xb8"));          // truncated
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
  // Long ASCII runs are checked a word at a time: bytes past a run, at any offset.
  for (size_t run = 0; run < 17; ++run) {
    const std::string ascii(run, 'a');
    EXPECT_TRUE(is_valid_utf8(ascii + "中" + ascii)) << run;
    EXPECT_FALSE(is_valid_utf8(ascii + "\xff" + ascii)) << run;
    EXPECT_FALSE(is_valid_utf8(ascii + "\xe4\xb8")) << run;
  }
}

TEST(Newlines, CrLfAndLoneCrBecomeLf) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb\rc\n\r\n\r", "a\nb\nc\n\n\n"},
      {"\r\r\n", "\n\n"},
      {"no carriage return\n", "no carriage return\n"},
      {"\r\n\r\n\xff\r", "\n\n\xff\n"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(normalize_newlines(in), want);
    std::string text = in;
    normalize_newlines_in_place(&text);
    EXPECT_EQ(text, want);
  }
}

TEST(Decode, CodeSets) {
  // Plain ASCII code sets (the C locale) decode as UTF-8, as on macOS.
  EXPECT_EQ(decode_from_codeset("中", "ANSI_X3.4-1968"), std::optional<std::string>("中"));
  EXPECT_EQ(decode_from_codeset("中", "UTF-8"), std::optional<std::string>("中"));
  EXPECT_EQ(decode_from_codeset("\xff", "UTF-8"), std::nullopt);
  EXPECT_EQ(decode_from_codeset("\xd6\xd0\xce\xc4", "GB18030"), std::optional<std::string>("中文"));
  EXPECT_EQ(decode_from_codeset("caf\xe9", "ISO-8859-1"), std::optional<std::string>("café"));
  EXPECT_EQ(decode_from_codeset("\x81", "GB18030"), std::nullopt);  // lone lead byte
}

TEST(AsciiLower, LeavesNonAsciiAlone) { EXPECT_EQ(ascii_lower("Y É"), "y É"); }

}  // namespace
}  // namespace claude_setup
