#include "base/wakeup_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace claude_setup {

bool WakeupPipe::open() {
  if (valid()) return true;
  Fd read_end;
  Fd write_end;
  if (!open_pipe(&read_end, &write_end, nullptr)) return false;
  for (const Fd* fd : {&read_end, &write_end}) {
    const int flags = ::fcntl(fd->get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd->get(), F_SETFL, flags | O_NONBLOCK) != 0) return false;
  }
  // The write end first: a handler that sees the read end open may post.
  write_ = std::move(write_end);
  read_ = std::move(read_end);
  return true;
}

void WakeupPipe::post() const {
  if (!write_.valid()) return;
  const int saved = errno;
  const char byte = 1;
  const ssize_t ignored = ::write(write_.get(), &byte, 1);
  (void)ignored;
  errno = saved;
}

void WakeupPipe::drain() const {
  if (valid()) drain_wakeups(read_.get());
}

void drain_wakeups(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace claude_setup
