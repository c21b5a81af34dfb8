#include "exec/interrupt_undo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "base/descriptor_io.h"
#include "base/signal_blocker.h"
#include "exec/search_path.h"
#include "exec/spawn_setup.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): macOS headers lack it

namespace claude_setup {

namespace {
constexpr const char* kNullDevice = "/dev/null";

// The spawn of one command, prepared in full. posix_spawn rather than fork:
// fork runs the C library's fork handlers, which take the allocator's locks,
// and the interrupted code may hold one of them.
class PreparedUndo {
 public:
  PreparedUndo(const Argv& cmd, const std::string& notice_line) : args_(cmd), notice_(notice_line + "\n") {
    for (std::string& arg : args_) argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    if (!cmd.empty() && cmd[0].find('/') != std::string::npos) {
      path_ = cmd[0];
    } else if (!cmd.empty()) {
      // Not found: like run(), the undo then fails to start, after its notice.
      path_ = which(cmd[0]).value_or("");
    }
    // The terminal may be gone by now, and nothing of the undo is shown.
    ready_ = !path_.empty() && setup_.open(STDIN_FILENO, kNullDevice, O_RDONLY) == 0 &&
             setup_.open(STDOUT_FILENO, kNullDevice, O_WRONLY) == 0 &&
             setup_.dup2(STDOUT_FILENO, STDERR_FILENO) == 0 &&
             setup_.fresh_signals({SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP}) == 0;
  }
  PreparedUndo(const PreparedUndo&) = delete;
  PreparedUndo& operator=(const PreparedUndo&) = delete;

  const std::string& notice() const { return notice_; }

  // The child's pid, or -1 when it could not be started.
  pid_t spawn() const {
    if (!ready_) return -1;
    pid_t pid = -1;
    if (posix_spawn(&pid, path_.c_str(), setup_.actions(), setup_.attr(), argv_.data(), environ) != 0) return -1;
    return pid;
  }

 private:
  Argv args_;
  std::vector<char*> argv_;
  std::string path_;
  std::string notice_;
  SpawnSetup setup_;
  bool ready_ = false;
};

// Changed only while the signals that end the run are held back, so a
// handler never sees half of a change.
std::unique_ptr<PreparedUndo> g_owned;
std::atomic<const PreparedUndo*> g_armed{nullptr};
static_assert(std::atomic<const PreparedUndo*>::is_always_lock_free);
volatile sig_atomic_t g_running_pid = 0;

void wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}
}  // namespace

// The undo given up is freed after the blocker's scope, with the signals let in again.
void arm_interrupt_undo(const Argv& cmd, const std::string& notice_line) {
  auto prepared = std::make_unique<PreparedUndo>(cmd, notice_line);
  const SignalBlocker hold;
  g_armed.store(prepared.get());
  g_owned.swap(prepared);
}

void disarm_interrupt_undo() {
  std::unique_ptr<PreparedUndo> released;
  const SignalBlocker hold;
  g_armed.store(nullptr);
  released.swap(g_owned);
}

bool interrupt_undo_armed() { return g_armed.load() != nullptr; }

void run_interrupt_undo_from_signal(const sigset_t& let_through) {
  const PreparedUndo* undo = g_armed.load();
  if (undo == nullptr) return;
  (void)write_all(STDOUT_FILENO, undo->notice());
  const pid_t pid = undo->spawn();
  if (pid <= 0) return;
  g_running_pid = pid;
  (void)sigprocmask(SIG_UNBLOCK, &let_through, nullptr);
  wait_for(pid);
  g_running_pid = 0;
}

void abandon_interrupt_undo_from_signal() {
  const pid_t pid = g_running_pid;
  if (pid <= 0) return;
  (void)kill(pid, SIGKILL);
  wait_for(pid);
}

}  // namespace claude_setup
