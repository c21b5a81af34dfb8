// The undo of the one change that a run must not leave behind when it is
// ended from outside. A phase arms it just before making the change and
// disarms it once it has undone the change itself; the interrupt guard runs
// an armed undo before the program ends. Arming prepares everything, so that
// running the undo from a signal handler allocates nothing and takes no lock.
#pragma once

#include <csignal>
#include <string>

#include "exec/command_runner.h"

namespace claude_setup {

// Arms `cmd`, its program looked up on PATH now as run() would, with
// `notice_line` to show when it runs. Replaces an undo armed before.
void arm_interrupt_undo(const Argv& cmd, const std::string& notice_line);
void disarm_interrupt_undo();

// The rest is for signal handlers and async-signal-safe.

bool interrupt_undo_armed();

// When an undo is armed: writes its notice line to standard output, starts
// its command with no input and its output thrown away, lets the signals in
// `let_through` in and waits for the command to end. A handler entered
// meanwhile may cut it short with abandon_interrupt_undo_from_signal().
void run_interrupt_undo_from_signal(const sigset_t& let_through);

// Kills and reaps the command that run_interrupt_undo_from_signal() waits for, if any.
void abandon_interrupt_undo_from_signal();

}  // namespace claude_setup
