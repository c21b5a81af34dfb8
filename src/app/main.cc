// Entry: fixes the start-up values, guards against Ctrl+C and runs the driver.
#include <clocale>
#include <exception>

#include "app/driver.h"
#include "app/interrupt_guard.h"
#include "app/startup_values.h"
#include "config/version.h"

// Nothing prints the version (the program takes no arguments); keeping it in
// the binary lets `strings claude-setup` tell which release a user has.
[[gnu::used]] static const char* const kEmbeddedVersion = claude_setup::kVersionLine;

int main() {
  (void)std::setlocale(LC_CTYPE, "");
  claude_setup::fix_startup_values(claude_setup::current_home_directory());
  claude_setup::install_interrupt_guard();
  try {
    return claude_setup::main();
  } catch (const std::exception&) {
    // Every phase reports its own failures; anything left is a bug we must
    // not turn into a crash dump for the user.
    return 1;
  }
}
