#include "exec/child_exit_watch.h"

#include <csignal>

#include "base/signal_wakeup.h"

namespace claude_setup {

// Stopped children are no end.
int child_exit_wakeup_fd() { return signal_wakeup_fd(SIGCHLD, SA_NOCLDSTOP); }

}  // namespace claude_setup
