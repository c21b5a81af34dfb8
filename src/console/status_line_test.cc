#include "console/status_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "console/output.h"
#include "test_support/stdout_capture.h"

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
      {"a\x7f" "b\xff" "c\xe4\xb8" "d", 1, 80, "⠹ 正在执行：a b c  d（已用 1 秒）"},  // DEL, not UTF-8 (a byte each)
      {"a\u009b" "2Kb\u0085c", 1, 80, "⠹ 正在执行：a 2Kb c（已用 1 秒）"},      // C1 controls
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_line_text("⠹", c.label, c.seconds, c.columns), c.want) << c.label << " in " << c.columns;
  }
}

// One width on every terminal wide enough, so that narrowing the terminal to
// the narrowest of them while the line shows cannot wrap it; a few columns
// stay free for the terminal's "^C" echo; no line on a narrower terminal.
TEST(StatusLine, ColumnsAreTheSameOnEveryWideEnoughTerminal) {
  const std::pair<int, int> cases[] = {{500, 37}, {100, 37}, {80, 37}, {41, 37}, {40, 37}, {39, 0}, {20, 0}, {0, 0}};
  for (const auto& [terminal, line] : cases) EXPECT_EQ(status_line_columns(terminal), line) << terminal;
  const std::string npm = "npm install -g @anthropic-ai/claude-code";
  EXPECT_EQ(status_line_text("⠹", npm, 12, status_line_columns(100)), "⠹ 正在执行：npm insta…（已用 12 秒）");
}

// The line is drawn only over a line with nothing printed on it yet: after a
// prompt the cursor may stand behind the prompt's text, which erasing the
// line would take away.
TEST(StatusLine, DrawnOnlyAtTheStartOfALine) {
  const std::string erase = "\r\x1b[2K";
  {
    test_support::StdoutCapture capture;
    StatusLine line;
    write_out("输入 Y 使用 sudo，其他键跳过：");
    line.show("npm install", 3);
    line.clear();
    EXPECT_EQ(capture.finish(), "输入 Y 使用 sudo，其他键跳过：");
  }
  {
    test_support::StdoutCapture capture;
    StatusLine line;
    say("[OK]  done");
    line.show("npm install", 3);
    line.clear();
    EXPECT_EQ(capture.finish(),
              "[OK]  done\n" + erase + status_line_text(spinner_frame(0), "npm install", 3, 37) + erase);
  }
}

}  // namespace
}  // namespace claude_setup
