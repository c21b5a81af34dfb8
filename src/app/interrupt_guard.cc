#include "app/interrupt_guard.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "console/line_input.h"
#include "console/messages.h"
#include "exec/interrupt_relay.h"

namespace claude_setup {

namespace {
constexpr const char* kInterruptedText = "用户中断";

// Built before the handler is installed: the handler may not allocate.
std::string g_farewell;

void write_all(const char* p, size_t left) {
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void on_sigint(int) {
  if (child_is_running()) {
    note_interrupt_from_signal();
    return;
  }
  restore_terminal_echo_from_signal();
  write_all(g_farewell.data(), g_farewell.size());
  _exit(EXIT_INTERRUPTED);
}
}  // namespace

void install_interrupt_guard() {
  g_farewell = "\n" + cwarn(kInterruptedText) + "\n";
  struct sigaction action{};
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: waits in the runner must wake up
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace claude_setup
