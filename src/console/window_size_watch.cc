#include "console/window_size_watch.h"

#include <csignal>

#include "base/signal_wakeup.h"

namespace claude_setup {

int window_size_wakeup_fd() { return signal_wakeup_fd(SIGWINCH); }

}  // namespace claude_setup
