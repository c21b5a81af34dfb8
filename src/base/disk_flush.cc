#include "base/disk_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace claude_setup {

bool full_flush_unsupported(int error) { return error == ENOTSUP || error == EINVAL || error == ENOTTY; }

int flush_to_disk(int fd) {
#if defined(__APPLE__) && defined(F_FULLFSYNC)
  while (::fcntl(fd, F_FULLFSYNC) != 0) {
    if (errno == EINTR) continue;
    // After a failed write, fsync() may report success for data that never
    // reached the disk.
    if (!full_flush_unsupported(errno)) return -1;
    return ::fsync(fd);
  }
  return 0;
#else
  return ::fsync(fd);
#endif
}

}  // namespace claude_setup
