// What the runner shows while a command runs quietly: a line drawn by a layer
// above, through this interface, so that the runner knows nothing of the
// terminal and the console nothing of commands.
#pragma once

#include <string>

#include "exec/poll_timeout.h"

namespace claude_setup {

class WaitDisplay {
 public:
  virtual ~WaitDisplay() = default;
  // A quiet command starts: the display may make the terminal ready for its
  // line. Never called for a command that may ask on the terminal.
  virtual void begin() {}
  // Draws or redraws the line for the running command `label`.
  virtual void show(const std::string& label, int elapsed_seconds) = 0;
  // Watched while the command runs: readable when the line must be looked
  // at before its next drawing; -1 for nothing to watch.
  virtual int wakeup_fd() { return -1; }
  // After wakeup_fd() was readable (and has been read).
  virtual void on_wakeup() {}
  // Takes the line away again, leaving the screen as it was before show().
  virtual void clear() = 0;
  // The command has ended: the terminal exactly as it was before begin().
  virtual void end() {}
};

// The display used by every run that may show one; nullptr (the start) shows nothing.
void set_wait_display(WaitDisplay* display);
WaitDisplay* wait_display();

// The first drawing comes after this much time, then one every tick.
inline constexpr int WAIT_DISPLAY_DELAY_MS = 1000;
inline constexpr int WAIT_DISPLAY_TICK_MS = 125;

// The wait display for one run that may show one: begun at once, drawn first
// after a second, then a few times a second, from the runner's own poll
// timeouts; cleared and ended when the run is over.
class WaitTicker {
 public:
  // `label` nullptr: the run shows nothing and leaves the terminal alone.
  WaitTicker(WaitDisplay* display, const std::string* label);
  ~WaitTicker() { clear(); }
  WaitTicker(const WaitTicker&) = delete;
  WaitTicker& operator=(const WaitTicker&) = delete;

  // How long poll() may sleep before the next drawing; -1 when nothing is drawn.
  int timeout_ms() const { return display_ != nullptr ? ms_until(next_) : -1; }
  // For poll() to watch; -1 for none.
  int wakeup_fd() const { return display_ != nullptr ? display_->wakeup_fd() : -1; }
  // After wakeup_fd() was readable.
  void woken();
  // Draws when the next drawing is due.
  void tick();
  // Takes a drawn line away and ends the display.
  void clear();

 private:
  WaitDisplay* display_;
  const std::string* label_;
  SteadyClock::time_point start_ = SteadyClock::now();
  SteadyClock::time_point next_ = start_ + std::chrono::milliseconds(WAIT_DISPLAY_DELAY_MS);
  bool shown_ = false;
  bool begun_ = false;
};

}  // namespace claude_setup
