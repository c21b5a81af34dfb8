// The status line while a quiet command runs: drawn on a terminal and erased
// without a trace, never in a pipe, never over a command that may ask, never
// where it could not be erased cleanly.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/steps.h"
#include "test_support/program_lines.h"
#include "test_support/pty_session.h"
#include "test_support/sandbox.h"
#include "test_support/terminal_screen.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::PtySession;
using test_support::rendered_lines;
using test_support::RewrappingScreen;
using test_support::Sandbox;
using test_support::split_lines;

const std::string kPause = "操作完成。按回车键退出...";
// The start of the label, which every width of the line shows.
const std::string kUninstallStatus = "正在执行：npm";
// Back to the start of the line and erase from there on, all the rows a
// re-wrapping terminal has broken the line into.
const std::string kErase = "\r\x1b[J";
const std::string kFirstStep = cstep(STEP_UNINSTALL);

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

// An uninstall whose npm goes on only once the test lets it (bounded, 60 s).
void add_held_uninstall(Sandbox& box) {
  box.add_fake("npm", "case \"$*\" in\n"
                      "  \"uninstall -g @anthropic-ai/claude-code\")\n"
                      "    i=0; while [ ! -e \"$SANDBOX/go\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done ;;\n"
                      "  \"config get prefix\") echo /usr/local ;;\n"
                      "esac\n"
                      "exit 0");
}

void let_go(const Sandbox& box) { test_support::write_file(box.root() + "/go", ""); }

// The uninstall's lines as a pipe gets them; the held uninstall must have been let go.
std::vector<std::string> usual_lines(const Sandbox& box) {
  return lines_between(split_lines(box.run("2\n\n").out), kFirstStep, kPause);
}

// Starts the held uninstall on `pty` and waits for the line.
void reach_the_line(PtySession& pty) {
  ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
  pty.send("2\n");
  ASSERT_TRUE(pty.wait_for(kUninstallStatus)) << pty.screen();
}

TEST(StatusLine, InAPipeNoStatusByteAppears) {
  Sandbox box;
  add_slow_tools(box, 0);
  const test_support::RunOutput piped = box.run("2\n\n");
  ASSERT_EQ(piped.status, 0);
  ASSERT_NE(piped.out.find(csucc("已卸载 @anthropic-ai/claude-code")), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find("正在执行"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
  for (const std::string& line : split_lines(piped.out)) {
    EXPECT_EQ(line.find("\x1b[J"), std::string::npos) << line;
    EXPECT_EQ(line.find("\x1b[2K"), std::string::npos) << line;
  }
}

TEST(StatusLine, OnATerminalItShowsWhileTheCommandRunsAndLeavesTheUsualLines) {
  Sandbox box;
  add_slow_tools(box, 0);
  const std::string screen = uninstall_on_terminal(box);
  EXPECT_NE(screen.find(kUninstallStatus), std::string::npos) << screen;

  const std::string first = cstep(STEP_UNINSTALL);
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
  EXPECT_LT(screen.rfind(kErase), sudo) << screen;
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
  ASSERT_GE(lines.size(), 4u);
  // The row the line stood on is left empty (the terminal's "^C" went with it).
  const std::vector<std::string> end(lines.end() - 4, lines.end());
  EXPECT_EQ(end, (std::vector<std::string>{cstep(STEP_UNINSTALL), "", kInterruptedWarn, kWhatStays}))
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
    EXPECT_EQ(screen.find(kErase) != std::string::npos, c.shown) << c.name << "\n" << screen;
  }
}

// The terminal is made narrower (100 to 40 columns) while the line shows:
// afterwards a re-wrapping terminal shows exactly the usual lines, with no
// piece of the status line left in them.
TEST(StatusLine, NarrowingTheTerminalWhileItShowsLeavesNothingBehind) {
  Sandbox box;
  add_held_uninstall(box);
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
  const std::string first = cstep(STEP_UNINSTALL);
  const std::vector<std::string> want = lines_between(split_lines(box.run("2\n\n").out), first, kPause);
  EXPECT_EQ(lines_between(lines, first, kPause), want) << pty.screen();
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Text of the status line anywhere on a re-wrapping terminal fed `raw`, drawn
// `columns` wide up to `resized_at` and `resized_columns` wide after it.
bool line_on_screen(const std::string& raw, size_t columns, size_t resized_at, size_t resized_columns) {
  RewrappingScreen terminal(columns);
  terminal.feed(raw.substr(0, resized_at));
  terminal.resize(resized_columns);
  terminal.feed(raw.substr(resized_at));
  const std::vector<std::string> lines = terminal.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return line.find("正在执行") != std::string::npos; });
}

