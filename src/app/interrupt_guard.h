// Ctrl+C, Ctrl+\, SIGTERM and SIGHUP (the terminal window closed) end the run at any
// point the same way: a running child is ended first, echo comes back on, and
// the run ends with an empty line, the WARN line "用户中断", an INFO line on
// what stays, and exit status 1.
// Nothing needs undoing then: the run changes no setting that it would put
// back later (the mirror goes on npm's command line).
#pragma once

namespace claude_setup {

// Installs the handlers. While a child runs, a handler only notes the signal;
// the runner ends the child and raises the same signal again.
void install_interrupt_guard();

}  // namespace claude_setup
