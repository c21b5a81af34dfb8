#include "app/status_line_display.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/status_line.h"
#include "console/status_line_terminal.h"
#include "console/window_size_watch.h"
#include "exec/wait_display.h"

namespace claude_setup {

namespace {
constexpr const char* kTerminalType = "TERM";
constexpr const char* kDumbTerminal = "dumb";

class StatusLineDisplay final : public WaitDisplay {
 public:
  void begin() override { quiet_terminal_for_status_line(); }
  void show(const std::string& label, int elapsed_seconds) override { show_status_line(label, elapsed_seconds); }
  int wakeup_fd() override { return window_size_wakeup_fd(); }
  void on_wakeup() override { fit_status_line_to_terminal(); }
  void clear() override { clear_status_line(); }
  void end() override { restore_terminal_after_status_line(); }
};
}  // namespace

void show_status_line_on_terminal() {
  if (isatty(STDOUT_FILENO) == 0) return;
  // Without a terminal type, or with one that moves no cursor (Emacs' shell
  // and the like), the carriage return and the erase sequence would pile up
  // as text.
  const char* term = std::getenv(kTerminalType);
  if (term == nullptr || *term == '\0' || std::strcmp(term, kDumbTerminal) == 0) return;
  static StatusLineDisplay display;
  set_wait_display(&display);
}

}  // namespace claude_setup
