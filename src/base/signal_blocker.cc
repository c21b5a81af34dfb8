#include "base/signal_blocker.h"

#include "base/ending_signals.h"

namespace claude_setup {

SignalBlocker::SignalBlocker() {
  sigset_t set;
  sigemptyset(&set);
  add_ending_signals(&set);
  block(set);
}

SignalBlocker::SignalBlocker(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : signals) sigaddset(&set, sig);
  block(set);
}

void SignalBlocker::block(const sigset_t& set) {
  blocked_ = sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
}

SignalBlocker::~SignalBlocker() {
  if (blocked_) (void)sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace claude_setup
