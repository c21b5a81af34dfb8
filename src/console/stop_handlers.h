// Ctrl+Z (SIGTSTP) and the continue after a stop (SIGCONT) while the program
// holds the terminal in settings of its own: the suspend handler gives the
// shell the terminal as the user had it before the program stops, and takes
// it back once the program goes on.
#pragma once

#include <csignal>

namespace claude_setup {

using SignalHandler = void (*)(int);

// What SIGTSTP and SIGCONT did before install_stop_handlers().
struct StopHandlers {
  struct sigaction suspend{};
  struct sigaction resume{};
};

// `on_suspend` for SIGTSTP and `on_resume` for SIGCONT, each run with the
// ending signals held back; one that the program was started with ignored
// stays ignored. What was there before goes to `previous`.
void install_stop_handlers(SignalHandler on_suspend, SignalHandler on_resume, StopHandlers* previous);

// Puts back what install_stop_handlers() found.
void restore_stop_handlers(const StopHandlers& previous);

// For the SIGTSTP handler: stops the program by the signal's default action
// and returns when it is continued (or at once in an orphaned group), with
// `on_suspend` in place again. Safe inside a signal handler.
void stop_by_default(int sig, SignalHandler on_suspend);

}  // namespace claude_setup
