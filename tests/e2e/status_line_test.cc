// The status line while a quiet command runs: drawn on a terminal and erased
// without a trace, never in a pipe, never over a command that may ask, never
// where it could not be erased cleanly.
#include <gtest/gtest.h>

#include <algorithm>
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
// The label as far as it fits in the line's columns on every terminal.
const std::string kUninstallStatus = "正在执行：npm unins";
const std::string kEraseLine = "\r\x1b[2K";

// An uninstall whose npm takes two seconds; `uninstall_code` is its status,
// and sudo (asked only after a failure) takes as long.
void add_slow_tools(Sandbox& box, int uninstall_code) {
  box.add_fake("npm", "case \"$*\" in\n"
                      "  \"uninstall -g @anthropic-ai/claude-code\") sleep 2\n"
                      "    printf 'npm error code EACCES\\nnpm error syscall unlink\\n' >&2; exit " +
                          std::to_string(uninstall_code) + " ;;\n"
                      "  \"config get prefix\") echo /usr/local ;;\n"
                      "esac\n"
                      "exit 0");
  box.add_fake("sudo", "sleep 2; exit 0");
}

// One piece of terminal output: a carriage return, a line feed, a CSI escape
// sequence or one UTF-8 character.
struct Token {
  enum Kind { kCarriageReturn, kLineFeed, kEscape, kCharacter } kind;
  std::string text;
};

