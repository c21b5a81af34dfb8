#include "console/status_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace claude_setup {
namespace {

TEST(StatusLine, SpinnerTurnsThroughItsFramesAndStartsOver) {
  std::set<std::string> seen;
  int n = 0;
  while (seen.insert(spinner_frame(n)).second) ++n;
  EXPECT_GE(n, 4);
  for (int i = 0; i < 3 * n; ++i) EXPECT_EQ(spinner_frame(i), spinner_frame(i % n));
  EXPECT_NE(spinner_frame(0), spinner_frame(1));
}

TEST(StatusLine, TextForALabelFitsTheWidth) {
  const std::string npm = "npm install -g @anthropic-ai/claude-code";
  struct Case {
    std::string label;
    int seconds;
    int columns;
    std::string want;
  };
  // Frame and "正在执行：" take 12 columns; "（已用 12 秒）" 14; CJK and "…" two each.
  const Case cases[] = {
      {npm, 12, 80, "⠹ 正在执行：npm install -g @anthropic-ai/claude-code（已用 12 秒）"},
      {npm, 12, 66, "⠹ 正在执行：npm install -g @anthropic-ai/claude-code（已用 12 秒）"},  // exactly
      {npm, 12, 65, "⠹ 正在执行：npm install -g @anthropic-ai/claude-c…（已用 12 秒）"},
      {npm, 12, 40, "⠹ 正在执行：npm install …（已用 12 秒）"},
      {"安装依赖包", 12, 36, "⠹ 正在执行：安装依赖包（已用 12 秒）"},
      {"安装依赖包", 12, 35, "⠹ 正在执行：安装依…（已用 12 秒）"},          // no half character
      {npm, 12, 29, "⠹ 正在执行：n…（已用 12 秒）"},
      {npm, 12, 28, ""},                                                  // not even one character
      {npm, 12, 0, ""},
      {"a\nb\tc\x1b", 1, 80, "⠹ 正在执行：a b c （已用 1 秒）"},             // stays one line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_line_text("⠹", c.label, c.seconds, c.columns), c.want) << c.label << " in " << c.columns;
  }
}

}  // namespace
}  // namespace claude_setup
