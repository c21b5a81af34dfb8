// An advisory lock on a directory itself, so that no file is made for it:
// held while the object lives and let go by the system when the process
// ends, however it ends.
#pragma once

#include <string>

#include "base/fd.h"

namespace claude_setup {

class DirectoryLock {
 public:
  enum class Outcome {
    kTaken,
    kHeldElsewhere,  // another process holds it
    kUnavailable,    // the directory cannot be opened or locked at all
  };

  // Takes the lock on `dir` without waiting.
  Outcome take(const std::string& dir);

 private:
  Fd fd_;  // closed on exec: a child never keeps the lock past the run
};

}  // namespace claude_setup
