// The installer's main flow: platform test, start screen, menu, then the
// install or the uninstall, each ending with a pause.
#pragma once

namespace claude_setup {

inline constexpr int EXIT_NOT_MACOS = 1;

// True on macOS; otherwise prints the ERR line and returns false.
bool require_macos();

// The driver. Returns the exit status for the entry to end with.
int main();

}  // namespace claude_setup
