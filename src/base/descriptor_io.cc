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
  const auto fail = [&] {
    if (error != nullptr) *error = describe_errno(errno);
    return false;
  };
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // Straight into place; one byte more than the size, so that a file read
    // in full shows its end without a second buffer.
    const size_t start = data->size();
    data->resize(start + static_cast<size_t>(st.st_size) + 1);
    size_t filled = start;
    while (filled < data->size()) {
      const ssize_t n = ::read(fd, data->data() + filled, data->size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        data->resize(filled);
        return fail();
      }
      if (n == 0) {
        data->resize(filled);
        return true;
      }
      filled += static_cast<size_t>(n);
    }
    // The file grew while being read: go on in chunks.
  }
  char chunk[kReadChunk];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail();
    if (n == 0) return true;
    data->append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace claude_setup
