#include "console/line_input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>

#include "base/unicode_text.h"
#include "console/output.h"

namespace claude_setup {

namespace {
// Terminal settings saved before echo was switched off, for the SIGINT handler.
termios g_saved_termios{};
volatile sig_atomic_t g_echo_off = 0;

class EchoOff {
 public:
  EchoOff() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
    termios quiet = g_saved_termios;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    g_echo_off = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) g_echo_off = 0;
  }
  ~EchoOff() {
    if (g_echo_off) {
      tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
      g_echo_off = 0;
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
};

// One line without its line feed; nullopt at end of input with nothing read.
std::optional<std::string> read_line() {
  std::string line;
  bool got_any = false;
  while (true) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got_any = true;
    if (c == '\n') return line;
    line.push_back(c);
  }
  if (!got_any) return std::nullopt;
  return line;
}
}  // namespace

std::string ask(const std::string& prompt) {
  write_out(prompt);
  return trim(read_line().value_or(""));
}

std::string ask_hidden(const std::string& prompt) {
  std::optional<std::string> line;
  {
    // Echo goes off before the prompt shows, so nothing typed at it is seen.
    EchoOff echo_off;
    write_out(prompt);
    line = read_line();
  }
  write_out("\n");
  return trim(line.value_or(""));
}

void wait_for_enter(const std::string& prompt) {
  write_out(prompt);
  (void)read_line();
}

void restore_terminal_echo_from_signal() {
  if (g_echo_off) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_echo_off = 0;
  }
}

}  // namespace claude_setup
