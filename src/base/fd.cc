#include "base/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"

namespace claude_setup {

void Fd::reset(int fd) {
  if (fd_ >= 0) (void)::close(fd_);
  fd_ = fd;
}

bool Fd::close(std::string* error) {
  const int fd = release();
  if (fd < 0) return true;
  // After EINTR the descriptor is gone all the same (POSIX leaves it open
  // only in theory; both macOS and Linux free it).
  if (::close(fd) == 0 || errno == EINTR) return true;
  return fail_with(error, errno);
}

Fd open_fd(const std::string& path, int flags, mode_t mode, std::string* error) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) (void)fail_with(error, errno);
  return Fd(fd);
}

bool open_pipe(Fd* read_end, Fd* write_end, std::string* error) {
  int ends[2];
  if (::pipe(ends) != 0) return fail_with(error, errno);
  read_end->reset(ends[0]);
  write_end->reset(ends[1]);
  for (const int fd : ends) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      const int code = errno;
      read_end->reset();
      write_end->reset();
      return fail_with(error, code);
    }
  }
  return true;
}

}  // namespace claude_setup
