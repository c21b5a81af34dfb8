// How an interrupt reaches the command runner. While a child runs, the SIGINT
// handler only records the interrupt and wakes the runner, which makes sure
// the child has ended and then raises SIGINT again for the orderly end.
#pragma once

#include <csignal>

namespace claude_setup {

// True while the runner waits for a child.
bool child_is_running();
void set_child_running(bool running);

// Called from the SIGINT handler while a child runs. Async-signal-safe.
void note_interrupt_from_signal();

// Whether an interrupt arrived since the child started.
bool interrupt_noted();
void clear_noted_interrupt();

// A descriptor that becomes readable when an interrupt is noted, for poll().
int interrupt_wakeup_fd();

}  // namespace claude_setup
