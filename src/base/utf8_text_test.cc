#include "base/utf8_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/locale_encoding.h"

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

// Fed in pieces cut anywhere, the check gives what one look at the whole
// text gives: valid UTF-8 and, when asked, no CR.
TEST(Utf8, CheckInPieces) {
  const std::string long_ascii(70, 'a');
  const std::pair<std::string, bool> texts[] = {
      {"", true},
      {"中文 \U0001F600 é", true},
      {long_ascii + "中" + long_ascii + "\U0001F600", true},
      {"a\rb", false},
      {long_ascii + "\r" + long_ascii, false},
      {"中\r文", false},
      {"\xff", false},
      {"ab\xe4\xb8", false},           // cut off at the very end
      {"\xe4\xb8\x41", false},         // a continuation byte missing
      {"\xc0\x80", false},              // overlong
      {"\xed\xa0\x80", false},         // surrogate
      {"\xf4\x90\x80\x80", false},     // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", false},  // no such lead byte
      {"\x80", false},
  };
  for (const auto& [text, plain] : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(is_valid_utf8(text), plain || text.find('\r') != std::string::npos);
    for (size_t first = 0; first <= text.size(); ++first) {
      for (size_t second = first; second <= text.size(); ++second) {
        Utf8Check check(/*reject_cr=*/true);
        Utf8Check any_line_end(/*reject_cr=*/false);
        for (Utf8Check* c : {&check, &any_line_end}) {
          c->add(std::string_view(text).substr(0, first));
          c->add(std::string_view(text).substr(first, second - first));
          c->add(std::string_view(text).substr(second));
        }
        EXPECT_EQ(check.passed(), plain) << first << " " << second;
        EXPECT_EQ(any_line_end.passed(), is_valid_utf8(text)) << first << " " << second;
      }
    }
  }
}

// The plain runs go a word and four words at a time: a character placed at
// every offset of texts just shorter and longer than those strides, and cut
// off at the very end, in buffers of exactly the text's size so that the
// sanitizers see any read past it.
TEST(Utf8, CharactersAroundWordStrides) {
  struct Probe {
    std::string bytes;
    bool valid;  // as UTF-8 with any line ends
    bool has_cr;
  };
  const Probe probes[] = {
      {"\xc3\xa9", true, false},              // é
      {"\xe4\xb8\xad", true, false},          // 中
      {"\xf4\x8f\xbf\xbf", true, false},      // U+10FFFF
      {"\xee\x80\x80", true, false},          // U+E000, just past the surrogates
      {"\r", true, true},
      {"\r\n", true, true},
      {"\xed\xbf\xbf", false, false},          // the last surrogate
      {"\xed\xa0\x80", false, false},          // the first surrogate
      {"\xf4\x90\x80\x80", false, false},      // above U+10FFFF
      {"\xf0\x8f\xbf\xbf", false, false},      // overlong
      {"\xc0\xaf", false, false},              // overlong
      {"\xff", false, false},
      {"\x80", false, false},                  // a continuation byte alone
      {"\xe4\x41\x41", false, false},          // a continuation byte missing
  };
  const auto check_all = [](std::string_view text, bool want_valid, bool want_plain) {
    EXPECT_EQ(is_valid_utf8(text), want_valid);
    Utf8Check whole(/*reject_cr=*/true);
    whole.add(text);
    EXPECT_EQ(whole.passed(), want_plain);
    // Cut at every word boundary, the pieces keep the strides' alignment
    // of the whole.
    Utf8Check in_words(/*reject_cr=*/true);
    for (size_t at = 0; at < text.size(); at += 8) in_words.add(text.substr(at, 8));
    EXPECT_EQ(in_words.passed(), want_plain);
  };
  for (const size_t size : {7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65}) {
    for (const Probe& probe : probes) {
      for (size_t at = 0; at + probe.bytes.size() <= size; ++at) {
        SCOPED_TRACE(testing::Message() << "size " << size << " at " << at << " " << testing::PrintToString(probe.bytes));
        std::string text(size, 'a');
        text.replace(at, probe.bytes.size(), probe.bytes);
        const auto exact = std::make_unique<char[]>(size);
        std::memcpy(exact.get(), text.data(), size);
        check_all(std::string_view(exact.get(), size), probe.valid, probe.valid && !probe.has_cr);
      }
      // Cut off by the end of the buffer.
      for (size_t keep = 1; keep < probe.bytes.size() && keep <= size; ++keep) {
        SCOPED_TRACE(testing::Message() << "size " << size << " cut to " << keep << " "
                                        << testing::PrintToString(probe.bytes));
        std::string text(size - keep, 'a');
        text.append(probe.bytes, 0, keep);
        const auto exact = std::make_unique<char[]>(size);
        std::memcpy(exact.get(), text.data(), size);
        const bool cut_valid = probe.bytes == "\r\n";  // a CR alone is a whole character
        check_all(std::string_view(exact.get(), size), cut_valid, false);
      }
    }
  }
}

TEST(Utf8, NextCodePoint) {
  const std::string text = "a中\xff\U0001F600";
  size_t pos = 0;
  std::u32string got;
  while (pos < text.size()) got.push_back(next_code_point(text, &pos));
  EXPECT_EQ(got, U"a中\uFFFD\U0001F600");
  EXPECT_EQ(pos, text.size());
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
    std::string text = in;
    normalize_newlines_in_place(&text);
    EXPECT_EQ(text, want);
  }
}

TEST(DecodeLossy, Utf8ReplacesEachMaximalSubpart) {
  const std::string r = REPLACEMENT_CHARACTER;
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"中文 \U0001F600 ok", "中文 \U0001F600 ok"},
      {"added 3 packages \xff", "added 3 packages " + r},
      {"\xff\xfe", r + r},
      {"\x80x", r + "x"},                               // lone continuation byte
      {"\xc0\x80", r + r},                             // overlong: C0 never leads
      {"\xe0\x80\x80", r + r + r},                    // overlong three-byte form
      {"\xed\xa0\x80", r + r + r},                    // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},            // above U+10FFFF
      {"\xe4\xb8", r},                                // cut off at the end: one
      {"\xe4\xb8x\xe4\xb8\xad", r + "x中"},          // cut off before more text
      {"\xf0\x9f\x98" "A", r + "A"},
      {"a\xe4\xb8\xad\xad" "b", "a中" + r + "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.want) << "input: " << c.in;
    EXPECT_EQ(decode_lossy_from_codeset(c.in, "UTF-8"), c.want) << "input: " << c.in;
    EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.in)));
  }
}

TEST(AsciiLower, LeavesNonAsciiAlone) { EXPECT_EQ(ascii_lower("Y É"), "y É"); }

}  // namespace
}  // namespace claude_setup
