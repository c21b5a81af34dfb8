// Runs claude-setup on a pseudo-terminal, as a user at a terminal would.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support/homebrew_root.h"

namespace test_support {

// Whether `screen`, without the terminal's own "^C" echoes (shown while echo
// is on; not ours), ends with `suffix`.
bool screen_ends_with(const std::string& screen, const std::string& suffix);

class PtySession {
 public:
  // Runs claude-setup itself as the terminal's only program.
  explicit PtySession(const std::vector<std::string>& env);
  // Runs `argv` (an absolute program path first) instead, e.g. a shell.
  PtySession(const std::vector<std::string>& env, const std::vector<std::string>& argv);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(const std::string& text);
  // Waits until the terminal holds everything sent so far. The kernel hands
  // typed bytes to the terminal's line discipline a moment after send(),
  // unseen while echo is off; a signal sent from outside meanwhile could
  // overtake them. False when the terminal cannot be looked at.
  bool wait_until_taken_in();
  // Sets the terminal's size, as dragging its window does; it starts at 80 x 24.
  void resize(int columns, int rows = 24);
  // Types Ctrl+C: the terminal sends SIGINT to the foreground process group.
  void send_interrupt() { send("\x03"); }

  // Closes the terminal, as closing its window does: the program gets SIGHUP
  // and everything it writes to the terminal from then on fails.
  void hang_up();

  // Reads until `needle` shows up in the screen text at or after `from`; false on timeout.
  bool wait_for(const std::string& needle, int timeout_ms = 10000, size_t from = 0);
  // Reads until `done()` holds; false on timeout.
  bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);
  // Everything read from the terminal so far.
  const std::string& screen() const { return screen_; }

  // The terminal's settings as they are now, and setting them, as stty does.
  termios settings() const;
  void set_settings(const termios& settings);
  // Whether the terminal currently echoes typed characters.
  bool echo_enabled() const;
  // Reads on until echo is `on`; false on timeout.
  bool wait_for_echo(bool on, int timeout_ms = 10000);

  // Waits for the program to end, reading its output; exit status (128 +
  // signal when killed) or -1 on timeout.
  int wait_exit(int timeout_ms = 15000);
  pid_t pid() const { return pid_; }

 private:
  void pump(int timeout_ms);
  SharedHomebrewRoot homebrew_root_;
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string screen_;
};

}  // namespace test_support
