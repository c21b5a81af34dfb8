#include "app/interrupt_guard.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "app/exit_status.h"
#include "base/descriptor_io.h"
#include "base/temp_file_registry.h"
#include "console/line_input.h"
#include "console/messages.h"
#include "exec/interrupt_relay.h"
#include "exec/interrupt_undo.h"

namespace claude_setup {

namespace {
constexpr const char* kInterruptedText = "用户中断";
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Built before the handlers are installed: a handler may not allocate.
std::string g_farewell;
sigset_t g_ending_set;
volatile sig_atomic_t g_ending = 0;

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
  if (g_ending != 0) {
    // Another one while the undo runs: the user will not wait for it.
    abandon_interrupt_undo_from_signal();
    restore_terminal_echo_from_signal();
    say_farewell_and_exit();
  }
  g_ending = 1;
  restore_terminal_echo_from_signal();
  if (interrupt_undo_armed()) {
    // The notice starts a line of its own, also right after a prompt.
    (void)write_all(STDOUT_FILENO, "\n");
    run_interrupt_undo_from_signal(g_ending_set);
  }
  say_farewell_and_exit();
}
}  // namespace

void install_interrupt_guard() {
  g_farewell = "\n" + cwarn(kInterruptedText) + "\n";
  sigemptyset(&g_ending_set);
  for (const int sig : kEndingSignals) sigaddset(&g_ending_set, sig);

  struct sigaction action{};
  action.sa_handler = on_ending_signal;
  action.sa_mask = g_ending_set;
  action.sa_flags = 0;  // no SA_RESTART: waits in the runner and reads must wake up
  for (const int sig : kEndingSignals) {
    struct sigaction inherited{};
    // Started with the signal ignored (nohup, a background job without job
    // control): it is left ignored.
    if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    (void)sigaction(sig, &action, nullptr);
  }

  // A terminal or pipe that has gone away must not end the run before its
  // undo has run: writes to it fail and are ignored. Children start with
  // SIGPIPE back at its default.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace claude_setup
