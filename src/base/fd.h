// An owning file descriptor: closed when its owner goes, movable, never copied.
#pragma once

#include <sys/types.h>

#include <string>

namespace claude_setup {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over; this object then owns nothing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes what is held (errors ignored) and takes `fd`.
  void reset(int fd = -1);
  // Closes now; false with `error` set when the close reported a failure,
  // which for a file just written can mean lost data.
  bool close(std::string* error);

 private:
  int fd_ = -1;
};

// open(2) retried on EINTR, always with O_CLOEXEC; an invalid Fd with
// `error` set on failure.
Fd open_fd(const std::string& path, int flags, mode_t mode, std::string* error);

// A pipe whose two ends are closed on exec.
bool open_pipe(Fd* read_end, Fd* write_end, std::string* error);

}  // namespace claude_setup
