// The end of a child made visible to poll(): a SIGCHLD handler writes a byte
// into a pipe. The runner then waits for output and for its child's end in one
// call, and sees the end even while a process the child left behind still
// holds the output pipes open.
#pragma once

namespace claude_setup {

// The pipe's read end (non-blocking), set up on first use together with the
// handler; -1 when that failed, and then the runner looks in short slices.
int child_exit_wakeup_fd();

}  // namespace claude_setup
