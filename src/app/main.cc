// Entry: fixes the start-up values, guards against interrupts and runs the driver.
#include <clocale>
#include <exception>

#include "app/driver.h"
#include "app/exit_status.h"
#include "app/interrupt_guard.h"
#include "app/status_line_display.h"
#include "base/file_size_signal.h"
#include "config/startup_values.h"
#include "config/version.h"
#include "console/messages.h"
#include "console/output.h"

// Nothing prints the version (the program takes no arguments); keeping it in
// the binary lets `strings claude-setup` tell which release a user has.
[[gnu::used]] static const char* const kEmbeddedVersion = claude_setup::kVersionLine;

int main() {
  // Not every linker that drops dead code honours `used` (Zig's does not):
  // a use here keeps the line reachable.
  asm volatile("" : : "r"(kEmbeddedVersion));
  claude_setup::fail_writes_past_file_size_limit();
  (void)std::setlocale(LC_CTYPE, "");
  claude_setup::fix_startup_values(claude_setup::current_home_directory(), claude_setup::current_zdotdir());
  claude_setup::install_interrupt_guard();
  claude_setup::show_status_line_on_terminal();
  try {
    return claude_setup::main();
  } catch (const std::exception& e) {
    // Every phase reports its own failures; anything left is a bug, shown
    // as one line rather than a crash dump.
    claude_setup::say(claude_setup::cerr(std::string("内部错误：") + e.what()));
    return claude_setup::kExitInternalError;
  } catch (...) {
    claude_setup::say(claude_setup::cerr("内部错误：未知异常"));
    return claude_setup::kExitInternalError;
  }
}
