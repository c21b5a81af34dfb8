// Writes a whole buffer to a descriptor, retrying interrupted and partial
// writes as the product does. Header-only so any test binary can use it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace test_support {

inline bool write_fully(int fd, std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace test_support
