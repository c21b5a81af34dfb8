// A pipe that a signal handler writes a byte into, so that poll() wakes up
// for the signal; both ends never block, and a full pipe already holds a
// wake-up.
#pragma once

#include "base/fd.h"

namespace claude_setup {

class WakeupPipe {
 public:
  // Opens the pipe once; true when it is open (now or from before).
  bool open();
  bool valid() const { return read_.valid(); }
  // Async-signal-safe; keeps errno as it was. Does nothing while not open.
  void post() const;
  // Reads away every wake-up posted so far.
  void drain() const;
  // The read end for poll(); -1 while not open.
  int fd() const { return read_.get(); }

 private:
  Fd read_;
  Fd write_;
};

// Reads away whatever wake-ups descriptor `fd` holds.
void drain_wakeups(int fd);

}  // namespace claude_setup
