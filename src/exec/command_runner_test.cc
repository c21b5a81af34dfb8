#include "exec/command_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/utf8_text.h"
#include "base/wakeup_pipe.h"
#include "exec/interrupt_relay.h"
#include "exec/output_tail.h"
#include "exec/search_path.h"
#include "exec/wait_display.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::TempDir;
using test_support::write_file;

TEST(Run, ExitStatusAndTrimmedStreams) {
  const CommandResult r = run({"sh", "-c", "printf '  out line \\n\\n'; printf '\\t err \\r\\n' >&2; exit 3"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "out line");
  EXPECT_EQ(r.err, "err");
}

TEST(Run, LineEndsBecomeLineFeeds) {
  const CommandResult r = run({"printf", "a\\r\\nb\\rc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "a\nb\nc");
}

TEST(Run, ArgumentsArriveUnchanged) {
  const std::vector<std::string> args = {"a b", "\"q'uote", "$HOME", "`id`", "*", ""};
  std::vector<std::string> cmd = {"printf", "[%s]"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  EXPECT_EQ(run(cmd).out, "[a b][\"q'uote][$HOME][`id`][*][]");
}

TEST(Run, MissingProgramIsCodeOneNamingIt) {
  const CommandResult r = run({"no-such-program-4711", "--version"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no-such-program-4711"), std::string::npos);
  EXPECT_EQ(r.err.find('\n'), std::string::npos);
}

TEST(Run, ProgramThatCannotStartIsCodeOne) {
  TempDir dir;
  write_file(dir / "not-exec", "#!/bin/sh\necho hi\n", 0644);
  const CommandResult r = run({dir / "not-exec"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not-exec"), std::string::npos);
}

TEST(Run, ChildKilledBySignalCountsAsFailed) {
  EXPECT_NE(run_shell("kill -TERM $$").code, 0);
  EXPECT_NE(run_shell("kill -KILL $$").code, 0);
}

TEST(Run, BytesThatDoNotDecodeKeepTheExitStatus) {
  struct Case {
    std::string line;
    int code;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"echo fine; printf 'added 3 packages \\377\\n'; exit 0", 0, "fine\nadded 3 packages \uFFFD", ""},
      {"echo fine; printf 'added 3 packages \\377\\n' >&2; exit 0", 0, "fine", "added 3 packages \uFFFD"},
      {"printf 'x\\300\\200y\\344\\270' >&2; exit 4", 4, "", "x\uFFFD\uFFFDy\uFFFD"},
  };
  for (const Case& c : cases) {
    const CommandResult r = run_shell(c.line);
    EXPECT_EQ(r.code, c.code) << c.line;
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
  }
}

TEST(Run, NonAsciiOutputDecodesInPlainLocale) {
  // The test process never calls setlocale, so this is the C locale.
  const CommandResult r = run({"printf", "版本 v1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "版本 v1");
}

// About 100 MB on standard output and 65 MB on standard error at once: neither
// blocks the other, and each keeps its last MiB behind a line that counts the rest.
TEST(Run, LargeOutputKeepsTheLastMiBOfEachStream) {
  constexpr int kLines = 1600000;  // 65 bytes each
  constexpr size_t kFiller = size_t{64} << 20;
  constexpr int kWide = 400000;    // "中" is three bytes
  const CommandResult r = run_shell(
      "awk 'BEGIN { for (i = 0; i < " + std::to_string(kLines) + "; i++) printf \"%064d\\n\", i }' & "
      "{ head -c " + std::to_string(kFiller) + " /dev/zero | tr '\\0' b; "
      "awk 'BEGIN { for (i = 0; i < " + std::to_string(kWide) + "; i++) printf \"中\" }'; } >&2; wait");
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 200);

  std::string lines;
  lines.reserve(size_t{kLines} * 65);
  char line[80];
  for (int i = 0; i < kLines; ++i) lines.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%064d\n", i)));
  const size_t out_dropped = lines.size() - OUTPUT_KEEP_BYTES;
  EXPECT_TRUE(r.out == "…（已省略前面 " + std::to_string(out_dropped) + " 字节输出）\n" +
                           trim(std::string_view(lines).substr(out_dropped)))
      << r.out.substr(0, 200);

  // The last MiB begins with the last byte of a "中": that byte is left out too.
  const size_t err_total = kFiller + size_t{kWide} * 3;
  std::string wide;
  for (size_t i = 0; i < OUTPUT_KEEP_BYTES / 3; ++i) wide += "中";
  EXPECT_TRUE(r.err == "…（已省略前面 " + std::to_string(err_total - OUTPUT_KEEP_BYTES + 1) + " 字节输出）\n" + wide)
      << r.err.substr(0, 200);
}

// A child may leave a process behind that keeps its output pipes open (a
// daemon, a "(sleep 25 &)"): the run ends with the child all the same.
TEST(Run, EndsWithTheChildThoughAProcessItLeftHoldsThePipes) {
  TempDir dir;
  const std::string release = dir / "release";
  const std::string ended = dir / "background-ended";
  // Held until the test lets go; after half a minute at most, so that a
  // runner that waits for the pipes fails here instead of hanging.
  const std::string background = "( i=0; while [ ! -e " + release + " ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; touch " + ended + " ) &";
  const CommandResult r = run_shell("echo before; echo warning >&2; " + background + " echo after; exit 3");
  const bool background_was_running = !test_support::exists(ended);
  write_file(release, "");
  for (int i = 0; i < 100 && !test_support::exists(ended); ++i) usleep(50000);

  EXPECT_TRUE(background_was_running) << "the run waited for the process the child left behind";
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "before\nafter");
  EXPECT_EQ(r.err, "warning");
}

TEST(RunShell, InterpretsTheLine) {
  EXPECT_EQ(run_shell("x=world; echo \"hello $x\" | tr h H && echo \"$(echo sub)\"").out, "Hello world\nsub");
  const CommandResult missing = run_shell("no-such-program-4711 --flag");
  EXPECT_EQ(missing.code, 127);
  EXPECT_NE(missing.err.find("no-such-program-4711"), std::string::npos);
}

// Records what the runner draws, in order.
class RecordingDisplay : public WaitDisplay {
 public:
  RecordingDisplay() { set_wait_display(this); }
  ~RecordingDisplay() override { set_wait_display(nullptr); }
  RecordingDisplay(const RecordingDisplay&) = delete;
  RecordingDisplay& operator=(const RecordingDisplay&) = delete;

  void show(const std::string& label, int elapsed_seconds) override {
    labels.push_back(label);
    seconds.push_back(elapsed_seconds);
    events += 's';
  }
  void clear() override {
    events += 'c';
    cleared = 1;
  }
  void begin() override { terminal += 'b'; }
  void end() override { terminal += 'e'; }
  std::vector<std::string> labels;
  std::vector<int> seconds;
  std::string events;    // 's' per show, 'c' per clear
  std::string terminal;  // 'b' per begin, 'e' per end
  volatile sig_atomic_t cleared = 0;
};

TEST(RunWaitDisplay, QuietCommandIsShownAfterASecondAndClearedBeforeTheRunReturns) {
  struct Case {
    const char* name;
    CommandResult (*start)();
    std::string label;  // empty: nothing may be drawn
  };
  const Case cases[] = {
      {"argument form", [] { return run({"sleep", "1.3"}); }, "sleep 1.3"},
      {"shell line", [] { return run_shell("sleep 1.3"); }, "sleep 1.3"},
      {"shell line with a label", [] { return run_shell("sleep 1.3 && true", "short label"); }, "short label"},
      {"interactive", [] { return run_interactive({"sleep", "1.3"}); }, ""},
      {"interactive shell line", [] { return run_shell_interactive("sleep 1.3"); }, ""},
      {"quick command", [] { return run({"true"}); }, ""},
  };
  for (const Case& c : cases) {
    RecordingDisplay display;
    EXPECT_EQ(c.start().code, 0) << c.name;
    if (c.label.empty()) {
      EXPECT_EQ(display.events, "") << c.name;
      continue;
    }
    // Redrawn while it runs, cleared once at the end.
    ASSERT_GE(display.events.size(), 2u) << c.name;
    EXPECT_EQ(display.events, std::string(display.events.size() - 1, 's') + "c") << c.name;
    for (const std::string& label : display.labels) EXPECT_EQ(label, c.label) << c.name;
    EXPECT_GE(display.seconds.front(), 1) << c.name;
  }
}

// The terminal is readied for every quiet command, quick ones too (a key
// typed in their first second would otherwise move the cursor), and given
// back before the run returns; a command that may ask on the terminal finds
// it untouched.
TEST(RunWaitDisplay, EveryQuietCommandAndNoInteractiveOneBeginsAndEndsTheDisplay) {
  struct Case {
    const char* name;
    CommandResult (*start)();
    bool quiet;
  };
  const Case cases[] = {
      {"quick command", [] { return run({"true"}); }, true},
      {"shell line", [] { return run_shell("true"); }, true},
      {"failing command", [] { return run({"false"}); }, true},
      {"interactive", [] { return run_interactive({"true"}); }, false},
      {"interactive shell line", [] { return run_shell_interactive("true"); }, false},
  };
  for (const Case& c : cases) {
    RecordingDisplay display;
    (void)c.start();
    EXPECT_EQ(display.terminal, c.quiet ? "be" : "") << c.name;
  }
}

// A wake-up from the display (the terminal's size changed) reaches it while
// the command runs, well before the next drawing is due.
class WakingDisplay : public RecordingDisplay {
 public:
  WakingDisplay() { (void)wake_.open(); }
  int wakeup_fd() override { return wake_.fd(); }
  void on_wakeup() override { events += 'w'; }
  void post() const { wake_.post(); }

 private:
  WakeupPipe wake_;
};

TEST(RunWaitDisplay, AWakeUpFromTheDisplayReachesItWhileTheCommandRuns) {
  WakingDisplay display;
  display.post();
  EXPECT_EQ(run_shell("sleep 1.3").code, 0);
  ASSERT_FALSE(display.events.empty());
  // Before the first drawing, which comes after a second.
  EXPECT_EQ(display.events.front(), 'w') << display.events;
  EXPECT_EQ(display.events.back(), 'c') << display.events;
  EXPECT_EQ(display.terminal, "be");
}

RecordingDisplay* g_display = nullptr;
volatile sig_atomic_t g_raised = 0;
volatile sig_atomic_t g_cleared_when_raised = 0;

// Stands in for the interrupt guard: notes the signal while a child runs,
// and records how the screen stood when the runner raised it again.
void on_term(int sig) {
  if (child_is_running()) {
    note_interrupt_from_signal(sig);
    return;
  }
  g_raised = 1;
  g_cleared_when_raised = g_display->cleared;
}

TEST(RunWaitDisplay, InterruptClearsTheLineBeforeTheSignalIsRaisedAgain) {
  RecordingDisplay display;
  g_display = &display;
  struct sigaction action{};
  struct sigaction saved{};
  action.sa_handler = on_term;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &action, &saved), 0);
  const CommandResult r = run_shell("sleep 1.3; kill -TERM $PPID; exec sleep 30");
  sigaction(SIGTERM, &saved, nullptr);
  g_display = nullptr;

  EXPECT_NE(r.code, 0);
  ASSERT_EQ(g_raised, 1);
  EXPECT_EQ(g_cleared_when_raised, 1);
  EXPECT_EQ(display.events.back(), 'c');
  EXPECT_EQ(display.events.find('c'), display.events.size() - 1);
}

class WhichTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* p = std::getenv("PATH")) saved_ = p;
    mkdir((dir_ / "a").c_str(), 0755);
    mkdir((dir_ / "b").c_str(), 0755);
    mkdir((dir_ / "a/tool-dir").c_str(), 0755);            // a directory is skipped
    write_file(dir_ / "a/tool-plain", "x", 0644);          // not executable: skipped
    write_file(dir_ / "b/tool-dir", "#!/bin/sh\n", 0755);
    write_file(dir_ / "b/tool-plain", "#!/bin/sh\n", 0755);
    write_file(dir_ / "a/tool-first", "#!/bin/sh\n", 0755);
    write_file(dir_ / "b/tool-first", "#!/bin/sh\n", 0755);
    setenv("PATH", (dir_.path() + "/a:" + dir_.path() + "/b").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_.c_str(), 1); }
  TempDir dir_;
  std::string saved_;
};

TEST_F(WhichTest, FirstExecutableNonDirectoryInPathOrder) {
  EXPECT_EQ(which("tool-first"), dir_ / "a/tool-first");
  EXPECT_EQ(which("tool-dir"), dir_ / "b/tool-dir");
  // access(X_OK) refuses a file without any execute bit to root as well.
  EXPECT_EQ(which("tool-plain"), dir_ / "b/tool-plain");
  EXPECT_EQ(which("tool-missing"), std::nullopt);
}

TEST_F(WhichTest, RunUsesTheSameLookup) {
  write_file(dir_ / "a/hello", "#!/bin/sh\necho from-a\n", 0755);
  EXPECT_EQ(run({"hello"}).out, "from-a");
}

}  // namespace
}  // namespace claude_setup
