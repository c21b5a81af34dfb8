#include "exec/interrupt_relay.h"

#include <unistd.h>

#include <utility>

#include "base/fd.h"

namespace claude_setup {

namespace {
volatile sig_atomic_t g_child_running = 0;
volatile sig_atomic_t g_interrupt_noted = 0;
// Read by the signal handler as plain ints: set up once, before the first
// child, and kept for the whole run.
Fd g_wake_read;
Fd g_wake_write;

void make_wake_pipe() {
  if (g_wake_read.valid()) return;
  Fd read_end;
  Fd write_end;
  if (!open_wakeup_pipe(&read_end, &write_end)) return;
  g_wake_read = std::move(read_end);
  g_wake_write = std::move(write_end);
}
}  // namespace

bool child_is_running() { return g_child_running != 0; }

void set_child_running(bool running) {
  if (running) make_wake_pipe();
  g_child_running = running ? 1 : 0;
}

void note_interrupt_from_signal(int sig) {
  g_interrupt_noted = sig;
  if (g_wake_write.valid()) {
    const char byte = 1;
    const ssize_t ignored = write(g_wake_write.get(), &byte, 1);
    (void)ignored;
  }
}

bool interrupt_noted() { return g_interrupt_noted != 0; }

int noted_signal() { return g_interrupt_noted; }

void clear_noted_interrupt() {
  g_interrupt_noted = 0;
  if (g_wake_read.valid()) {
    char buf[64];
    while (read(g_wake_read.get(), buf, sizeof buf) > 0) {
    }
  }
}

int interrupt_wakeup_fd() { return g_wake_read.get(); }

}  // namespace claude_setup
