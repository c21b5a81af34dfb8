#include "base/locale_encoding.h"

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "base/utf8_text.h"

namespace claude_setup {
namespace {

TEST(Decode, CodeSets) {
  // Plain ASCII code sets (the C locale) decode as UTF-8, as on macOS.
  EXPECT_EQ(decode_from_codeset("中", "ANSI_X3.4-1968"), std::optional<std::string>("中"));
  EXPECT_EQ(decode_from_codeset("中", "UTF-8"), std::optional<std::string>("中"));
  EXPECT_EQ(decode_from_codeset("\xff", "UTF-8"), std::nullopt);
  EXPECT_EQ(decode_from_codeset("\xd6\xd0\xce\xc4", "GB18030"), std::optional<std::string>("中文"));
  EXPECT_EQ(decode_from_codeset("caf\xe9", "ISO-8859-1"), std::optional<std::string>("café"));
  EXPECT_EQ(decode_from_codeset("\x81", "GB18030"), std::nullopt);  // lone lead byte
}

TEST(DecodeLossy, OtherCodeSetsThroughIconv) {
  const std::string r = REPLACEMENT_CHARACTER;
  EXPECT_EQ(decode_lossy_from_codeset("\xd6\xd0\xce\xc4", "GB18030"), "中文");
  EXPECT_EQ(decode_lossy_from_codeset("\xd6\xd0\xff\xce\xc4", "GB18030"), "中" + r + "文");
  EXPECT_EQ(decode_lossy_from_codeset("ok \x81", "GB18030"), "ok " + r);  // lead byte cut off at the end
  EXPECT_EQ(decode_lossy_from_codeset("caf\xe9", "ISO-8859-1"), "café");
  // A code set iconv does not know: read as UTF-8.
  EXPECT_EQ(decode_lossy_from_codeset("中\xff", "NO-SUCH-CODESET-4711"), "中" + r);
}

// Copies bytes through, but stops before each '!' the way `answer` says,
// taking nothing. Calls are counted, and a loop that would go on for ever
// is cut short with a failure instead of hanging the test.
struct StallingConverter {
  struct Answer {
    size_t rc;
    int error;
  };
  Answer answer;
  int calls = 0;

  size_t operator()(char** in, size_t* in_left, char** out, size_t* out_left) {
    if (in == nullptr || *in == nullptr) return 0;  // shift state: none
    if (++calls > 1000) {
      ADD_FAILURE() << "the decoder keeps calling a converter that makes no progress";
      *in += *in_left;
      *in_left = 0;
      return 0;
    }
    while (*in_left > 0 && **in != '!') {
      if (*out_left == 0) {
        errno = E2BIG;
        return static_cast<size_t>(-1);
      }
      *(*out)++ = *(*in)++;
      --*in_left;
      --*out_left;
    }
    if (*in_left == 0) return 0;
    errno = answer.error;
    return answer.rc;
  }
};

TEST(DecodeWithConverter, ACallThatTakesNothingIsABadByteNeverALoop) {
  const std::string r = REPLACEMENT_CHARACTER;
  struct Case {
    const char* name;
    StallingConverter::Answer answer;
  };
  const Case cases[] = {
      {"E2BIG with room to spare", {static_cast<size_t>(-1), E2BIG}},
      {"success without taking anything", {0, 0}},
      {"an error code of another system", {static_cast<size_t>(-1), ENOMEM}},
      {"an invalid sequence", {static_cast<size_t>(-1), EILSEQ}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StallingConverter fake{c.answer};
    EXPECT_EQ(decode_with_converter(std::ref(fake), "ab!cd", false), std::nullopt);
    fake.calls = 0;
    EXPECT_EQ(decode_with_converter(std::ref(fake), "ab!cd!!", true), std::optional<std::string>("ab" + r + "cd" + r + r));
    // Nothing but stalls still ends, one replacement per byte.
    fake.calls = 0;
    EXPECT_EQ(decode_with_converter(std::ref(fake), "!!!", true), std::optional<std::string>(r + r + r));
  }
  // The converter's output buffer filling up is progress, not a stall.
  StallingConverter fake{{static_cast<size_t>(-1), EILSEQ}};
  const std::string long_text(10000, 'x');
  EXPECT_EQ(decode_with_converter(std::ref(fake), long_text, false), std::optional<std::string>(long_text));
}

TEST(FirstCharacterStart, SkipsWhatACutLeftOfACharacter) {
  // 中 is E4 B8 AD.
  EXPECT_EQ(first_character_start("abc", "UTF-8"), 0u);
  EXPECT_EQ(first_character_start("\xb8\xad文", "UTF-8"), 2u);
  EXPECT_EQ(first_character_start("\xad文", "UTF-8"), 1u);
  EXPECT_EQ(first_character_start("中", "UTF-8"), 0u);
  EXPECT_EQ(first_character_start("\x80\x80\x80\x80x", "UTF-8"), 3u);  // no character is longer
  EXPECT_EQ(first_character_start("", "UTF-8"), 0u);
  // GB18030: 中 is D6 D0; the cut moves to the next line.
  EXPECT_EQ(first_character_start("\xd0\xce\xc4\n\xd6\xd0", "GB18030"), 4u);
  EXPECT_EQ(first_character_start("\xd0 no line end", "GB18030"), 0u);
  EXPECT_EQ(first_character_start(std::string(5000, 'x') + "\n", "GB18030"), 0u);
}

}  // namespace
}  // namespace claude_setup
