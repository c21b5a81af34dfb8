#include "package/sudo_npm.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/directory.h"
#include "exec/search_path.h"

namespace claude_setup {

namespace {
constexpr const char* SUDO = "sudo";
constexpr const char* kCacheDirPrefix = "claude-setup-npm-cache.";
constexpr const char* kCacheOption = "--cache=";
// What root wrote into the folder the user cannot remove. -n: never asks;
// sudo's remembered password from the run just before usually serves.
const Argv SUDO_REMOVE_TREE_CMD = {SUDO, "-n", "/bin/rm", "-rf", "--"};

// `cmd` run by sudo. sudo searches its own path, which holds neither
// Homebrew's nor nvm's directories, so the program goes by the absolute path
// that our search path gives (by its name when there is none: sudo reports it).
Argv through_sudo(Argv cmd) {
  if (const std::optional<std::string> found = program_path(cmd.front())) cmd.front() = *found;
  cmd.insert(cmd.begin(), SUDO);
  return cmd;
}

void remove_cache_folder(const std::string& path) {
  remove_tree(path);
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) (void)run_interactive(with_arg(SUDO_REMOVE_TREE_CMD, path));
}
}  // namespace

CommandResult run_npm_through_sudo(const Argv& npm_cmd) {
  std::string cache;
  // Without a folder of its own npm falls back to its usual cache: the
  // attempt matters more than where root leaves its files.
  if (!make_temp_directory(kCacheDirPrefix, &cache, nullptr)) {
    return run_interactive(through_sudo(npm_cmd));
  }
  CommandResult result = run_interactive(through_sudo(with_arg(npm_cmd, kCacheOption + cache)));
  remove_cache_folder(cache);
  return result;
}

}  // namespace claude_setup
