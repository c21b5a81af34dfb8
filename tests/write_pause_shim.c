/* Preloaded by end-to-end tests that must catch the program in the middle of
 * writing a file: the first write() to a regular file whose name matches
 * $WRITE_PAUSE_NAME (an fnmatch pattern for the last path component) creates
 * the file $WRITE_PAUSE_MARKER and waits, for two minutes at most, until the
 * file $WRITE_PAUSE_RELEASE exists. Signals the program holds stay pending
 * meanwhile; others are handled as usual. Every other write passes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int paused_once;

static int names_match(int fd, const char* pattern) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  const char* slash = strrchr(path, '/');
  return fnmatch(pattern, slash ? slash + 1 : path, 0) == 0;
}

static void pause_here(void) {
  const char* marker = getenv("WRITE_PAUSE_MARKER");
  const char* release = getenv("WRITE_PAUSE_RELEASE");
  if (marker == NULL || release == NULL) return;
  const int fd = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  const struct timespec slice = {0, 10 * 1000 * 1000};
  for (int i = 0; i < 12000 && access(release, F_OK) != 0; ++i) nanosleep(&slice, NULL);
}

ssize_t write(int fd, const void* buf, size_t count) {
  static ssize_t (*real_write)(int, const void*, size_t);
  if (real_write == NULL) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const char* pattern = getenv("WRITE_PAUSE_NAME");
  if (!paused_once && pattern != NULL && names_match(fd, pattern)) {
    paused_once = 1;
    pause_here();
  }
  return real_write(fd, buf, count);
}
