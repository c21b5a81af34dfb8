#include "console/status_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/output.h"
#include "test_support/stdout_capture.h"
#include "test_support/terminal_screen.h"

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

TEST(StatusLine, TextForALabelFitsTheWidthCutAfterAWholeWord) {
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
      {npm, 12, 65, "⠹ 正在执行：npm install -g…（已用 12 秒）"},
      {npm, 12, 40, "⠹ 正在执行：npm install…（已用 12 秒）"},   // not "npm instal…"
      {npm, 12, 39, "⠹ 正在执行：npm install…（已用 12 秒）"},   // the word ends where the room does
      {npm, 12, 38, "⠹ 正在执行：npm…（已用 12 秒）"},
      {npm, 1, 40, "⠹ 正在执行：npm install…（已用 1 秒）"},
      {npm, 100, 40, "⠹ 正在执行：npm install…（已用 100 秒）"},
      {"npm   install -g", 12, 41, "⠹ 正在执行：npm   install…（已用 12 秒）"},  // spaces inside stay
      {"/opt/homebrew/bin/brew update", 1, 40, "⠹ 正在执行：/opt/homebrew…（已用 1 秒）"},  // first word too long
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
    const std::string text = status_line_text("⠹", c.label, c.seconds, c.columns);
    EXPECT_EQ(text, c.want) << c.label << " in " << c.columns;
    EXPECT_LE(status_line_width(text), c.columns) << c.label << " in " << c.columns;
  }
}

// One width on every terminal wide enough, so that the label reads the same
// everywhere; no line on a narrower terminal.
TEST(StatusLine, ColumnsAreTheSameOnEveryWideEnoughTerminal) {
  const std::pair<int, int> cases[] = {{500, 40}, {100, 40}, {80, 40}, {41, 40}, {40, 40}, {39, 0}, {20, 0}, {0, 0}};
  for (const auto& [terminal, line] : cases) EXPECT_EQ(status_line_columns(terminal), line) << terminal;
  const std::string npm = "npm install -g @anthropic-ai/claude-code";
  EXPECT_EQ(status_line_text("⠹", npm, 12, status_line_columns(100)), "⠹ 正在执行：npm install…（已用 12 秒）");
}

// Drawn on a terminal wide enough, then the terminal made narrower, down to
// one column (a re-wrapping one breaks the line into as many rows): the erase
// takes every row of it, from the line's first row, and the printed line
// above stays as it was.
TEST(StatusLine, EraseTakesEveryRowANarrowerTerminalHasBrokenTheLineInto) {
  const std::string text =
      status_line_text(spinner_frame(0), "npm install -g @anthropic-ai/claude-code", 7, status_line_columns(80));
  ASSERT_EQ(status_line_width(text), 38);
  for (const size_t columns : {80u, 40u, 38u, 37u, 30u, 20u, 19u, 13u, 2u, 1u}) {
    test_support::RewrappingScreen terminal(80);
    terminal.feed("[OK]  done\n" + status_line_drawing(text));
    ASSERT_EQ(terminal.lines(), (std::vector<std::string>{"[OK]  done", text}));
    terminal.resize(columns);
    terminal.feed(STATUS_LINE_ERASE);
    EXPECT_EQ(terminal.lines(), (std::vector<std::string>{"[OK]  done", ""})) << columns;
    // What is printed next starts where the line stood.
    terminal.feed("[OK]  next\n");
    EXPECT_EQ(terminal.lines(), (std::vector<std::string>{"[OK]  done", "[OK]  next", ""})) << columns;
  }
}

// The line is drawn only over a line with nothing printed on it yet: after a
// prompt the cursor may stand behind the prompt's text, which erasing the
// line would take away.
TEST(StatusLine, DrawnOnlyAtTheStartOfALine) {
  const std::string erase = "\r\x1b[J";
  {
    test_support::StdoutCapture capture;
    write_out("输入 Y 使用 sudo，其他键跳过：");
    show_status_line("npm install", 3);
    clear_status_line();
    EXPECT_EQ(capture.finish(), "输入 Y 使用 sudo，其他键跳过：");
  }
  {
    test_support::StdoutCapture capture;
    say("[OK]  done");
    show_status_line("npm install", 3);
    show_status_line("npm install", 4);
    clear_status_line();
    clear_status_line();
    const std::string screen = capture.finish();
    // The cursor goes back to the line's start after each drawing; the
    // spinner turns on from wherever it stood.
    bool found = false;
    for (int n = 0; n < 10; ++n) {
      found = found || screen == "[OK]  done\n" + erase + status_line_text(spinner_frame(n), "npm install", 3, 40) +
                                     "\r" + erase + status_line_text(spinner_frame(n + 1), "npm install", 4, 40) +
                                     "\r" + erase;
    }
    EXPECT_TRUE(found) << screen;
  }
}

}  // namespace
}  // namespace claude_setup
