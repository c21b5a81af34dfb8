#include "shellrc/nvm_init.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/path_exists.h"
#include "base/path_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "shellrc/shell_file.h"

namespace claude_setup {

namespace {

// A new file gets the default mode under the umask, like any other append.
constexpr mode_t kCreateMode = 0666;

void ensure_in_file(const std::string& path) {
  std::string text;
  std::string error;
  if (!read_shell_file(path, &text, &error) && path_exists(path)) {
    // Appending blind could put the lines in a second time.
    say(cwarn(cannot_read_text(path, error) + "，跳过"));
    return;
  }
  if (!lacks_nvm_init(text)) {
    say(cinfo(path + " 已包含 NVM 初始化，跳过"));
    return;
  }
  if (!append_to_file(path, nvm_init_text(), kCreateMode, /*owner_only=*/false, &error)) {
    say(cwarn("无法写入 " + path + "：" + error + "，跳过"));
    return;
  }
  say(cinfo("已追加 NVM 初始化到 " + path));
}

}  // namespace

std::string nvm_init_text() {
  std::string text = "\n" + std::string(NVM_INIT_HEADER) + "\n";
  for (const std::string_view line : NVM_INIT_SNIPPET) {
    text += line;
    text += "\n";
  }
  return text;
}

bool lacks_nvm_init(const std::string& text) {
  for (const std::string_view line : NVM_INIT_SNIPPET) {
    if (text.find(line) == std::string::npos) return true;
  }
  return false;
}

bool has_nvm() {
  // The init lines source it: a folder of that name is no nvm.
  struct stat st{};
  return ::stat(join_path(shared_paths().NVM_DIR, "nvm.sh").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ensure_nvm_init_in_shell() {
  const SharedPaths& paths = shared_paths();
  for (const std::string& path : {paths.ENV_ZSH, paths.ENV_BASH}) ensure_in_file(path);
}

}  // namespace claude_setup
