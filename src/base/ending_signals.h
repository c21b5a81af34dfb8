// The signals that end the run: interrupt (Ctrl+C), quit (Ctrl+\), terminate
// and hang-up (the terminal window closed). Handled, blocked and masked as
// one set wherever the run guards against its end.
#pragma once

#include <csignal>

namespace claude_setup {

inline constexpr int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// What a command the program starts gets back at its default action, as from
// a shell: the signals the program ignores for itself (SIGPIPE, SIGXFSZ), and
// SIGTERM. The ending signals that the interrupt guard handles are back at
// their default by themselves (exec drops handlers), unless the program was
// started with them ignored: then its commands ignore them too, hang-ups
// under `nohup`, Ctrl+C and Ctrl+\ in a background job of a shell without
// job control.
inline constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGPIPE, SIGTERM, SIGXFSZ};

// `set` with every ending signal added.
inline void add_ending_signals(sigset_t* set) {
  for (const int sig : ENDING_SIGNALS) sigaddset(set, sig);
}

}  // namespace claude_setup
