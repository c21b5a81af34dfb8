#include "app/interrupt_guard.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "app/exit_status.h"
#include "base/descriptor_io.h"
#include "console/line_input.h"
#include "console/messages.h"
#include "exec/interrupt_relay.h"

namespace claude_setup {

namespace {
constexpr const char* kInterruptedText = "用户中断";

// Built before the handler is installed: the handler may not allocate.
std::string g_farewell;

void on_sigint(int sig) {
  if (child_is_running()) {
    note_interrupt_from_signal(sig);
    return;
  }
  restore_terminal_echo_from_signal();
  (void)write_all(STDOUT_FILENO, g_farewell);
  _exit(kExitInterrupted);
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
