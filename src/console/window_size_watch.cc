#include "console/window_size_watch.h"

#include <csignal>

#include "base/wakeup_pipe.h"

namespace claude_setup {

namespace {
bool g_tried = false;
WakeupPipe g_wake;

void on_sigwinch(int /*sig*/) { g_wake.post(); }
}  // namespace

int window_size_wakeup_fd() {
  if (g_tried) return g_wake.fd();
  g_tried = true;
  if (!g_wake.open()) return -1;
  struct sigaction action{};
  action.sa_handler = on_sigwinch;
  sigemptyset(&action.sa_mask);
  // Restarting keeps the reads and writes elsewhere in the program unaware of it.
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGWINCH, &action, nullptr) != 0) {
    g_wake = WakeupPipe();
    return -1;
  }
  return g_wake.fd();
}

}  // namespace claude_setup
