// An advisory lock on a directory, held while the object lives and let go by
// the system when the process ends, however it ends.
#pragma once

#include <string>

#include "base/fd.h"

namespace claude_setup {

class DirectoryLock {
 public:
  enum class Outcome {
    kTaken,
    kHeldElsewhere,  // another process holds it
    kNoDirectory,    // there is no such directory to guard
    kUnavailable,    // no lock can be had at all
  };

  // Takes the lock on `dir` without waiting: on the directory itself where
  // it can be opened and locked, so that no file is made for it; else on a
  // file named after the directory's device and inode in the user's own
  // temporary folder ($TMPDIR when it is the user's alone, as on a Mac, else
  // a folder of the user's made for it in /tmp).
  Outcome take(const std::string& dir);

 private:
  Fd fd_;  // closed on exec: a child never keeps the lock past the run
};

}  // namespace claude_setup
