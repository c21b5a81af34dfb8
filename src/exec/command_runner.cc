#include "exec/command_runner.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "base/ending_signals.h"
#include "base/errno_text.h"
#include "base/fd.h"
#include "base/locale_encoding.h"
#include "base/signal_blocker.h"
#include "base/wakeup_pipe.h"
#include "exec/child_environment.h"
#include "exec/child_exit_watch.h"
#include "exec/child_wait.h"
#include "exec/interrupt_relay.h"
#include "exec/output_tail.h"
#include "exec/poll_timeout.h"
#include "exec/search_path.h"
#include "exec/spawn_setup.h"
#include "exec/wait_display.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): macOS headers lack it

namespace claude_setup {

namespace {

using Clock = SteadyClock;

// Used to look for the end of the child when its SIGCHLD cannot be watched,
// and while an interrupted child is given its grace.
constexpr int kPollSliceMs = 50;
// Once the child has ended, what it wrote is in the pipes already; whatever
// comes later is from a process it left behind, which must not hold the run.
constexpr int kDrainQuietMs = 50;
constexpr int kDrainLimitMs = 250;

constexpr const char* kNotOnPath = "在 PATH 中找不到该命令";
constexpr const char* kEmptyCommand = "命令为空";

// The one wording of a command that could not be started; `program` empty
// when there was none to name.
CommandResult start_failure(const std::string& program, const std::string& why) {
  const std::string named = program.empty() ? std::string() : " " + program;
  return {1, "", "无法启动" + named + "：" + why};
}

CommandResult start_failure(const std::string& program, int error) {
  return start_failure(program, error == ENOENT ? std::string(kNotOnPath) : describe_errno(error));
}

// Sleeps up to `ms`; a signal ends the sleep early, as it would end a poll().
// poll() without descriptors is not a portable sleep.
void sleep_ms(int ms) {
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  (void)nanosleep(&ts, nullptr);
}

// Owns the two read ends and drains them without letting either fill up.
class OutputPipes {
 public:
  // The write ends go to the child; ours are closed once it has them.
  bool open_pipes(Fd child_ends[2], std::string* error) {
    return open_pipe(&fds_[0], &child_ends[0], error) && open_pipe(&fds_[1], &child_ends[1], error);
  }
  bool open() const { return fds_[0].valid() || fds_[1].valid(); }
  // Also wakes up for `fd` (-1: none), which the caller asks after with take_extra_wakeup().
  void wake_also_on(int fd) { extra_fd_ = fd; }
  bool take_extra_wakeup() {
    const bool woken = extra_woken_;
    extra_woken_ = false;
    return woken;
  }
  void close_all() {
    fds_[0].reset();
    fds_[1].reset();
  }

