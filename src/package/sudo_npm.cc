#include "package/sudo_npm.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/directory.h"
#include "base/shell_quote.h"
#include "console/messages.h"
#include "console/output.h"
#include "exec/search_path.h"

namespace claude_setup {

namespace {
constexpr const char* SUDO = "sudo";
constexpr const char* kCacheDirPrefix = "claude-setup-npm-cache.";
constexpr const char* kCacheOption = "--cache=";
constexpr const char* kScriptName = "sh";
// Shown, not run: what the user types to remove what root left behind.
constexpr const char* kRemoveByHand = "sudo rm -rf ";

// `npm_cmd` run by sudo through SUDO_NPM_SCRIPT. sudo searches its own path,
// which holds neither Homebrew's nor nvm's directories, so npm goes by the
// absolute path that our search path gives (by its name when there is none:
// sudo reports it).
Argv through_sudo(Argv npm_cmd, const std::string& cache) {
  if (const std::optional<std::string> found = program_path(npm_cmd.front())) npm_cmd.front() = *found;
  Argv cmd = {SUDO, SYSTEM_SHELL, "-c", SUDO_NPM_SCRIPT, kScriptName, cache};
  cmd.insert(cmd.end(), npm_cmd.begin(), npm_cmd.end());
  return cmd;
}

bool is_there(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// Root normally removed it; what sudo never ran leaves a folder the user owns.
void remove_cache_folder(const std::string& path) {
  if (!is_there(path)) return;
  remove_tree(path);
  if (is_there(path)) {
    say(cwarn("未能删除 npm 以 root 身份使用的缓存文件夹，可执行以下命令删除：" + std::string(kRemoveByHand) +
              shell_quote(path)));
  }
}
}  // namespace

CommandResult run_npm_through_sudo(const Argv& npm_cmd) {
  std::string cache;
  std::string error;
  if (!make_temp_directory(kCacheDirPrefix, &cache, &error)) {
    return CommandResult{1, "", "无法创建 sudo 所用的临时缓存文件夹，未使用 sudo：" + error};
  }
  CommandResult result = run_interactive(through_sudo(with_arg(npm_cmd, kCacheOption + cache), cache));
  remove_cache_folder(cache);
  return result;
}

}  // namespace claude_setup
