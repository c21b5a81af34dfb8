#include "exec/interrupt_relay.h"

#include <fcntl.h>
#include <unistd.h>

namespace claude_setup {

namespace {
volatile sig_atomic_t g_child_running = 0;
volatile sig_atomic_t g_interrupt_noted = 0;
int g_wake_pipe[2] = {-1, -1};

void make_wake_pipe() {
  if (g_wake_pipe[0] >= 0) return;
  if (pipe(g_wake_pipe) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
    return;
  }
  for (int fd : g_wake_pipe) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}
}  // namespace

bool child_is_running() { return g_child_running != 0; }

void set_child_running(bool running) {
  if (running) make_wake_pipe();
  g_child_running = running ? 1 : 0;
}

void note_interrupt_from_signal() {
  g_interrupt_noted = 1;
  if (g_wake_pipe[1] >= 0) {
    const char byte = 1;
    ssize_t ignored = write(g_wake_pipe[1], &byte, 1);
    (void)ignored;
  }
}

bool interrupt_noted() { return g_interrupt_noted != 0; }

void clear_noted_interrupt() {
  g_interrupt_noted = 0;
  if (g_wake_pipe[0] >= 0) {
    char buf[64];
    while (read(g_wake_pipe[0], buf, sizeof buf) > 0) {
    }
  }
}

int interrupt_wakeup_fd() { return g_wake_pipe[0]; }

}  // namespace claude_setup
