#include "app/status_line_display.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/status_line.h"
#include "exec/wait_display.h"

namespace claude_setup {

namespace {
constexpr const char* kTerminalType = "TERM";
constexpr const char* kDumbTerminal = "dumb";

class StatusLineDisplay final : public WaitDisplay {
 public:
  void show(const std::string& label, int elapsed_seconds) override { line_.show(label, elapsed_seconds); }
  void clear() override { line_.clear(); }

 private:
  StatusLine line_;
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
