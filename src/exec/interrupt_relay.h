// How an interrupt reaches the command runner. While a child runs, the
// handler of a signal that ends the run (INT, QUIT, TERM, HUP) only records it and
// wakes the runner, which passes it on to the child when the terminal has not
// (TERM, HUP), makes sure the child has ended, and then raises the same
// signal again for the orderly end.
#pragma once

#include <csignal>

namespace claude_setup {

// True while the runner waits for a child.
bool child_is_running();
void set_child_running(bool running);

// Called from the signal handler while a child runs. Async-signal-safe.
void note_interrupt_from_signal(int sig);

// The signal noted last; 0 when none was.
int noted_signal();

// Whether an interrupt arrived since the child started.
bool interrupt_noted();
void clear_noted_interrupt();

// A descriptor that becomes readable when an interrupt is noted, for poll().
int interrupt_wakeup_fd();

}  // namespace claude_setup
