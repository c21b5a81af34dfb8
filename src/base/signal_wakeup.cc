#include "base/signal_wakeup.h"

#include <array>
#include <csignal>
#include <cstddef>

#include "base/wakeup_pipe.h"

namespace claude_setup {

namespace {
// By signal number: all that a handler is given.
std::array<WakeupPipe, NSIG> g_pipes;
std::array<bool, NSIG> g_tried{};

void on_signal(int sig) { g_pipes[static_cast<std::size_t>(sig)].post(); }
}  // namespace

int signal_wakeup_fd(int sig, int extra_flags) {
  if (sig <= 0 || sig >= NSIG) return -1;
  const auto index = static_cast<std::size_t>(sig);
  WakeupPipe& pipe = g_pipes[index];
  if (g_tried[index]) return pipe.fd();
  g_tried[index] = true;
  if (!pipe.open()) return -1;
  struct sigaction action{};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | extra_flags;
  if (sigaction(sig, &action, nullptr) != 0) {
    pipe = WakeupPipe();
    return -1;
  }
  return pipe.fd();
}

}  // namespace claude_setup
