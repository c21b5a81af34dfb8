#include "app/interrupt_guard.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "app/exit_status.h"
#include "base/descriptor_io.h"
#include "base/ending_signals.h"
#include "base/signal_disposition.h"
#include "base/temp_file_registry.h"
#include "console/line_input.h"
#include "console/messages.h"
#include "exec/interrupt_relay.h"

namespace claude_setup {

namespace {
constexpr const char* kInterruptedText = "用户中断";
// Nothing is undone at an interrupt: the user learns what that means for them.
constexpr const char* kWhatStays = "已完成的步骤保留；可重新运行本程序继续安装，或选择 2 卸载。";

// Built before the handlers are installed: a handler may not allocate.
std::string g_farewell;

[[noreturn]] void say_farewell_and_exit() {
  remove_temp_files_from_signal();
  // After a hang-up nobody reads this; a failed write changes nothing.
  (void)write_all(STDOUT_FILENO, g_farewell);
  _exit(kExitInterrupted);
}

void on_ending_signal(int sig) {
  if (child_is_running()) {
    note_interrupt_from_signal(sig);
    return;
  }
  restore_terminal_echo_from_signal();
  say_farewell_and_exit();
}
}  // namespace

void install_interrupt_guard() {
  g_farewell = "\n" + cwarn(kInterruptedText) + "\n" + cinfo(kWhatStays) + "\n";
  sigset_t ending_set;
  sigemptyset(&ending_set);
  add_ending_signals(&ending_set);

  struct sigaction action{};
  action.sa_handler = on_ending_signal;
  action.sa_mask = ending_set;
  action.sa_flags = 0;  // no SA_RESTART: waits in the runner and reads must wake up
  for (const int sig : ENDING_SIGNALS) {
    // Started with the signal ignored (nohup, a background job without job
    // control): it is left ignored, also for the commands the run starts.
    if (!signal_is_ignored(sig)) (void)sigaction(sig, &action, nullptr);
  }

  // A terminal or pipe that has gone away must not kill the run in the middle
  // of a step: writes to it fail and are ignored, and an ending signal still
  // ends the run with its own status. Children start with SIGPIPE back at its
  // default.
  ignore_signal(SIGPIPE);
}

}  // namespace claude_setup
