// The signals that end the run: interrupt (Ctrl+C), quit (Ctrl+\), terminate
// and hang-up (the terminal window closed). Handled, blocked and masked as
// one set wherever the run guards against its end.
#pragma once

#include <csignal>

namespace claude_setup {

inline constexpr int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// What a command the program starts gets back at its default action: the
// signals the program ignores for itself (SIGPIPE, SIGXFSZ), and SIGTERM,
// which no shell ignores for a job. The other ending signals need no reset
// (exec drops the interrupt guard's handlers), and one the program was started
// with ignored stays ignored for its commands too: SIGHUP under `nohup`,
// SIGINT and SIGQUIT in a background job of a shell without job control.
inline constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGPIPE, SIGTERM, SIGXFSZ};

// `set` with every ending signal added.
inline void add_ending_signals(sigset_t* set) {
  for (const int sig : ENDING_SIGNALS) sigaddset(set, sig);
}

}  // namespace claude_setup
