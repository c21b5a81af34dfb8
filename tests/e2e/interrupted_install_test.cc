// An install ended from outside (Ctrl+C, kill, the terminal window closed)
// leaves npm's settings as they were, no process behind and the terminal
// echoing. The fake npm keeps the registry in a file and knows no command
// that writes it; its install can block with a grandchild.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/descriptor_io.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "exec/command_runner.h"
#include "test_support/process_wait.h"
#include "test_support/program_lines.h"
#include "test_support/pty_session.h"
#include "test_support/sandbox.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::exists;
using test_support::PtySession;
using test_support::wait_for_pid_file;
using test_support::wait_until_ended;
using test_support::screen_ends_with;
using test_support::read_file;
using test_support::blocking_npm_install;
using test_support::Sandbox;
using test_support::sh_quote;
using test_support::npm_state;
using test_support::stored_registry;
using test_support::write_file;

const std::string kStartRegistry = "https://registry.example.invalid/";
const std::string kRestoreLine = cinfo("恢复 npm 源为原始设置");

// State in $SANDBOX/npm: registry (the setting), install_blocks (see
// blocking_npm_install). Pid files tell the test what runs.
std::string fake_npm() {
  return R"SH(S="$SANDBOX/npm"
case "$*" in
  "--version") echo 10.2.4 ;;
  "config get registry") cat "$S/registry" ;;
  "config set prefix="*) ;;
  "install -g @anthropic-ai/claude-code"|"install -g @anthropic-ai/claude-code "--*)
)SH" + blocking_npm_install(R"("$S")") + R"SH( ;;
  *) echo "unexpected npm call: $*" >&2; exit 3 ;;
esac)SH";
}

void add_tools(Sandbox& box) {
  mkdir((box.root() + "/npm").c_str(), 0755);
  write_file(npm_state(box, "registry"), kStartRegistry + "\n");
  box.add_fake("node", "echo v20.11.1");
  box.add_fake("npm", fake_npm());
  box.add_fake("sudo", "exit 0");
  box.add_fake("claude", "echo 2.0.0");
  box.link_system_tool("mkfifo");
}

// Every pid the fakes wrote down belongs to a process that has ended.
void expect_no_process_left(const Sandbox& box, const std::string& context) {
  for (const char* name : {"child.pid", "grandchild.pid"}) {
    const std::string path = npm_state(box, name);
    if (!exists(path)) continue;
    const pid_t pid = std::stoi(read_file(path));
    EXPECT_TRUE(wait_until_ended(pid)) << context << ": " << name << " " << pid << " outlived the program";
  }
}

enum class Moment { kInstallRunning, kSudoQuestion };
enum class Ending { kCtrlC, kTerm, kWindowClosed };

const char* name_of(Moment m) { return m == Moment::kInstallRunning ? "npm install running" : "sudo question"; }
const char* name_of(Ending e) {
  switch (e) {
    case Ending::kCtrlC:
      return "Ctrl+C";
    case Ending::kTerm:
      return "SIGTERM";
    case Ending::kWindowClosed:
      return "window closed (SIGHUP)";
  }
  return "?";
}

// Answers up to the package phase in domestic mode, then waits for `moment`.
void reach(PtySession& pty, const Sandbox& box, Moment moment, const std::string& context) {
  ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << context;
  pty.send("\n\n");
  ASSERT_TRUE(pty.wait_for(kKeyPrompt)) << context << "\n" << pty.screen();
  pty.send("sk-test-key\n");
  if (moment == Moment::kInstallRunning) {
    ASSERT_TRUE(wait_for_pid_file(npm_state(box, "child.pid"))) << context << "\n" << pty.screen();
  } else {
    ASSERT_TRUE(pty.wait_for(kSudoPrompt)) << context << "\n" << pty.screen();
  }
}

// The commands that the fakes logged; none of them may write npm's settings.
void expect_npm_settings_untouched(const Sandbox& box, const std::string& context) {
  EXPECT_EQ(stored_registry(box), kStartRegistry) << context;
  for (const std::string& cmd : box.commands()) {
    EXPECT_EQ(cmd.rfind("npm config set registry", 0), std::string::npos) << context << ": " << cmd;
    EXPECT_EQ(cmd.rfind("npm config delete", 0), std::string::npos) << context << ": " << cmd;
  }
}

