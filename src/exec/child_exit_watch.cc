#include "exec/child_exit_watch.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "base/fd.h"

namespace claude_setup {

namespace {
bool g_tried = false;
Fd g_read;
Fd g_write;
volatile sig_atomic_t g_write_fd = -1;  // what the handler writes to

void on_sigchld(int /*sig*/) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost.
  const ssize_t ignored = write(g_write_fd, &byte, 1);
  (void)ignored;
  errno = saved;
}
}  // namespace

int child_exit_wakeup_fd() {
  if (g_tried) return g_read.get();
  g_tried = true;
  Fd read_end;
  Fd write_end;
  if (!open_wakeup_pipe(&read_end, &write_end)) return -1;
  g_write_fd = write_end.get();
  struct sigaction action{};
  action.sa_handler = on_sigchld;
  sigemptyset(&action.sa_mask);
  // Restarting keeps the reads and writes elsewhere in the program unaware of it.
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  if (sigaction(SIGCHLD, &action, nullptr) != 0) {
    g_write_fd = -1;
    return -1;
  }
  g_read = std::move(read_end);
  g_write = std::move(write_end);
  return g_read.get();
}

}  // namespace claude_setup
