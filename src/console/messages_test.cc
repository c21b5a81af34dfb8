#include "console/messages.h"

#include <gtest/gtest.h>

#include "config/startup_values.h"
#include "console/steps.h"

namespace claude_setup {
namespace {

TEST(Messages, FormattersProduceExactBytes) {
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {color("1;36"), "\x1b[1;36m"},
      {cinfo("hi"), "\x1b[1;36m[INFO]\x1b[0m hi"},
      {csucc("hi"), "\x1b[1;32m[OK]  \x1b[0mhi"},
      {cwarn("hi"), "\x1b[1;33m[WARN]\x1b[0m hi"},
      {cerr("hi"), "\x1b[1;31m[ERR] \x1b[0mhi"},
      {cstep(0, "网络环境选择"), "\x1b[1;35m[STEP 0]\x1b[0m 网络环境选择"},
      {cstep(7, "x"), "\x1b[1;35m[STEP 7]\x1b[0m x"},
      {cstep(STEP_VERIFY), "\x1b[1;35m[STEP 7]\x1b[0m 验证安装"},
      // Empty text: the tag alone, with the space after INFO and WARN kept.
      {cinfo(""), "\x1b[1;36m[INFO]\x1b[0m "},
      {cwarn(""), "\x1b[1;33m[WARN]\x1b[0m "},
      {csucc(""), "\x1b[1;32m[OK]  \x1b[0m"},
      {cerr(""), "\x1b[1;31m[ERR] \x1b[0m"},
      // Text is inserted as it is, line breaks included.
      {cwarn("a\nb"), "\x1b[1;33m[WARN]\x1b[0m a\nb"},
      {rule_line(), "\x1b[1;34m" + std::string(72, '=') + "\x1b[0m"},
      {cannot_read_text("/h/.zshrc", "Is a directory"), "无法读取 /h/.zshrc：Is a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Messages, BannerIsSixLines) {
  const std::string rule = rule_line();
  const std::string want = rule + "\n" +
                           "\x1b[1;37mClaude Code 一键安装 / 卸载（macOS｜含 Brew 失败自动切换 NVM）\x1b[0m\n" +
                           rule + "\n" +
                           "\x1b[1;36m" + SITE_TITLE + "\x1b[0m\n" +
                           "\x1b[2;37m彩色日志 | 自动清理环境变量 | 结束需按回车\x1b[0m\n" +
                           "\n";
  EXPECT_EQ(banner_text(), want);
}

}  // namespace
}  // namespace claude_setup
