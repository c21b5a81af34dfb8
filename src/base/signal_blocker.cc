#include "base/signal_blocker.h"

namespace claude_setup {

SignalBlocker::SignalBlocker() : SignalBlocker({SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {}

SignalBlocker::SignalBlocker(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : signals) sigaddset(&set, sig);
  blocked_ = sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
}

SignalBlocker::~SignalBlocker() {
  if (blocked_) (void)sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace claude_setup