  // Waits up to `timeout_ms` (-1: no limit) for output, a noted interrupt,
  // the end of a child or the extra wake-up, and reads what came. False when
  // nothing came.
  bool pump(int timeout_ms) {
    pollfd pfds[5];
    int which_stream[5];
    nfds_t n = 0;
    for (int i = 0; i < 2; ++i) {
      if (!fds_[i].valid()) continue;
      pfds[n] = {fds_[i].get(), POLLIN, 0};
      which_stream[n++] = i;
    }
    for (const int wake : {interrupt_wakeup_fd(), child_exit_wakeup_fd(), extra_fd_}) {
      if (wake < 0) continue;
      pfds[n] = {wake, POLLIN, 0};
      which_stream[n++] = wake == extra_fd_ ? kExtraWakeup : kWakeup;
    }
    if (n == 0) {
      // Nothing to watch: a bounded sleep, after which the caller looks again.
      sleep_ms(timeout_ms < 0 ? kPollSliceMs : timeout_ms);
      return false;
    }
    if (poll(pfds, n, timeout_ms) <= 0) return false;
    for (nfds_t k = 0; k < n; ++k) {
      const int i = which_stream[k];
      if ((pfds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      if (i < 0) {
        drain_wakeups(pfds[k].fd);
        if (i == kExtraWakeup) extra_woken_ = true;
        continue;
      }
      const ssize_t got = tails_[i].read_from(fds_[i].get());
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) fds_[i].reset();
    }
    return true;
  }
  std::string text(int stream) const {
    return tail_text(tails_[stream].kept(), tails_[stream].dropped(), locale_codeset());
  }

 private:
  static constexpr int kWakeup = -1;
  static constexpr int kExtraWakeup = -2;
  Fd fds_[2];
  OutputTail tails_[2];
  int extra_fd_ = -1;
  bool extra_woken_ = false;
};

// The child was interrupted with us: give it a moment, then end it ourselves,
// so that nothing we started outlives the program.
void finish_interrupted_child(pid_t pid, OutputPipes& pipes) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(INTERRUPT_GRACE_MS);
  while (!try_reap(pid, status)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      reap(pid, status);
      return;
    }
    (void)pipes.pump(kPollSliceMs);
  }
}

// After the child has ended: what is still in the pipes, for a short while at most.
void drain_after_exit(OutputPipes& pipes) {
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(kDrainLimitMs);
  while (pipes.open() && !interrupt_noted()) {
    const int left = ms_until(limit);
    if (left == 0 || !pipes.pump(std::min(kDrainQuietMs, left))) break;
  }
  pipes.close_all();
}

// `label` is what the wait display shows; nullptr shows nothing. The child
// gets the program's environment, with `environment` over it.
CommandResult spawn_and_capture(const std::string& path, const std::vector<std::string>& argv,
                                const std::string* label, const EnvironmentEntries& environment = {}) {
  // Set up before the first child can end, or its SIGCHLD would go unseen.
  const int exit_wakeup = child_exit_wakeup_fd();
  OutputPipes pipes;
  Fd child_ends[2];
  std::string error;
  if (!pipes.open_pipes(child_ends, &error)) return start_failure(argv[0], error);

  // Output into the pipes; signals as in a fresh process.
  SpawnSetup setup;
  int rc = setup.dup2(child_ends[0].get(), STDOUT_FILENO);
  if (rc == 0) rc = setup.dup2(child_ends[1].get(), STDERR_FILENO);
  if (rc == 0) rc = setup.fresh_signals(CHILD_DEFAULT_SIGNALS);
  if (rc != 0) {
    return start_failure(argv[0], rc);
  }

  const std::vector<char*> args = argv_pointers(argv);
  // Formed here, after any change to the program's own PATH.
  const EnvironmentEntries child_env = environment.empty() ? EnvironmentEntries() : environment_with(environ, environment);
  const std::vector<char*> env_pointers = argv_pointers(child_env);
  char* const* envp = environment.empty() ? environ : env_pointers.data();

  pid_t pid = -1;
  int spawn_error = 0;
  {
    // Hold the ending signals back until the child is registered, so the
    // handler knows whether there is a child to wait for.
    const SignalBlocker hold;
    clear_noted_interrupt();
    spawn_error = posix_spawn(&pid, path.c_str(), setup.actions(), setup.attr(), args.data(), envp);
    if (spawn_error == 0) set_child_running(true);
  }
  child_ends[0].reset();
  child_ends[1].reset();
  if (spawn_error != 0) return start_failure(argv[0], spawn_error);

  // Without a SIGCHLD to wake it, poll() must look for the child's end itself.
  const int no_display_timeout = exit_wakeup >= 0 ? -1 : kPollSliceMs;
  WaitTicker ticker(wait_display(), label);
  pipes.wake_also_on(ticker.wakeup_fd());
  int status = 0;
  bool reaped = false;
  while (!interrupt_noted()) {
    // The child's end, not the pipes' end, ends the wait: a process it left
    // behind may hold the pipes open for good.
    if (try_reap(pid, status)) {
      reaped = true;
      break;
    }
    (void)pipes.pump(shorter_timeout(ticker.timeout_ms(), no_display_timeout));
    if (pipes.take_extra_wakeup()) ticker.woken();
    ticker.tick();
  }
  if (!reaped) {
    ticker.clear();
    const int sig = noted_signal();
    // Ctrl+C and Ctrl+\ reach the whole foreground group; TERM and HUP were
    // sent to us alone.
    if (sig != SIGINT && sig != SIGQUIT) (void)kill(pid, sig);
    finish_interrupted_child(pid, pipes);
    set_child_running(false);
    (void)raise(sig);  // the interrupt guard ends the run from here
    return {-sig, "", "已中断"};  // as for a child ended by a signal
  }
  drain_after_exit(pipes);
  ticker.clear();
  set_child_running(false);
  // A signal that came after the child had ended was only noted, like one
  // that came while it ran; it ends the run all the same.
  if (interrupt_noted()) (void)raise(noted_signal());

  CommandResult result;
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.code = -WTERMSIG(status);
  } else {
    result.code = 1;
  }
  result.out = pipes.text(0);
  result.err = pipes.text(1);
  return result;
}

std::string joined(const Argv& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    line += arg;
  }
  return line;
}

CommandResult run_argv(const Argv& cmd, const std::string* label) {
  if (cmd.empty() || cmd[0].empty()) return start_failure("", kEmptyCommand);
  const std::optional<std::string> path = program_path(cmd[0]);
  if (!path) return start_failure(cmd[0], ENOENT);
  return spawn_and_capture(*path, cmd, label);
}

}  // namespace

CommandResult run(const Argv& cmd) {
  const std::string label = joined(cmd);
  return run_argv(cmd, &label);
}

CommandResult run_interactive(const Argv& cmd) { return run_argv(cmd, nullptr); }

CommandResult run_shell(const std::string& command_line, const std::string& label) {
  return spawn_and_capture(SYSTEM_SHELL, {SYSTEM_SHELL, "-c", command_line},
                           label.empty() ? &command_line : &label);
}

CommandResult run_shell(const std::string& command_line, const std::string& label,
                        const EnvironmentEntries& environment) {
  return spawn_and_capture(SYSTEM_SHELL, {SYSTEM_SHELL, "-c", command_line}, label.empty() ? &command_line : &label,
                           environment);
}

CommandResult run_shell_interactive(const std::string& command_line) {
  return spawn_and_capture(SYSTEM_SHELL, {SYSTEM_SHELL, "-c", command_line}, nullptr);
}

}  // namespace claude_setup
