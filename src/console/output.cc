#include "console/output.h"

#include <unistd.h>

#include <cerrno>

namespace claude_setup {

void write_out(const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere else to report it
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void say(const std::string& line) { write_out(line + "\n"); }

}  // namespace claude_setup
