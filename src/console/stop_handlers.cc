#include "console/stop_handlers.h"

#include "base/ending_signals.h"

namespace claude_setup {

namespace {
void set_handler(int sig, SignalHandler handler) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The signals that end the run wait until the terminal is in a known state.
  add_ending_signals(&action.sa_mask);
  action.sa_flags = 0;
  (void)sigaction(sig, &action, nullptr);
}

void install(int sig, SignalHandler handler, struct sigaction* previous) {
  (void)sigaction(sig, nullptr, previous);
  // A signal we were started with ignored stays ignored.
  if (previous->sa_handler != SIG_IGN) set_handler(sig, handler);
}
}  // namespace

void install_stop_handlers(SignalHandler on_suspend, SignalHandler on_resume, StopHandlers* previous) {
  install(SIGTSTP, on_suspend, &previous->suspend);
  install(SIGCONT, on_resume, &previous->resume);
}

void restore_stop_handlers(const StopHandlers& previous) {
  (void)sigaction(SIGTSTP, &previous.suspend, nullptr);
  (void)sigaction(SIGCONT, &previous.resume, nullptr);
}

void stop_by_default(int sig, SignalHandler on_suspend) {
  // The handler runs with the signal blocked: unblocked, it acts at once.
  set_handler(sig, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  (void)sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)raise(sig);
  set_handler(sig, on_suspend);
}

}  // namespace claude_setup
