#include "base/regular_file.h"

#include <fcntl.h>

#include <cerrno>

#include "base/descriptor_io.h"
#include "base/errno_text.h"

namespace claude_setup {

namespace {

// EISDIR's own text for a directory, kNotRegularFile for the rest.
bool refuse(const struct stat& st, std::string* error) {
  const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (error != nullptr) *error = S_ISDIR(st.st_mode) ? describe_errno(EISDIR) : kNotRegularFile;
  errno = code;
  return false;
}

}  // namespace

Fd open_regular_file(const std::string& path, int flags, mode_t mode, struct stat* st, std::string* error) {
  // Looked at before opening: opening a device can have effects of its own.
  if (::stat(path.c_str(), st) == 0 && !S_ISREG(st->st_mode)) {
    refuse(*st, error);
    return Fd();
  }
  Fd fd = open_fd(path, flags | O_NONBLOCK, mode, error);
  if (!fd.valid()) {
    // A FIFO swapped in meanwhile refuses a non-blocking writer (ENXIO).
    const int open_error = errno;
    struct stat now{};
    if (::stat(path.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
      refuse(now, error);
    } else {
      errno = open_error;
    }
    return fd;
  }
  if (::fstat(fd.get(), st) != 0) {
    (void)fail_with(error, errno);
    return Fd();
  }
  if (!S_ISREG(st->st_mode)) {
    refuse(*st, error);
    return Fd();
  }
  return fd;
}

bool read_regular_file(const std::string& path, std::string* bytes, struct stat* st, std::string* error) {
  const Fd fd = open_regular_file(path, O_RDONLY, 0, st, error);
  if (!fd.valid()) return false;
  bytes->clear();
  return read_all(fd.get(), bytes, error);
}

}  // namespace claude_setup
