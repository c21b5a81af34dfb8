#include "console/status_line_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "base/ending_signals.h"
#include "console/status_line.h"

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

struct Handled {
  int sig;
  void (*handler)(int);
};
void on_suspend(int sig);
void on_resume(int sig);
constexpr Handled kHandled[] = {{SIGTSTP, on_suspend}, {SIGCONT, on_resume}};
struct sigaction g_previous[std::size(kHandled)]{};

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

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The signals that end the run wait until the terminal is in a known state.
  add_ending_signals(&action.sa_mask);
  action.sa_flags = 0;
  (void)sigaction(sig, &action, nullptr);
}

// Takes the signal's default action now: the handler runs with it blocked.
void stop_by_default(int sig) {
  set_handler(sig, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  (void)sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)raise(sig);
}

// Ctrl+Z: the shell gets the screen without the line and the terminal as the
// user had it; back in the foreground, it is quiet again and the next drawing
// starts on the row the cursor is then on.
void on_suspend(int sig) {
  const int saved_errno = errno;
  erase_status_line_from_signal();
  apply_saved();
  stop_by_default(sig);  // returns when continued, or at once in an orphaned group
  set_handler(sig, on_suspend);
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
  for (size_t i = 0; i < std::size(kHandled); ++i) {
    (void)sigaction(kHandled[i].sig, nullptr, &g_previous[i]);
    // A signal we were started with ignored stays ignored.
    if (g_previous[i].sa_handler != SIG_IGN) set_handler(kHandled[i].sig, kHandled[i].handler);
  }
  g_active = 1;
  apply_quiet();
}

void restore_terminal_after_status_line() {
  if (g_active == 0) return;
  g_active = 0;
  apply_saved();
  for (size_t i = 0; i < std::size(kHandled); ++i) (void)sigaction(kHandled[i].sig, &g_previous[i], nullptr);
}

}  // namespace claude_setup
