// What the runner shows while a command runs quietly: a line drawn by a layer
// above, through this interface, so that the runner knows nothing of the
// terminal and the console nothing of commands.
#pragma once

#include <string>

namespace claude_setup {

class WaitDisplay {
 public:
  virtual ~WaitDisplay() = default;
  // Draws or redraws the line for the running command `label`.
  virtual void show(const std::string& label, int elapsed_seconds) = 0;
  // Takes the line away again, leaving the screen as it was before show().
  virtual void clear() = 0;
};

// The display used by every run that may show one; nullptr (the start) shows nothing.
void set_wait_display(WaitDisplay* display);
WaitDisplay* wait_display();

// The first drawing comes after this much time, then one every tick.
inline constexpr int WAIT_DISPLAY_DELAY_MS = 1000;
inline constexpr int WAIT_DISPLAY_TICK_MS = 125;

}  // namespace claude_setup
