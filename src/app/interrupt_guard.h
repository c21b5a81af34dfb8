// Ctrl+C ends the run at any point with an empty line, the WARN line
// "用户中断" and exit status 1.
#pragma once

namespace claude_setup {

// Installs the SIGINT handler. While a child runs, the handler only notes the
// interrupt; the runner ends the child and raises SIGINT again.
void install_interrupt_guard();

}  // namespace claude_setup