// Keys typed while the line shows, an Enter and Ctrl+T among them, are not
// echoed: afterwards the screen holds exactly the usual lines. (Ctrl+T is an
// ordinary key here; on a Mac it is the status character, which is off
// meanwhile, so the kernel prints no load line under the status line.)
TEST(StatusLine, KeysTypedWhileItShowsLeaveNothingOnTheScreen) {
  Sandbox box;
  add_held_uninstall(box);
  PtySession pty(box.environment());
  reach_the_line(pty);
  EXPECT_FALSE(pty.echo_enabled());
  const size_t typed_at = pty.screen().size();
  pty.send("typed\n\x14more");
  ASSERT_TRUE(pty.wait_until_taken_in());
  // Drawn again over whatever the keys did to the row.
  ASSERT_TRUE(pty.wait_for(kUninstallStatus, 10000, typed_at)) << pty.screen();
  let_go(box);
  ASSERT_TRUE(pty.wait_for(kPause, 20000)) << pty.screen();
  EXPECT_TRUE(pty.echo_enabled());
  pty.send("\n");
  ASSERT_EQ(pty.wait_exit(), 0);

  EXPECT_EQ(pty.screen().find("typed"), std::string::npos) << pty.screen();
  EXPECT_EQ(pty.screen().find("more"), std::string::npos) << pty.screen();
  EXPECT_EQ(pty.screen().find("^T"), std::string::npos) << pty.screen();
  EXPECT_EQ(lines_between(rendered_lines(pty.screen()), kFirstStep, kPause), usual_lines(box)) << pty.screen();
}

