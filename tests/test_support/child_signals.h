// A program started by a test gets signals as it would from a terminal's
// shell: default dispositions and nothing blocked, even when the test itself
// runs in the background (where SIGINT and SIGQUIT come in ignored).
#pragma once

#include <signal.h>

namespace test_support {

// Call in the child between fork() and exec.
inline void reset_signals_for_exec() {
  for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
    (void)signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  (void)sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace test_support
