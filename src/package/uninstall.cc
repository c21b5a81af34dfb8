#include "package/uninstall.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "exec/command_runner.h"
#include "exec/node_npm_commands.h"
#include "shellrc/env_block_removal.h"

namespace claude_setup {

namespace {

constexpr const char* kStepUninstall = "卸载与清理（含环境变量）";
constexpr const char* kUninstalled = "已卸载 @anthropic-ai/claude-code";
constexpr const char* kNpmUninstallFailed = "npm 卸载失败，尝试 sudo";
constexpr const char* kSudoUninstalled = "已使用 sudo 卸载 @anthropic-ai/claude-code";
constexpr const char* kSudoUninstallFailed = "使用 sudo 卸载仍失败，可能原本未安装";
constexpr const char* kCleanedHead = "已清理 ";
constexpr const char* kCleanedTail = " 个 ~/.claude* 对象";

constexpr const char* kStepShellFiles = "清理 shell 配置中的环境变量";
constexpr const char* kRemovedMiddle = " 已删除 ";
constexpr const char* kRemovedTail = " 处相关配置";
constexpr const char* kNothingFound = " 未发现需删除的配置";

constexpr const char* kStepPrefix = "检查并回退 npm prefix（如有）";
constexpr const char* kPrefixFound = "检测到 npm prefix = ";
constexpr const char* kPrefixFoundTail = "，回退（npm config delete prefix）";
constexpr const char* kPrefixReverted = "已回退 npm prefix 设置";
constexpr const char* kEmptyDirRemoved = "已删除空目录：";

constexpr const char* kClaudeGone = "校验通过：系统已不存在 claude 命令";
constexpr const char* kClaudeStill = "仍检测到 claude 命令，说明系统上还有其它安装方式（例如原生脚本）。";
constexpr const char* kClaudeHint = "可手动执行：`claude uninstall` 或参考官方文档自查。";
constexpr const char* kUnsetHint = "若当前终端会话 export 过变量，可执行：";
constexpr const char* kUnsetLine = "  unset ANTHROPIC_BASE_URL ANTHROPIC_API_KEY ANTHROPIC_AUTH_TOKEN";
constexpr const char* kNewTerminal = "新开一个终端后，变量即不再存在。";

constexpr const char* kToolEntryPrefix = ".claude";

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes the directory `name` under `parent_fd` with everything in it,
// ignoring every error. Links are never followed: O_NOFOLLOW makes a link
// (also one swapped in meanwhile) fail to open, and links inside are unlinked.
void remove_tree_at(int parent_fd, const char* name) {
  const int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> children;
  while (const dirent* entry = readdir(dir)) {
    if (!is_dot_or_dotdot(entry->d_name)) children.emplace_back(entry->d_name);
  }
  for (const std::string& child : children) {
    struct stat st{};
    if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      remove_tree_at(fd, child.c_str());
    } else {
      unlinkat(fd, child.c_str(), 0);
    }
  }
  closedir(dir);
  unlinkat(parent_fd, name, AT_REMOVEDIR);
}

// Removes one selected home entry; true when it counts as removed.
bool remove_tool_entry(int home_fd, const std::string& name) {
  struct stat st{};
  if (fstatat(home_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    remove_tree_at(home_fd, name.c_str());
    return true;
  }
  if (S_ISLNK(st.st_mode)) {
    // A link to a directory is a directory here, and the tree removal
    // refuses links: it stays with its target, yet counts.
    struct stat target{};
    if (fstatat(home_fd, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) return true;
  }
  return unlinkat(home_fd, name.c_str(), 0) == 0 || errno == ENOENT;
}

int remove_tool_entries(const std::string& home) {
  const int home_fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_fd < 0) return 0;
  const int list_fd = dup(home_fd);
  DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
  if (dir == nullptr) {
    if (list_fd >= 0) ::close(list_fd);
    ::close(home_fd);
    return 0;
  }
  std::vector<std::string> selected;
  const std::string prefix = kToolEntryPrefix;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) == 0) selected.push_back(name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : selected) {
    if (remove_tool_entry(home_fd, name)) ++removed;
  }
  ::close(home_fd);
  return removed;
}

// True when `path` is a real directory with no entry at all.
bool is_empty_directory(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    if (!is_dot_or_dotdot(entry->d_name)) {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

}  // namespace

void _maybe_reset_user_prefix() {
  const std::string& prefix = shared_paths().USER_NPM_PREFIX;
  const CommandResult current = run(NPM_PREFIX_GET_CMD);
  if (current.code == 0 && current.out == prefix) {
    say(cinfo(kPrefixFound + prefix + kPrefixFoundTail));
    run(NPM_PREFIX_DELETE_CMD);
    say(csucc(kPrefixReverted));
  }
  // rmdir itself refuses a directory that filled up since the check.
  if (is_empty_directory(prefix) && rmdir(prefix.c_str()) == 0) {
    say(cinfo(kEmptyDirRemoved + prefix));
  }
}

void uninstall_all() {
  const SharedPaths& paths = shared_paths();

  say(cstep(1, kStepUninstall));
  if (run(NPM_UNINSTALL_CMD).code == 0) {
    say(csucc(kUninstalled));
  } else {
    say(cwarn(kNpmUninstallFailed));
    const CommandResult sudo = run(SUDO_NPM_UNINSTALL_CMD);
    if (sudo.code == 0) {
      say(csucc(kSudoUninstalled));
    } else {
      say(cwarn(kSudoUninstallFailed));
      say_error_text(sudo.err);
    }
  }
  say(cinfo(kCleanedHead + std::to_string(remove_tool_entries(paths.HOME)) + kCleanedTail));

  say(cstep(2, kStepShellFiles));
  for (const std::string& path : {paths.ENV_ZSH, paths.ENV_BASH}) {
    const int count = _clean_env_file(path);
    if (count > 0) {
      say(csucc(path + kRemovedMiddle + std::to_string(count) + kRemovedTail));
    } else {
      say(cinfo(path + kNothingFound));
    }
  }

  say(cstep(3, kStepPrefix));
  _maybe_reset_user_prefix();
  if (run(CLAUDE_VERSION_CMD).code != 0) {
    say(csucc(kClaudeGone));
  } else {
    say(cwarn(kClaudeStill));
    say(cinfo(kClaudeHint));
  }
  say(cinfo(kUnsetHint));
  say(cinfo(kUnsetLine));
  say(cinfo(kNewTerminal));
}

}  // namespace claude_setup
