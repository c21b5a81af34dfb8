#include "exec/interrupt_relay.h"

#include "base/wakeup_pipe.h"

namespace claude_setup {

namespace {
volatile sig_atomic_t g_child_running = 0;
volatile sig_atomic_t g_interrupt_noted = 0;
// Posted to by the signal handler: set up once, before the first child, and
// kept for the whole run.
WakeupPipe g_wake;
}  // namespace

bool child_is_running() { return g_child_running != 0; }

void set_child_running(bool running) {
  if (running) (void)g_wake.open();
  g_child_running = running ? 1 : 0;
}

void note_interrupt_from_signal(int sig) {
  g_interrupt_noted = sig;
  g_wake.post();
}

bool interrupt_noted() { return g_interrupt_noted != 0; }

int noted_signal() { return g_interrupt_noted; }

void clear_noted_interrupt() {
  g_interrupt_noted = 0;
  g_wake.drain();
}

int interrupt_wakeup_fd() { return g_wake.fd(); }

}  // namespace claude_setup
