// Signals as the commands that the program starts meet them: they start
// with the dispositions a shell would give them, a hang-up sent to the
// program reaches the one that runs, and a program started with hang-ups
// ignored (nohup), or with Ctrl+C and Ctrl+\ ignored (a background job of a
// shell without job control), keeps ignoring them, its commands too.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/messages.h"
#include "test_support/process_wait.h"
#include "test_support/program_lines.h"
#include "test_support/pty_session.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::read_file;
using test_support::Sandbox;

const std::string kInstallAnswers = "\n2\nsk-test-key\n\n";

// The signal mask of a /proc status line such as "SigIgn:\t0000000000001000".
uint64_t signal_mask(const std::string& status, const std::string& field) {
  const size_t at = status.find(field + " ");
  if (at == std::string::npos) return ~uint64_t{0};
  return std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

bool has(uint64_t mask, int sig) { return (mask >> (sig - 1)) & 1; }

TEST(ChildSignals, CommandsStartAsFromAShellAndNohupHoldsForAll) {
  struct Case {
    const char* name;
    // Ignored when the program starts; the first command sends each of
    // them to the program, which must not end from it, and ignores them too.
    std::vector<int> ignored_at_start;
  };
  const Case cases[] = {
      {"started as usual", {}},
      {"started with hang-ups ignored (nohup)", {SIGHUP}},
      {"started in the background without job control", {SIGINT, SIGQUIT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::string send;
    for (const int sig : c.ignored_at_start) send += "  kill -" + std::to_string(sig) + " $PPID\n";
    // The first node call writes down its signal state.
    box.add_fake("node", std::string("S=\"$SANDBOX/node-signals\"\n"
                                     "if [ ! -e \"$S\" ]; then\n"
                                     "  while read -r k v; do case \"$k\" in SigIgn:|SigBlk:) echo \"$k $v\";; esac\n"
                                     "  done < /proc/$$/status > \"$S\"\n") +
                             send +
                             "fi\n"
                             "[ \"$1\" = --version ] && echo v20.11.1\nexit 0");
    box.add_fake("npm", "[ \"$1\" = --version ] && echo 10.2.4\nexit 0");
    box.add_fake("sudo", "exit 0");
    box.add_fake("claude", "echo 2.0.0");

    const std::vector<int> ignore = c.ignored_at_start;
    const test_support::RunOutput r = box.run_set_up(kInstallAnswers, [ignore] {
      for (const int sig : ignore) signal(sig, SIG_IGN);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find(cwarn("用户中断")), std::string::npos) << r.out;
    const std::string status = read_file(box.root() + "/node-signals");
    const uint64_t ignored = signal_mask(status, "SigIgn:");
    const uint64_t blocked = signal_mask(status, "SigBlk:");
    for (const int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) {
      const bool expected = std::find(ignore.begin(), ignore.end(), sig) != ignore.end();
      EXPECT_EQ(has(ignored, sig), expected) << "signal " << sig << "\n" << status;
    }
    EXPECT_EQ(blocked, 0u) << status;
  }
}

TEST(ChildSignals, HangUpReachesTheRunningCommand) {
  Sandbox box;
  test_support::add_working_node(box);
  // The install traps what reaches it and says which signal that was.
  box.add_fake("npm", R"sh(case "$*" in
  --version) echo 10.2.4 ;;
  "install -g @anthropic-ai/claude-code")
    trap 'echo HUP > "$SANDBOX/got"; kill $sleeper; exit 1' HUP
    trap 'echo TERM > "$SANDBOX/got"; kill $sleeper; exit 1' TERM
    sleep 60 &
    sleeper=$!
    echo $$ > "$SANDBOX/child.pid"
    wait ;;
esac
exit 0)sh");
  box.add_fake("sudo", "exit 0");
  box.add_fake("claude", "echo 2.0.0");
  test_support::PtySession pty(box.environment());
  ASSERT_TRUE(pty.wait_for(kMenuPrompt));
  pty.send("\n2\n");
  ASSERT_TRUE(pty.wait_for("API 密钥（")) << pty.screen();
  pty.send("sk-test-key\n");
  const std::optional<pid_t> child = test_support::wait_for_pid_file(box.root() + "/child.pid");
  ASSERT_TRUE(child) << pty.screen();
  ASSERT_EQ(kill(pty.pid(), SIGHUP), 0);
  EXPECT_EQ(pty.wait_exit(), 1) << pty.screen();
  EXPECT_TRUE(test_support::wait_until_ended(*child));
  EXPECT_EQ(read_file(box.root() + "/got"), "HUP\n");
}

}  // namespace
}  // namespace claude_setup
