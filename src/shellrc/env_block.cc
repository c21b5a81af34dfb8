#include "shellrc/env_block.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "shellrc/nvm_init.h"
#include "shellrc/shell_file.h"

namespace claude_setup {

namespace {

// Appends `text` to `path` so that the key is never readable by anyone but the
// owner: the file is made 0600 before the first byte is written, and when that
// fails nothing is written at all. Returns false with `error` set on failure.
bool append_owner_only(const std::string& path, const std::string& text, std::string& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = describe_errno(errno);
    return false;
  }
  // A new file may have come out narrower under the umask; an old one may be 0644.
  if (::fchmod(fd, 0600) != 0) {
    error = describe_errno(errno);
    ::close(fd);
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

}  // namespace

std::string escape_for_double_quotes(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string build_env_block(const std::string& base_url, const std::string& api_key, const std::string& bin) {
  const std::string key = escape_for_double_quotes(api_key);
  return "\n" + MARKER_START + "\n" +
         "export ANTHROPIC_BASE_URL=\"" + base_url + "\"\n" +
         "export ANTHROPIC_API_KEY=\"" + key + "\"\n" +
         "export ANTHROPIC_AUTH_TOKEN=\"" + key + "\"\n" +
         "# 若使用 npm 用户级前缀，请确保其 bin 在 PATH 中（如 ~/.npm_packages/bin）\n" +
         "if [ -d \"" + bin + "\" ] && [[ \":$PATH:\" != *\":" + bin + ":\"* ]]; then\n" +
         "  export PATH=\"" + bin + ":$PATH\"\n" +
         "fi\n" +
         MARKER_END + "\n";
}

void write_env_block(const std::string& api_key) {
  say(cstep(6, "写入环境变量（zsh / bash）"));
  const SharedPaths& paths = shared_paths();
  const std::string text = build_env_block(BASE_URL, api_key, paths.USER_NPM_BIN);
  for (const std::string& path : {paths.ENV_ZSH, paths.ENV_BASH}) {
    std::string error;
    if (append_owner_only(path, text, error)) {
      say(csucc("已写入 " + path));
    } else {
      say(cerr("写入 " + path + " 失败：" + error));
    }
  }
  if (has_nvm()) {
    ensure_nvm_init_in_shell();
    say(cinfo("已确保 NVM 初始化写入到 shell 配置（重开终端后生效）"));
  }
  say(cinfo("请重新打开一个新的终端窗口，或手动执行："));
  say(cinfo("  source " + paths.ENV_ZSH + "    或    source " + paths.ENV_BASH));
}

}  // namespace claude_setup
