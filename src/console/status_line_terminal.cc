#include "console/status_line_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/status_line.h"
#include "console/stop_handlers.h"

namespace claude_setup {

namespace {
// The terminal as the user had it, and as it is while the line may show. Read
// by the signal handlers.
termios g_saved{};
termios g_quiet{};
// Between quiet_terminal_for_status_line() and the restore.
volatile sig_atomic_t g_active = 0;
// The quiet settings are on the terminal.
volatile sig_atomic_t g_applied = 0;

StopHandlers g_previous;

bool in_foreground() {
  const pid_t group = tcgetpgrp(STDOUT_FILENO);
  return group != -1 && group == getpgrp();
}

// TCSANOW both ways: keys typed meanwhile stay for whoever reads next, as
// they would without the line.
void apply_quiet() {
  if (g_active == 0 || !in_foreground()) return;
  g_applied = 1;  // first: a handler that restores may come in between
  if (tcsetattr(STDOUT_FILENO, TCSANOW, &g_quiet) != 0) g_applied = 0;
}

void apply_saved() {
  if (g_applied == 0) return;
  (void)tcsetattr(STDOUT_FILENO, TCSANOW, &g_saved);
  g_applied = 0;
}

// Ctrl+Z: the shell gets the screen without the line and the terminal as the
// user had it; back in the foreground, it is quiet again and the next drawing
// starts on the row the cursor is then on.
void on_suspend(int sig) {
  const int saved_errno = errno;
  erase_status_line_from_signal();
  apply_saved();
  stop_by_default(sig, on_suspend);
  apply_quiet();
  errno = saved_errno;
}

// Continued after any stop, also one that did not come through Ctrl+Z.
void on_resume(int /*sig*/) {
  const int saved_errno = errno;
  apply_quiet();
  errno = saved_errno;
}
}  // namespace

void quiet_terminal_for_status_line() {
  if (g_active != 0 || !in_foreground() || tcgetattr(STDOUT_FILENO, &g_saved) != 0) return;
  g_quiet = g_saved;
  g_quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
#ifdef VSTATUS
  g_quiet.c_cc[VSTATUS] = _POSIX_VDISABLE;
#endif
  install_stop_handlers(on_suspend, on_resume, &g_previous);
  g_active = 1;
  apply_quiet();
}

void restore_terminal_after_status_line() {
  if (g_active == 0) return;
  g_active = 0;
  apply_saved();
  restore_stop_handlers(g_previous);
}

}  // namespace claude_setup
