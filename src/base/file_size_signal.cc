#include "base/file_size_signal.h"

#include <csignal>

namespace claude_setup {

void fail_writes_past_file_size_limit() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace claude_setup
