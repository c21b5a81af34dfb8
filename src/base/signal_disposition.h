// A signal's disposition, asked or set to ignored, without a handler of ours.
#pragma once

namespace claude_setup {

// Sets `sig` to be ignored; where that fails it stays as it was.
void ignore_signal(int sig);

// Whether `sig` is ignored now.
bool signal_is_ignored(int sig);

}  // namespace claude_setup
