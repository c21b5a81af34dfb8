#include "shellrc/shell_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/descriptor_io.h"
#include "base/errno_text.h"
#include "base/fd.h"
#include "base/unicode_text.h"

namespace claude_setup {

bool append_to_file(const std::string& path, std::string_view text, mode_t create_mode, bool owner_only,
                    std::string* error) {
  Fd fd = open_fd(path, O_WRONLY | O_APPEND | O_CREAT, create_mode, error);
  if (!fd.valid()) return false;
  // A new file may have come out narrower under the umask; an old one may be 0644.
  if (owner_only && ::fchmod(fd.get(), 0600) != 0) {
    *error = describe_errno(errno);
    return false;
  }
  if (!write_all(fd.get(), text)) {
    *error = describe_errno(errno);
    return false;
  }
  return fd.close(error);
}

bool read_file_bytes(const std::string& path, std::string* bytes, std::string* error) {
  const Fd fd = open_fd(path, O_RDONLY, 0, error);
  if (!fd.valid()) return false;
  struct stat st{};
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = describe_errno(EISDIR);
    return false;
  }
  return read_all(fd.get(), bytes, error);
}

bool read_shell_file(const std::string& path, std::string* text, std::string* error) {
  std::string bytes;
  if (!read_file_bytes(path, &bytes, error)) return false;
  if (is_valid_utf8(bytes)) {
    *text = normalize_newlines(bytes);
  } else if (std::optional<std::string> decoded = decode_locale(bytes)) {
    *text = normalize_newlines(*decoded);
  } else {
    *error = "内容既不是 UTF-8，也不是当前区域设置的编码（" + locale_codeset() + "）";
    return false;
  }
  return true;
}

}  // namespace claude_setup
