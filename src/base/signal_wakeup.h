// A signal made visible to poll(): its handler writes a byte into a wake-up
// pipe of that signal's own. The handler restarts interrupted calls, so the
// reads and writes elsewhere in the program never see EINTR from it.
#pragma once

namespace claude_setup {

// The read end (non-blocking) of the pipe for `sig`, set up on first use
// together with the handler, whose flags get `extra_flags` (SA_NOCLDSTOP,
// say); -1 when that failed or `sig` is no signal.
int signal_wakeup_fd(int sig, int extra_flags = 0);

}  // namespace claude_setup
