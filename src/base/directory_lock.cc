#include "base/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

namespace claude_setup {

DirectoryLock::Outcome DirectoryLock::take(const std::string& dir) {
  Fd fd = open_fd(dir, O_RDONLY | O_DIRECTORY, 0, nullptr);
  if (!fd.valid()) return Outcome::kUnavailable;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Outcome::kHeldElsewhere : Outcome::kUnavailable;
  }
  fd_ = std::move(fd);
  return Outcome::kTaken;
}

}  // namespace claude_setup
