// A change of the terminal's size made visible to poll(): a SIGWINCH handler
// writes a byte into a pipe, so that a line drawn for a wider terminal is
// dealt with at once rather than at its next drawing.
#pragma once

namespace claude_setup {

// The pipe's read end (non-blocking), set up on first use together with the
// handler; -1 when that failed.
int window_size_wakeup_fd();

}  // namespace claude_setup
