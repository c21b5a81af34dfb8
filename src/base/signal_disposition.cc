#include "base/signal_disposition.h"

#include <csignal>

namespace claude_setup {

void ignore_signal(int sig) {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)sigaction(sig, &ignore, nullptr);
}

bool signal_is_ignored(int sig) {
  struct sigaction current{};
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace claude_setup
