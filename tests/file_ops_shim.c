/* Preloaded by the end-to-end tests that look at how a file is put in
   place. Each fsync, fdatasync, fchmod, link and rename (and fcntl with
   F_FULLFSYNC where the system has it) is written, with the paths it
   concerns, as one line to the file that CLAUDE_SETUP_TEST_FILE_OPS_LOG
   names. A rename onto the path in CLAUDE_SETUP_TEST_FAIL_RENAME_TO fails
   with EIO; an unlinkat of the name in CLAUDE_SETUP_TEST_FAIL_UNLINK (as the
   program gives it, a file or a folder) fails with EPERM, as for root a file
   marked immutable would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void note(const char* op, const char* first, const char* second) {
  const char* log = getenv("CLAUDE_SETUP_TEST_FILE_OPS_LOG");
  if (log == NULL) return;
  const int saved = errno;
  char line[3 * 4096 + 64];
  const int n = snprintf(line, sizeof line, "%s %s%s%s\n", op, first, second ? " " : "", second ? second : "");
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (n > 0) (void)!write(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    close(fd);
  }
  errno = saved;
}

static void note_fd(const char* op, int fd) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const int saved = errno;
  const ssize_t n = readlink(link, path, sizeof path - 1);
  errno = saved;
  path[n > 0 ? n : 0] = '\0';
  note(op, path, NULL);
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

int fsync(int fd) {
  note_fd("fsync", fd);
  return REAL("fsync", int (*)(int))(fd);
}

int fdatasync(int fd) {
  note_fd("fsync", fd);
  return REAL("fdatasync", int (*)(int))(fd);
}

int fchmod(int fd, mode_t mode) {
  note_fd("fchmod", fd);
  return REAL("fchmod", int (*)(int, mode_t))(fd, mode);
}

int link(const char* from, const char* to) {
  note("link", from, to);
  return REAL("link", int (*)(const char*, const char*))(from, to);
}

int rename(const char* from, const char* to) {
  const char* fail = getenv("CLAUDE_SETUP_TEST_FAIL_RENAME_TO");
  if (fail != NULL && strcmp(fail, to) == 0) {
    note("rename-failed", from, to);
    errno = EIO;
    return -1;
  }
  note("rename", from, to);
  return REAL("rename", int (*)(const char*, const char*))(from, to);
}

int unlinkat(int dir, const char* name, int flags) {
  const char* fail = getenv("CLAUDE_SETUP_TEST_FAIL_UNLINK");
  if (fail != NULL && strcmp(fail, name) == 0) {
    errno = EPERM;
    return -1;
  }
  return REAL("unlinkat", int (*)(int, const char*, int))(dir, name, flags);
}

#ifdef F_FULLFSYNC
int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (cmd == F_FULLFSYNC) note_fd("fsync", fd);
  return REAL("fcntl", int (*)(int, int, ...))(fd, cmd, arg);
}
#endif
