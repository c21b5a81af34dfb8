// Whether a descriptor has something to read right now, without waiting.
#pragma once

#include <poll.h>

namespace test_support {

inline bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace test_support
