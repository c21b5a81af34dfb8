#include "base/disk_flush.h"

#include <fcntl.h>
#include <unistd.h>

namespace claude_setup {

int flush_to_disk(int fd) {
#if defined(__APPLE__) && defined(F_FULLFSYNC)
  // Some file systems (network and FAT ones among them) refuse it; fsync()
  // then reports any real write error all the same.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

}  // namespace claude_setup
