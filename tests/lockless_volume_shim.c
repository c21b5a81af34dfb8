/* Preloaded by end-to-end tests that need a home where no lock can be had at
   all, as on a network volume that refuses them: every flock() fails with
   ENOTSUP. */
#include <errno.h>
#include <sys/file.h>

int flock(int fd, int operation) {
  (void)fd;
  (void)operation;
  errno = ENOTSUP;
  return -1;
}
