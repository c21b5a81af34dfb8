#include "exec/command_runner.h"

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "base/errno_text.h"
#include "base/fd.h"
#include "base/signal_blocker.h"
#include "base/unicode_text.h"
#include "exec/interrupt_relay.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): macOS headers lack it

namespace claude_setup {

namespace {

constexpr size_t kReadChunk = size_t{64} * 1024;
constexpr int kPollSliceMs = 50;

CommandResult start_failure(const std::string& program, int error) {
  if (error == ENOENT) return {1, "", "无法启动 " + program + "：在 PATH 中找不到该命令"};
  return {1, "", "无法启动 " + program + "：" + describe_errno(error)};
}

// Owns the two read ends and drains them without letting either fill up.
class OutputPipes {
 public:
  // The write ends go to the child; ours are closed once it has them.
  bool open_pipes(Fd child_ends[2], std::string* error) {
    return open_pipe(&fds_[0], &child_ends[0], error) && open_pipe(&fds_[1], &child_ends[1], error);
  }
  bool open() const { return fds_[0].valid() || fds_[1].valid(); }

  // Waits up to `timeout_ms` for output or a noted interrupt, and reads what came.
  void pump(int timeout_ms) {
    pollfd pfds[3];
    nfds_t n = 0;
    int which_stream[3];
    for (int i = 0; i < 2; ++i) {
      if (!fds_[i].valid()) continue;
      pfds[n] = {fds_[i].get(), POLLIN, 0};
      which_stream[n++] = i;
    }
    const int wake = interrupt_wakeup_fd();
    if (wake >= 0) {
      pfds[n] = {wake, POLLIN, 0};
      which_stream[n++] = -1;
    }
    if (poll(pfds, n, timeout_ms) <= 0) return;
    for (nfds_t k = 0; k < n; ++k) {
      const int i = which_stream[k];
      if ((pfds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      if (i < 0) {
        char buf[64];
        while (read(wake, buf, sizeof buf) > 0) {
        }
        continue;
      }
      std::string& sink = data_[i];
      const size_t old = sink.size();
      sink.resize(old + kReadChunk);
      const ssize_t got = read(fds_[i].get(), sink.data() + old, kReadChunk);
      sink.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) fds_[i].reset();
    }
  }
  const std::string& out() const { return data_[0]; }
  const std::string& err() const { return data_[1]; }

 private:
  Fd fds_[2];
  std::string data_[2];
};

// The spawn's attributes and file actions, released on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Output into the pipes; signal dispositions and mask as in a fresh
  // process. Returns the first failing call's error number, or 0.
  int prepare(int child_out, int child_err) {
    if (!actions_ok_ || !attr_ok_) return ENOMEM;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) sigaddset(&defaults, sig);
    for (const int rc : {posix_spawn_file_actions_adddup2(&actions_, child_out, STDOUT_FILENO),
                         posix_spawn_file_actions_adddup2(&actions_, child_err, STDERR_FILENO),
                         posix_spawnattr_setsigmask(&attr_, &no_signals),
                         posix_spawnattr_setsigdefault(&attr_, &defaults),
                         posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)}) {
      if (rc != 0) return rc;
    }
    return 0;
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

// Reaps the child if it has ended; true then.
bool try_reap(pid_t pid, int& status) {
  while (true) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    return r < 0;  // ECHILD: nothing left to wait for
  }
}

// The child was interrupted with us: give it a moment, then end it ourselves,
// so that nothing we started outlives the program.
void finish_interrupted_child(pid_t pid, OutputPipes& pipes) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(INTERRUPT_GRACE_MS);
  while (!try_reap(pid, status)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    if (pipes.open()) {
      pipes.pump(kPollSliceMs);
    } else {
      poll(nullptr, 0, kPollSliceMs);
    }
  }
}

CommandResult spawn_and_capture(const std::string& path, const std::vector<std::string>& argv) {
  OutputPipes pipes;
  Fd child_ends[2];
  std::string error;
  if (!pipes.open_pipes(child_ends, &error)) return {1, "", "无法启动 " + argv[0] + "：" + error};

  SpawnSetup setup;
  if (const int rc = setup.prepare(child_ends[0].get(), child_ends[1].get()); rc != 0) {
    return start_failure(argv[0], rc);
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int spawn_error = 0;
  {
    // Hold the ending signals back until the child is registered, so the
    // handler knows whether there is a child to wait for.
    const SignalBlocker hold;
    clear_noted_interrupt();
    spawn_error = posix_spawn(&pid, path.c_str(), setup.actions(), setup.attr(), args.data(), environ);
    if (spawn_error == 0) set_child_running(true);
  }
  child_ends[0].reset();
  child_ends[1].reset();
  if (spawn_error != 0) return start_failure(argv[0], spawn_error);

  int status = 0;
  bool reaped = false;
  while (!interrupt_noted()) {
    if (pipes.open()) {
      pipes.pump(-1);
      continue;
    }
    if (try_reap(pid, status)) {
      reaped = true;
      break;
    }
    pipes.pump(kPollSliceMs);  // only the wake-up descriptor is left
  }
  if (!reaped) {
    const int sig = noted_signal();
    // Ctrl+C reaches the whole foreground group; TERM and HUP were sent to us alone.
    if (sig != SIGINT) (void)kill(pid, sig);
    finish_interrupted_child(pid, pipes);
    set_child_running(false);
    (void)raise(sig);  // the interrupt guard ends the run from here
    return {128 + sig, "", "已中断"};
  }
  set_child_running(false);

  const std::optional<std::string> out = decode_locale(pipes.out());
  const std::optional<std::string> err = decode_locale(pipes.err());
  if (!out || !err) {
    return {1, "", "无法解码 " + argv[0] + " 的输出：不是有效的 " + locale_codeset() + " 文本"};
  }
  CommandResult result;
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.code = -WTERMSIG(status);
  } else {
    result.code = 1;
  }
  result.out = trim(normalize_newlines(*out));
  result.err = trim(normalize_newlines(*err));
  return result;
}

}  // namespace

std::optional<std::string> which(const std::string& bin_name) {
  if (bin_name.empty()) return std::nullopt;
  const char* env_path = std::getenv("PATH");
  const std::string path = env_path != nullptr ? env_path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = std::move(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += bin_name;
    struct stat st{};
    if (stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

CommandResult run(const Argv& cmd) {
  if (cmd.empty() || cmd[0].empty()) return {1, "", "无法启动：命令为空"};
  std::string path = cmd[0];
  if (path.find('/') == std::string::npos) {
    const std::optional<std::string> found = which(path);
    if (!found) return start_failure(cmd[0], ENOENT);
    path = *found;
  }
  return spawn_and_capture(path, cmd);
}

CommandResult run_shell(const std::string& command_line) {
  return spawn_and_capture(SYSTEM_SHELL, {SYSTEM_SHELL, "-c", command_line});
}

}  // namespace claude_setup
