#include "console/output.h"

#include <unistd.h>

#include <cerrno>

namespace claude_setup {

bool write_all(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A failed write to the terminal has nowhere else to be reported.
void write_out(const std::string& text) { (void)write_all(STDOUT_FILENO, text); }

void say(const std::string& line) { write_out(line + "\n"); }

}  // namespace claude_setup
