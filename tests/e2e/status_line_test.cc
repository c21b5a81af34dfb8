// The status line while a quiet command runs: drawn on a terminal and erased
// without a trace, never in a pipe, never over a command that may ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/messages.h"
#include "test_support/program_lines.h"
#include "test_support/pty_session.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::PtySession;
using test_support::Sandbox;
using test_support::split_lines;

const std::string kPause = "操作完成。按回车键退出...";
// The seconds that follow depend on when the first drawing came.
const std::string kUninstallStatus = "正在执行：npm uninstall -g @anthropic-ai/claude-code（已用 ";
const std::string kEraseLine = "\r\x1b[2K";

// An uninstall whose npm takes two seconds; `uninstall_code` is its status,
// and sudo (asked only after a failure) takes as long.
void add_slow_tools(Sandbox& box, int uninstall_code) {
  box.add_fake("npm", "case \"$*\" in\n"
                      "  \"uninstall -g @anthropic-ai/claude-code\") sleep 2; exit " +
                          std::to_string(uninstall_code) + " ;;\n"
                      "  \"config get prefix\") echo /usr/local ;;\n"
                      "esac\n"
                      "exit 0");
  box.add_fake("sudo", "sleep 2; exit 0");
}

// The lines a terminal shows for `raw`: a carriage return goes back to the
// start of the line, ESC [ 2 K erases the line, a character written over
// another replaces it; other escape sequences stay as text with the
// character after them. One character is one cell, wide or not.
std::vector<std::string> rendered_lines(const std::string& raw) {
  std::vector<std::vector<std::string>> lines(1);
  size_t column = 0;
  std::string pending;  // escape sequences waiting for their character
  auto end_line = [&] {
    if (!pending.empty()) lines.back().push_back(pending);
    pending.clear();
  };
  for (size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    if (c == '\r') {
      column = 0;
      ++i;
    } else if (c == '\n') {
      end_line();
      lines.emplace_back();
      column = 0;
      ++i;
    } else if (c == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      size_t end = i + 2;
      while (end < raw.size() && (raw[end] < 0x40 || raw[end] > 0x7e)) ++end;
      const std::string sequence = raw.substr(i, end + 1 - i);
      if (sequence == "\x1b[2K") {
        lines.back().assign(column, " ");
      } else {
        pending += sequence;
      }
      i = end + 1;
    } else {
      const auto lead = static_cast<unsigned char>(c);
      const size_t len = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
      std::vector<std::string>& line = lines.back();
      if (line.size() < column) line.resize(column, " ");
      std::string cell = pending + raw.substr(i, len);
      pending.clear();
      if (column < line.size()) {
        line[column] = cell;
      } else {
        line.push_back(cell);
      }
      ++column;
      i += len;
    }
  }
  end_line();
  std::vector<std::string> text;
  for (const auto& cells : lines) {
    std::string joined;
    for (const std::string& cell : cells) joined += cell;
    text.push_back(joined);
  }
  return text;
}

// The lines from `first` (in a pipe the unechoed answer leaves it behind the
// menu prompt) to the first line after it that holds `last`.
std::vector<std::string> lines_between(const std::vector<std::string>& lines, const std::string& first,
                                       const std::string& last) {
  size_t begin = 0;
  while (begin < lines.size() && lines[begin].find(first) == std::string::npos) ++begin;
  size_t end = begin;
  while (end < lines.size() && lines[end].find(last) == std::string::npos) ++end;
  if (end == lines.size()) return {"<" + first + " … " + last + " not found>"};
  std::vector<std::string> found(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                                 lines.begin() + static_cast<std::ptrdiff_t>(end) + 1);
  found.front().erase(0, found.front().find(first));
  return found;
}

// Runs the uninstall on a terminal up to its end; the screen's bytes.
std::string uninstall_on_terminal(const Sandbox& box) {
  PtySession pty(box.environment());
  EXPECT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
  pty.send("2\n");
  EXPECT_TRUE(pty.wait_for(kPause, 20000)) << pty.screen();
  pty.send("\n");
  EXPECT_EQ(pty.wait_exit(), 0);
  return pty.screen();
}

TEST(StatusLine, InAPipeNoStatusByteAppears) {
  Sandbox box;
  add_slow_tools(box, 0);
  const test_support::RunOutput piped = box.run("2\n\n");
  ASSERT_EQ(piped.status, 0);
  ASSERT_NE(piped.out.find(csucc("已卸载 @anthropic-ai/claude-code")), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find("正在执行"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find("\x1b[2K"), std::string::npos) << piped.out;
}

TEST(StatusLine, OnATerminalItShowsWhileTheCommandRunsAndLeavesTheUsualLines) {
  Sandbox box;
  add_slow_tools(box, 0);
  const std::string screen = uninstall_on_terminal(box);
  EXPECT_NE(screen.find(kUninstallStatus), std::string::npos) << screen;

  const std::string first = cstep(1, "卸载与清理（含环境变量）");
  const std::vector<std::string> want = lines_between(split_lines(box.run("2\n\n").out), first, kPause);
  EXPECT_EQ(lines_between(rendered_lines(screen), first, kPause), want);
}

TEST(StatusLine, NothingIsDrawnWhileSudoRuns) {
  Sandbox box;
  add_slow_tools(box, 1);
  const std::string screen = uninstall_on_terminal(box);
  // Drawn during npm, so it would be drawn during sudo too were it allowed.
  const size_t drawn = screen.find(kUninstallStatus);
  ASSERT_NE(drawn, std::string::npos) << screen;
  const std::string around_sudo = cwarn("npm 卸载失败，尝试 sudo") + "\r\n" +
                                  csucc("已使用 sudo 卸载 @anthropic-ai/claude-code") + "\r\n";
  const size_t sudo = screen.find(around_sudo);
  ASSERT_NE(sudo, std::string::npos) << screen;
  EXPECT_LT(drawn, sudo);
  EXPECT_LT(screen.rfind(kEraseLine), sudo) << screen;
  EXPECT_EQ(screen.find("正在执行：sudo"), std::string::npos) << screen;
}

TEST(StatusLine, CtrlCWhileItIsShownErasesItBeforeTheProgramSaysGoodbye) {
  Sandbox box;
  box.add_fake("npm", "exec sleep 30");
  PtySession pty(box.environment());
  ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
  pty.send("2\n");
  ASSERT_TRUE(pty.wait_for(kUninstallStatus)) << pty.screen();
  pty.send_interrupt();
  EXPECT_EQ(pty.wait_exit(), 1);

  std::vector<std::string> lines = rendered_lines(pty.screen());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_GE(lines.size(), 3u);
  // The row the line stood on is left empty (the terminal's "^C" went with it).
  const std::vector<std::string> end(lines.end() - 3, lines.end());
  EXPECT_EQ(end, (std::vector<std::string>{cstep(1, "卸载与清理（含环境变量）"), "", cwarn("用户中断")}))
      << pty.screen();
}

}  // namespace
}  // namespace claude_setup
