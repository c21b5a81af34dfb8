#include "shellrc/nvm_init.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "shellrc/shell_file.h"

namespace claude_setup {

namespace {

bool path_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// A new file gets the default mode under the umask, like any other append.
bool append_text(const std::string& path, const std::string& text, std::string& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = describe_errno(errno);
    return false;
  }
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = describe_errno(errno);
      ::close(fd);
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) {
    error = describe_errno(errno);
    return false;
  }
  return true;
}

void ensure_in_file(const std::string& path) {
  std::string text;
  const ReadResult read = read_shell_file(path);
  if (read.ok) {
    text = read.text;
  } else if (path_exists(path)) {
    // Appending blind could put the lines in a second time.
    say(cwarn("无法读取 " + path + "：" + read.error + "，跳过"));
    return;
  }
  if (!lacks_nvm_init(text)) {
    say(cinfo(path + " 已包含 NVM 初始化，跳过"));
    return;
  }
  std::string error;
  if (!append_text(path, nvm_init_text(), error)) {
    say(cwarn("无法写入 " + path + "：" + error + "，跳过"));
    return;
  }
  say(cinfo("已追加 NVM 初始化到 " + path));
}

}  // namespace

std::string nvm_init_text() {
  std::string text = "\n" + NVM_INIT_HEADER + "\n";
  for (const std::string& line : NVM_INIT_SNIPPET) text += line + "\n";
  return text;
}

bool lacks_nvm_init(const std::string& text) {
  for (const std::string& line : NVM_INIT_SNIPPET) {
    if (text.find(line) == std::string::npos) return true;
  }
  return false;
}

bool has_nvm() {
  const std::string& dir = shared_paths().NVM_DIR;
  return path_exists(dir) && path_exists(dir + "/nvm.sh");
}

void ensure_nvm_init_in_shell() {
  const SharedPaths& paths = shared_paths();
  for (const std::string& path : {paths.ENV_ZSH, paths.ENV_BASH}) ensure_in_file(path);
}

}  // namespace claude_setup
