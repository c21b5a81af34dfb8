// The signals that end the run: interrupt (Ctrl+C), quit (Ctrl+\), terminate
// and hang-up (the terminal window closed). Handled, blocked and masked as
// one set wherever the run guards against its end.
#pragma once

#include <csignal>

namespace claude_setup {

inline constexpr int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// `set` with every ending signal added.
inline void add_ending_signals(sigset_t* set) {
  for (const int sig : ENDING_SIGNALS) sigaddset(set, sig);
}

}  // namespace claude_setup
