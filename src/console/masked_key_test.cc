#include "console/masked_key.h"

#include <gtest/gtest.h>

#include <string>

namespace claude_setup {
namespace {

// Lengths and tails are counted in characters, not bytes: a key of
// multi-byte characters would otherwise show a cut character or a wrong
// length.
TEST(MaskedKey, ShowsTheLastFourCharactersAndTheLength) {
  struct Case {
    std::string key;
    std::string want;
  };
  const Case cases[] = {
      {"sk-abc", "已读取密钥：****（共 6 个字符）"},
      {"12345678", "已读取密钥：****（共 8 个字符）"},
      {"123456789", "已读取密钥：****6789（共 9 个字符）"},
      // A key pasted twice at the unseen prompt.
      {"sk-ant-abcdsk-ant-abcd", "已读取密钥：****abcd（共 22 个字符）"},
      {"sk-ant inner  spaces", "已读取密钥：****aces（共 20 个字符）"},
      {"中文密钥-测试", "已读取密钥：****（共 7 个字符）"},
      {"中文密钥-测试一二", "已读取密钥：****测试一二（共 9 个字符）"},
      {"sk-abcdef-\U0001F511x", "已读取密钥：****f-\U0001F511x（共 12 个字符）"},
  };
  for (const Case& c : cases) EXPECT_EQ(masked_key_text(c.key), c.want) << c.key;
}

}  // namespace
}  // namespace claude_setup