TEST(InterruptedInstall, EveryEndingLeavesTheRegistryAndNothingRunning) {
  for (const Moment moment : {Moment::kInstallRunning, Moment::kSudoQuestion}) {
    for (const Ending ending : {Ending::kCtrlC, Ending::kTerm, Ending::kWindowClosed}) {
      const std::string context = std::string(name_of(ending)) + " at " + name_of(moment);
      Sandbox box;
      add_tools(box);
      if (moment == Moment::kInstallRunning) write_file(npm_state(box, "install_blocks"), "");
      PtySession pty(box.environment());
      reach(pty, box, moment, context);
      // The mirror is on the running install's command line, not in npm's settings.
      ASSERT_EQ(box.commands().at(3), "npm install -g " + kPackage + " --registry=" + NPM_MIRROR_DOMESTIC)
          << context;

      switch (ending) {
        case Ending::kCtrlC:
          pty.send_interrupt();
          break;
        case Ending::kTerm:
          ASSERT_EQ(kill(pty.pid(), SIGTERM), 0);
          break;
        case Ending::kWindowClosed:
          pty.hang_up();
          break;
      }
      EXPECT_EQ(pty.wait_exit(), 1) << context << "\n" << pty.screen();
      expect_npm_settings_untouched(box, context);
      expect_no_process_left(box, context);
      if (ending != Ending::kWindowClosed) {
        EXPECT_TRUE(pty.echo_enabled()) << context;
        EXPECT_TRUE(screen_ends_with(pty.screen(), kInterrupted)) << context << "\n" << pty.screen();
        // Nothing to put back, so nothing said about it.
        EXPECT_EQ(pty.screen().find(kRestoreLine), std::string::npos) << context << "\n" << pty.screen();
      }
    }
  }
}

// A child that cleans up after Ctrl+C gets the time to do so before it is killed.
TEST(InterruptedInstall, ChildGetsItsGracePeriodToCleanUp) {
  Sandbox box;
  add_tools(box);
  const std::string marker = box.root() + "/cleaned_up";
  box.add_fake("node", "trap 'sleep 0.3; touch " + sh_quote(marker) + "; exit 1' INT\n"
                       "echo $$ > \"$SANDBOX/npm/child.pid\"\n"
                       "sleep 60\n");
  PtySession pty(box.environment());
  ASSERT_TRUE(pty.wait_for(kMenuPrompt));
  pty.send("\n2\n");
  ASSERT_TRUE(pty.wait_for(kKeyPrompt)) << pty.screen();
  pty.send("sk-test-key\n");
  ASSERT_TRUE(wait_for_pid_file(npm_state(box, "child.pid"))) << pty.screen();
  const auto interrupted = std::chrono::steady_clock::now();
  pty.send_interrupt();
  EXPECT_EQ(pty.wait_exit(), 1) << pty.screen();
  // On a busy machine the clean-up may take longer than the grace itself:
  // then the whole grace must have passed before the end.
  const auto waited = std::chrono::steady_clock::now() - interrupted;
  EXPECT_TRUE(exists(marker) || waited >= std::chrono::milliseconds(INTERRUPT_GRACE_MS))
      << "the child was killed before it had cleaned up";
  expect_no_process_left(box, "grace");
}

// claude-setup with its output going into a pipe that the test can close, as
// when the reader of `claude-setup | tee log` goes away with the window.
class PipedProgram {
 public:
  explicit PipedProgram(const Sandbox& box) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = test_support::start_program(box.environment(), box.home(), {in[0], out[1], out[1]},
                                       {in[0], in[1], out[0], out[1]});
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~PipedProgram() {
    if (status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {in_, out_}) {
      if (fd >= 0) close(fd);
    }
  }
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  void send(const std::string& text) { (void)claude_setup::write_all(in_, text); }
  bool wait_for(const std::string& needle) {
    for (int i = 0; i < 500 && output_.find(needle) == std::string::npos; ++i) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n > 0) output_.append(buf, static_cast<size_t>(n));
    }
    return output_.find(needle) != std::string::npos;
  }
  void close_output() {
    close(out_);
    out_ = -1;
  }
  // Exit status, or 128 + the signal that killed it; -1 when it hangs.
  int wait_exit() {
    for (int i = 0; i < 750; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      usleep(20000);
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string output_;
};

// Writing to an output nobody reads any more does not kill the program with
// a signal of its own: the ending signal ends it as an interrupt.
TEST(InterruptedInstall, OutputGoneStillEndsAsAnInterrupt) {
  for (const int sig : {SIGHUP, SIGTERM}) {
    Sandbox box;
    add_tools(box);
    PipedProgram program(box);
    program.send("\n\nsk-test-key\n");
    ASSERT_TRUE(program.wait_for(kSudoPrompt)) << sig;
    program.close_output();
    ASSERT_EQ(kill(program.pid(), sig), 0);
    EXPECT_EQ(program.wait_exit(), 1) << "signal " << sig;
    expect_npm_settings_untouched(box, "signal " + std::to_string(sig));
  }
}

}  // namespace
}  // namespace claude_setup
