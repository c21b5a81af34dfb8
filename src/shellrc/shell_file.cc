#include "shellrc/shell_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/output.h"
#include "console/unicode_text.h"

namespace claude_setup {

std::string describe_errno(int error) { return std::strerror(error); }

bool read_all(int fd, std::string& data) {
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buf, static_cast<size_t>(n));
  }
}

bool append_to_file(const std::string& path, std::string_view text, mode_t create_mode, bool owner_only,
                    std::string& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, create_mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = describe_errno(errno);
    return false;
  }
  // A new file may have come out narrower under the umask; an old one may be 0644.
  if (owner_only && ::fchmod(fd, 0600) != 0) {
    error = describe_errno(errno);
    ::close(fd);
    return false;
  }
  if (!write_all(fd, text)) {
    error = describe_errno(errno);
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0 && errno != EINTR) {
    error = describe_errno(errno);
    return false;
  }
  return true;
}

std::optional<std::string> read_bytes(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = describe_errno(errno);
    return std::nullopt;
  }
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = describe_errno(EISDIR);
    return std::nullopt;
  }
  std::string data;
  if (!read_all(fd, data)) {
    error = describe_errno(errno);
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  return data;
}

ReadResult read_shell_file(const std::string& path) {
  ReadResult result;
  const std::optional<std::string> bytes = read_bytes(path, result.error);
  if (!bytes) return result;
  if (is_valid_utf8(*bytes)) {
    result.text = normalize_newlines(*bytes);
  } else if (std::optional<std::string> decoded = decode_locale(*bytes)) {
    result.text = normalize_newlines(*decoded);
  } else {
    result.error = "内容既不是 UTF-8，也不是当前区域设置的编码（" + locale_codeset() + "）";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace claude_setup
