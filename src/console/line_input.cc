#include "console/line_input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>

#include "base/utf8_text.h"
#include "console/output.h"
#include "console/stop_handlers.h"

namespace claude_setup {

namespace {
// The terminal as it was before the hidden read, and as it is during it.
// Read by the signal handlers.
termios g_saved_termios{};
termios g_quiet_termios{};
// A hidden read from the terminal is in progress.
volatile sig_atomic_t g_hidden_read = 0;
// Echo is off by our doing.
volatile sig_atomic_t g_echo_off = 0;

// Both ways TCSAFLUSH, as getpass and readpassphrase do: what was typed before
// echo went off was shown and is no key; what follows the key's line, or a key
// left half typed when the run ends, must not reach the next reader (the shell).
void put_echo_back() {
  if (g_echo_off != 0) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
    g_echo_off = 0;
  }
}

void take_echo_away() {
  if (g_hidden_read == 0) return;
  g_echo_off = 1;  // first: a handler that puts echo back may come in between
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_quiet_termios) != 0) g_echo_off = 0;
}

// Ctrl+Z: the shell gets the terminal as the user had it, the program stops;
// back in the foreground, echo goes off again.
void on_suspend(int sig) {
  const int saved_errno = errno;
  put_echo_back();
  stop_by_default(sig, on_suspend);
  take_echo_away();
  errno = saved_errno;
}

// Continued after any stop, also one that did not come through Ctrl+Z.
void on_resume(int /*sig*/) {
  const int saved_errno = errno;
  take_echo_away();
  errno = saved_errno;
}

// Echo off for the scope, with Ctrl+Z and fg handled meanwhile. The signals
// that end the run put echo back through the interrupt guard.
class EchoOff {
 public:
  EchoOff() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
    g_quiet_termios = g_saved_termios;
    g_quiet_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    active_ = true;
    g_hidden_read = 1;
    install_stop_handlers(on_suspend, on_resume, &previous_);
    take_echo_away();
  }
  ~EchoOff() {
    if (!active_) return;
    g_hidden_read = 0;
    put_echo_back();
    restore_stop_handlers(previous_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  StopHandlers previous_;
  bool active_ = false;
};

// What was typed before a question showed is no answer to it. Piped input is
// the answers themselves and stays.
void discard_typed_ahead() {
  if (isatty(STDIN_FILENO) != 0) (void)tcflush(STDIN_FILENO, TCIFLUSH);
}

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

std::string ask_fresh(const std::string& prompt) {
  discard_typed_ahead();
  return ask(prompt);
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
  discard_typed_ahead();
  write_out(prompt);
  (void)read_line();
}

void restore_terminal_echo_from_signal() {
  // The read is over: a later resume must not take echo away again.
  g_hidden_read = 0;
  put_echo_back();
}

}  // namespace claude_setup
