// Holds signals back for a scope, so that an operation that must not be cut
// in half (a spawn, a file replacement) runs whole; a held signal is
// delivered when the scope ends.
#pragma once

#include <csignal>
#include <initializer_list>

namespace claude_setup {

class SignalBlocker {
 public:
  // The signals that end the run (base/ending_signals.h).
  SignalBlocker();
  explicit SignalBlocker(std::initializer_list<int> signals);
  ~SignalBlocker();
  SignalBlocker(const SignalBlocker&) = delete;
  SignalBlocker& operator=(const SignalBlocker&) = delete;

 private:
  void block(const sigset_t& set);

  sigset_t previous_{};
  bool blocked_ = false;
};

}  // namespace claude_setup