// The piece of `raw` at `*i`; `*i` moves past it.
Token next_token(const std::string& raw, size_t* i) {
  const char c = raw[*i];
  if (c == '\r' || c == '\n') {
    ++*i;
    return {c == '\r' ? Token::kCarriageReturn : Token::kLineFeed, std::string(1, c)};
  }
  if (c == '\x1b' && *i + 1 < raw.size() && raw[*i + 1] == '[') {
    size_t end = *i + 2;
    while (end < raw.size() && (raw[end] < 0x40 || raw[end] > 0x7e)) ++end;
    Token token{Token::kEscape, raw.substr(*i, end + 1 - *i)};
    *i = end + 1;
    return token;
  }
  const auto lead = static_cast<unsigned char>(c);
  const size_t len = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  Token token{Token::kCharacter, raw.substr(*i, len)};
  *i += len;
  return token;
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
    const Token token = next_token(raw, &i);
    switch (token.kind) {
      case Token::kCarriageReturn:
        column = 0;
        break;
      case Token::kLineFeed:
        end_line();
        lines.emplace_back();
        column = 0;
        break;
      case Token::kEscape:
        if (token.text == "\x1b[2K") {
          lines.back().assign(column, " ");
        } else {
          pending += token.text;
        }
        break;
      case Token::kCharacter: {
        std::vector<std::string>& line = lines.back();
        if (line.size() < column) line.resize(column, " ");
        std::string cell = pending + token.text;
        pending.clear();
        if (column < line.size()) {
          line[column] = cell;
        } else {
          line.push_back(cell);
        }
        ++column;
        break;
      }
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

// A terminal that re-wraps long lines when its width changes (Terminal.app,
// iTerm2, tmux). A line is kept whole and laid out in rows of the current
// width; a carriage return goes to the start of the cursor's row and ESC [ 2 K
// erases that row, so a line that a narrower width broke into two rows can
// only be erased a row at a time. Other escape sequences take no room; CJK
// characters and "…" take two columns, a character that does not fit in the
// rest of a row starts the next one.
class RewrappingScreen {
 public:
  explicit RewrappingScreen(size_t columns) : columns_(columns) {}
  void resize(size_t columns) { columns_ = columns; }

  void feed(const std::string& raw) {
    for (size_t i = 0; i < raw.size();) {
      const Token token = next_token(raw, &i);
      switch (token.kind) {
        case Token::kCarriageReturn:
          cursor_ = row_start();
          break;
        case Token::kLineFeed:
          ++line_;
          if (line_ == lines_.size()) lines_.emplace_back();
          cursor_ = 0;
          break;
        case Token::kEscape:
          if (token.text == "\x1b[2K") {
            erase_row();
          } else {
            put({token.text, 0});
          }
          break;
        case Token::kCharacter:
          put({token.text, is_wide(token.text) ? 2u : 1u});
          break;
      }
    }
  }

  // Each line's text, erased cells cut from its end.
  std::vector<std::string> lines() const {
    std::vector<std::string> text;
    for (const auto& cells : lines_) {
      std::string joined;
      for (const Cell& cell : cells) joined += cell.text;
      while (!joined.empty() && joined.back() == ' ') joined.pop_back();
      text.push_back(joined);
    }
    return text;
  }

 private:
  struct Cell {
    std::string text;
    size_t width;
  };

  static bool is_wide(const std::string& ch) {
    if (ch.size() != 3) return false;
    const unsigned cp = ((static_cast<unsigned char>(ch[0]) & 0x0fu) << 12) |
                        ((static_cast<unsigned char>(ch[1]) & 0x3fu) << 6) | (static_cast<unsigned char>(ch[2]) & 0x3fu);
    return cp == 0x2026 || (cp >= 0x3000 && cp <= 0x303f) || (cp >= 0x4e00 && cp <= 0x9fff) ||
           (cp >= 0xff00 && cp <= 0xff60);
  }

  // The row of each cell of the cursor's line, and of the place after the
  // last one (on the last row while that row is full: the wrap waits for the
  // next character).
  std::vector<size_t> rows() const {
    const std::vector<Cell>& cells = lines_[line_];
    std::vector<size_t> row_of;
    size_t row = 0;
    size_t used = 0;
    for (const Cell& cell : cells) {
      if (used + cell.width > columns_) {
        ++row;
        used = 0;
      }
      row_of.push_back(row);
      used += cell.width;
    }
    row_of.push_back(row);
    return row_of;
  }

  size_t row_start() const {
    const std::vector<size_t> row_of = rows();
    size_t start = std::min(cursor_, row_of.size() - 1);
    while (start > 0 && row_of[start - 1] == row_of[start]) --start;
    return start;
  }

  void erase_row() {
    std::vector<Cell>& cells = lines_[line_];
    const std::vector<size_t> row_of = rows();
    const size_t row = row_of[std::min(cursor_, row_of.size() - 1)];
    for (size_t i = 0; i < cells.size(); ++i) {
      if (row_of[i] == row) cells[i] = Cell{std::string(cells[i].width, ' '), cells[i].width};
    }
  }

  // Writes over the cells at the cursor that the new one covers.
  void put(const Cell& cell) {
    std::vector<Cell>& cells = lines_[line_];
    if (cursor_ > cells.size()) cells.resize(cursor_, Cell{" ", 1});
    size_t covered = 0;
    auto end = cells.begin() + static_cast<std::ptrdiff_t>(cursor_);
    while (covered < cell.width && end != cells.end()) covered += (end++)->width;
    const size_t pad = covered > cell.width ? covered - cell.width : 0;
    auto at = cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(cursor_), end);
    at = cells.insert(at, cell);
    cells.insert(at + 1, pad, Cell{" ", 1});
    ++cursor_;
  }

  size_t columns_;
  std::vector<std::vector<Cell>> lines_{1};
  size_t line_ = 0;
  size_t cursor_ = 0;  // the cell of the cursor's line that the next character takes
};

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
  // The uninstall first asks npm whether the package is there.
  ASSERT_TRUE(pty.wait_for("正在执行：npm ls -g")) << pty.screen();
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

// No line where it cannot be erased cleanly: without a terminal type, on a
// terminal that moves no cursor, and on one narrower than 40 columns.
TEST(StatusLine, NoneWithoutATerminalTypeADumbOneOrFewerThan40Columns) {
  struct Case {
    const char* name;
    const char* term;  // nullptr: unset
    int columns;
    bool shown;
  };
  const Case cases[] = {
      {"TERM unset", nullptr, 80, false},
      {"TERM empty", "", 80, false},
      {"TERM=dumb", "dumb", 80, false},
      {"39 columns", "xterm-256color", 39, false},
      {"40 columns", "xterm-256color", 40, true},
  };
  for (const Case& c : cases) {
    Sandbox box;
    add_slow_tools(box, 0);
    std::vector<std::string> env;
    for (const std::string& e : box.environment()) {
      if (e.rfind("TERM=", 0) != 0) env.push_back(e);
    }
    if (c.term != nullptr) env.push_back(std::string("TERM=") + c.term);
    PtySession pty(env);
    pty.resize(c.columns);
    ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << c.name;
    pty.send("2\n");
    ASSERT_TRUE(pty.wait_for(kPause, 20000)) << c.name << "\n" << pty.screen();
    pty.send("\n");
    EXPECT_EQ(pty.wait_exit(), 0) << c.name;
    const std::string& screen = pty.screen();
    EXPECT_EQ(screen.find("正在执行") != std::string::npos, c.shown) << c.name << "\n" << screen;
    EXPECT_EQ(screen.find("\x1b[2K") != std::string::npos, c.shown) << c.name << "\n" << screen;
  }
}

// The terminal is made narrower (100 to 40 columns) while the line shows:
// afterwards a re-wrapping terminal shows exactly the usual lines, with no
// piece of the status line left in them.
TEST(StatusLine, NarrowingTheTerminalWhileItShowsLeavesNothingBehind) {
  Sandbox box;
  // The uninstall goes on only once the test lets it.
  box.add_fake("npm", "case \"$*\" in\n"
                      "  \"uninstall -g @anthropic-ai/claude-code\")\n"
                      "    i=0; while [ ! -e \"$SANDBOX/go\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done ;;\n"
                      "  \"config get prefix\") echo /usr/local ;;\n"
                      "esac\n"
                      "exit 0");
  PtySession pty(box.environment());
  pty.resize(100);
  ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
  pty.send("2\n");
  ASSERT_TRUE(pty.wait_for(kUninstallStatus)) << pty.screen();
  // What has arrived so far the terminal drew 100 columns wide, the rest 40.
  const size_t narrowed_at = pty.screen().size();
  pty.resize(40);
  // A drawing after the change, then the end of the command.
  ASSERT_TRUE(pty.wait_for(kUninstallStatus, 10000, narrowed_at)) << pty.screen();
  test_support::write_file(box.root() + "/go", "");
  ASSERT_TRUE(pty.wait_for(kPause, 20000)) << pty.screen();
  pty.send("\n");
  ASSERT_EQ(pty.wait_exit(), 0);

  RewrappingScreen terminal(100);
  terminal.feed(pty.screen().substr(0, narrowed_at));
  terminal.resize(40);
  terminal.feed(pty.screen().substr(narrowed_at));
  const std::vector<std::string> lines = terminal.lines();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("正在执行"), std::string::npos) << line;
    EXPECT_EQ(line.find("已用"), std::string::npos) << line;
  }
  const std::string first = cstep(1, "卸载与清理（含环境变量）");
  const std::vector<std::string> want = lines_between(split_lines(box.run("2\n\n").out), first, kPause);
  EXPECT_EQ(lines_between(lines, first, kPause), want) << pty.screen();
}

}  // namespace
}  // namespace claude_setup