// While a quiet command runs, echo is off and nothing else differs (on a Mac
// the status character is off as well); afterwards the settings are exactly
// the user's again, however the command ends.
TEST(StatusLine, TerminalSettingsComeBackExactlyOnEveryWayOut) {
  struct Case {
    const char* name;
    std::string typed;  // keys that end the run; none: `sig` sent from outside, or the command ends (0)
    int sig;
    int status;
  };
  const Case cases[] = {
      {"the command ends", "", 0, 0},
      {"Ctrl+C", "\x03", 0, 1},
      {"SIGTERM", "", SIGTERM, 1},
      {"Ctrl+\\", "\x1c", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    add_held_uninstall(box);
    PtySession pty(box.environment());
    ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
    // Settings of the user's own, which no default may stand in for.
    termios before = pty.settings();
    before.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    before.c_iflag &= ~static_cast<tcflag_t>(IXON);
    before.c_cc[VKILL] = 0x0b;
    pty.set_settings(before);
    pty.send("2\n");
    ASSERT_TRUE(pty.wait_for(kUninstallStatus)) << pty.screen();

    termios during = pty.settings();
    EXPECT_EQ(during.c_lflag, before.c_lflag & ~static_cast<tcflag_t>(ECHO | ECHONL));
    during.c_lflag = before.c_lflag;
#ifdef VSTATUS
    EXPECT_EQ(during.c_cc[VSTATUS], static_cast<cc_t>(_POSIX_VDISABLE));
    during.c_cc[VSTATUS] = before.c_cc[VSTATUS];
#endif
    EXPECT_TRUE(same_settings(during, before));

    if (c.status == 0) {
      let_go(box);
      ASSERT_TRUE(pty.wait_for(kPause, 20000)) << pty.screen();
      EXPECT_TRUE(same_settings(pty.settings(), before));
      pty.send("\n");
    } else if (c.typed.empty()) {
      ASSERT_EQ(kill(pty.pid(), c.sig), 0);
    } else {
      pty.send(c.typed);
    }
    EXPECT_EQ(pty.wait_exit(), c.status) << pty.screen();
    EXPECT_TRUE(same_settings(pty.settings(), before));
    if (c.status != 0) {
      EXPECT_TRUE(test_support::screen_ends_with(pty.screen(), kInterrupted)) << pty.screen();
    }
  }
}

// Made narrower than the line while it shows (tried at 30 columns; a
// re-wrapping terminal breaks the line into two rows), the terminal gets the
// line erased whole at once, and it comes back only once the width allows.
TEST(StatusLine, NarrowedBelowTheLineItIsErasedWholeAndDrawnAgainWhenItFits) {
  Sandbox box;
  add_held_uninstall(box);
  PtySession pty(box.environment());
  reach_the_line(pty);
  const size_t narrowed_at = pty.screen().size();
  pty.resize(30);
  ASSERT_TRUE(pty.wait_until([&] { return !line_on_screen(pty.screen(), 80, narrowed_at, 30); }))
      << "a piece of the line stayed\n" << pty.screen();
  const size_t widened_at = pty.screen().size();
  pty.resize(80);
  ASSERT_TRUE(pty.wait_for(kUninstallStatus, 10000, widened_at)) << pty.screen();
  let_go(box);
  ASSERT_TRUE(pty.wait_for(kPause, 20000)) << pty.screen();
  pty.send("\n");
  ASSERT_EQ(pty.wait_exit(), 0);

  RewrappingScreen terminal(80);
  terminal.feed(pty.screen().substr(0, narrowed_at));
  terminal.resize(30);
  terminal.feed(pty.screen().substr(narrowed_at, widened_at - narrowed_at));
  terminal.resize(80);
  terminal.feed(pty.screen().substr(widened_at));
  EXPECT_EQ(lines_between(terminal.lines(), kFirstStep, kPause), usual_lines(box)) << pty.screen();
}

// Ctrl+Z while the line shows, in a job-control shell: the line is gone before
// the shell says the program stopped; after fg it shows again with echo off,
// and in the end no piece of it is left anywhere.
TEST(StatusLine, SuspendedWhileItShowsTheShellGetsAScreenWithoutIt) {
  Sandbox box;
  add_held_uninstall(box);
  std::vector<std::string> env = box.environment();
  env.push_back("PS1=shell$ ");
  PtySession pty(env, {box.root() + "/sysbin/bash", "--norc", "--noprofile", "-i"});
  ASSERT_TRUE(pty.wait_for("shell$ ")) << pty.screen();
  pty.send(std::string(CLAUDE_SETUP_BIN) + "\n");
  reach_the_line(pty);
  pty.send("\x1a");
  ASSERT_TRUE(pty.wait_for("Stopped")) << pty.screen();
  const size_t stopped_at = pty.screen().find("Stopped");
  ASSERT_TRUE(pty.wait_for("shell$ ", 10000, stopped_at)) << pty.screen();
  const std::vector<std::string> at_stop = rendered_lines(pty.screen().substr(0, stopped_at));
  for (const std::string& line : at_stop) EXPECT_EQ(line.find("正在执行"), std::string::npos) << line;

  const size_t before_fg = pty.screen().size();
  pty.send("fg\n");
  ASSERT_TRUE(pty.wait_for(kUninstallStatus, 10000, before_fg)) << pty.screen();
  EXPECT_TRUE(pty.wait_for_echo(false)) << pty.screen();
  let_go(box);
  ASSERT_TRUE(pty.wait_for(kPause, 20000)) << pty.screen();
  const size_t before_end = pty.screen().size();
  pty.send("\n");
  ASSERT_TRUE(pty.wait_for("shell$ ", 10000, before_end)) << pty.screen();
  pty.send("exit\n");
  EXPECT_EQ(pty.wait_exit(), 0);
  for (const std::string& line : rendered_lines(pty.screen())) {
    EXPECT_EQ(line.find("正在执行"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace claude_setup
