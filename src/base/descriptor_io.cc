#include "base/descriptor_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"

namespace claude_setup {

namespace {
constexpr size_t kReadChunk = size_t{64} * 1024;
}  // namespace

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

bool read_all(int fd, std::string* data, std::string* error) {
  struct stat st{};
  // Room for the whole file at once, and never filled with zeros first:
  // the bytes pass through a small buffer that stays in the cache.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data->reserve(data->size() + static_cast<size_t>(st.st_size));
  }
  char chunk[kReadChunk];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_with(error, errno);
    if (n == 0) return true;
    data->append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace claude_setup
