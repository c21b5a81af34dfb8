/* Preloaded by end-to-end tests that must change a folder while the program
 * walks it: the first openat() of a name that matches $OPEN_PAUSE_NAME (an
 * fnmatch pattern for the name as the program gives it, e.g. ".." or a
 * folder's name) creates the file $OPEN_PAUSE_MARKER and waits, for two
 * minutes at most, until the file $OPEN_PAUSE_RELEASE exists; then the open
 * goes ahead. Every other openat() passes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int paused_once;

static void pause_at(const char* name) {
  const char* pattern = getenv("OPEN_PAUSE_NAME");
  const char* marker = getenv("OPEN_PAUSE_MARKER");
  const char* release = getenv("OPEN_PAUSE_RELEASE");
  if (paused_once || pattern == NULL || marker == NULL || release == NULL) return;
  if (fnmatch(pattern, name, 0) != 0) return;
  paused_once = 1;
  const int fd = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  const struct timespec slice = {0, 10 * 1000 * 1000};
  for (int i = 0; i < 12000 && access(release, F_OK) != 0; ++i) nanosleep(&slice, NULL);
}

static mode_t mode_argument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int openat(int dir, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  pause_at(name);
  return ((int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat"))(dir, name, flags, mode);
}

int openat64(int dir, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  pause_at(name);
  return ((int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat64"))(dir, name, flags, mode);
}
