// Waiting for a child started with posix_spawn, unmoved by signals that
// interrupt the wait.
#pragma once

#include <sys/types.h>

namespace claude_setup {

// Reaps `pid` if it has ended, with its wait status in `status`; true then,
// and also when there is nothing left to wait for.
bool try_reap(pid_t pid, int& status);

// Waits until `pid` has ended and reaps it.
void reap(pid_t pid, int& status);

}  // namespace claude_setup
