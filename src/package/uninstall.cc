#include "package/uninstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/directory.h"
#include "base/errno_text.h"
#include "base/fd.h"
#include "base/joined_text.h"
#include "base/path_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"
#include "exec/command_runner.h"
#include "exec/fixed_argv.h"
#include "package/npm_commands.h"
#include "package/permission_error.h"
#include "package/sudo_npm.h"
#include "shellrc/clean_env_file.h"

namespace claude_setup {

namespace {

// Exits 0 when the package is installed globally; 1 with an empty tree and
// nothing on standard error when it is not.
constexpr FixedArgv NPM_LS_CMD{"npm", "ls", "-g", "--depth=0", CLAUDE_PACKAGE};
// How that tree's last line ends when the package is not there.
constexpr char NPM_LS_EMPTY_TREE[] = "(empty)";
constexpr FixedArgv NPM_UNINSTALL_CMD{"npm", "uninstall", "-g", CLAUDE_PACKAGE};

constexpr auto kUninstalled = join_text("已卸载 ", CLAUDE_PACKAGE);
constexpr const char* kNpmUninstallFailed = "npm 卸载失败，尝试 sudo";
constexpr const char* kNpmUninstallFailedNoSudo = "npm 卸载失败（不是权限问题，未使用 sudo）";
constexpr auto kNotInstalled = join_text("未发现全局安装的 ", CLAUDE_PACKAGE, "，跳过卸载");
constexpr auto kSudoUninstalled = join_text("已使用 sudo 卸载 ", CLAUDE_PACKAGE);
constexpr const char* kSudoUninstallFailed = "使用 sudo 卸载仍失败，可能原本未安装";

constexpr const char* kListSeparator = "、";

constexpr const char* kPrefixReverted = "已回退 npm prefix 设置";
constexpr const char* kPrefixRevertFailed = "回退 npm prefix 设置失败";

constexpr const char* kClaudeGone = "校验通过：系统已不存在 claude 命令";
constexpr const char* kClaudeStill = "仍检测到 claude 命令，说明系统上还有其它安装方式（例如原生脚本）。";
constexpr const char* kClaudeHint = "可手动执行：`claude uninstall` 或参考官方文档自查。";
constexpr const char* kUnsetHint = "若当前终端会话 export 过变量，可执行：";
constexpr const char* kUnsetLine = "  unset ANTHROPIC_BASE_URL ANTHROPIC_API_KEY ANTHROPIC_AUTH_TOKEN";
constexpr const char* kNewTerminal = "新开一个终端后，变量即不再存在。";

constexpr const char* kToolEntryPrefix = ".claude";

constexpr const char* kLinkToDirectoryStays = "它是指向目录的符号链接，链接和目录都未删除";

std::string not_removed_line(const std::string& path, const std::string& reason) {
  return cwarn("未能删除 " + path + "：" + reason);
}

std::string removed_line(const std::string& path, bool directory) {
  return cinfo("已删除 " + path + (directory ? "（目录）" : ""));
}

// Removes one selected home entry; false with `reason` set when it stays,
// wholly or in part. `directory` tells which kind went.
bool remove_tool_entry(const Fd& home, const std::string& name, bool* directory, std::string* reason) {
  *directory = false;
  struct stat st{};
  if (fstatat(home.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    return fail_with(reason, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    *directory = true;
    return remove_tree_at(home, name, reason);
  }
  if (S_ISLNK(st.st_mode)) {
    // A link to a directory is a directory here, and the tree removal
    // never follows a link: it stays with its target.
    struct stat target{};
    if (fstatat(home.get(), name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) {
      *reason = kLinkToDirectoryStays;
      return false;
    }
  }
  if (unlinkat(home.get(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
  return fail_with(reason, errno);
}

// Each entry is named as it goes, so that the user knows which settings
// and history went, or why one stays; the count is of those gone.
int remove_tool_entries(const std::string& home_path) {
  const Fd home = open_fd(home_path, O_RDONLY | O_DIRECTORY, 0, nullptr);
  std::vector<std::string> names;
  if (!home.valid() || !list_directory(home, &names, nullptr)) return 0;
  int removed = 0;
  for (const std::string& name : names) {
    if (!name.starts_with(kToolEntryPrefix)) continue;
    const std::string path = join_path(home_path, name);
    bool directory = false;
    std::string reason;
    if (remove_tool_entry(home, name, &directory, &reason)) {
      ++removed;
      say(removed_line(path, directory));
    } else {
      say(not_removed_line(path, reason));
    }
  }
  return removed;
}

std::string key_in_backups_line(const std::vector<std::string>& backups) {
  std::string joined;
  for (const std::string& backup : backups) {
    if (!joined.empty()) joined += kListSeparator;
    joined += backup;
  }
  return "备份文件 " + joined + " 中仍保存着旧的 API 密钥，确认无误后可自行删除。";
}

// True when `path` is a real directory with no entry at all.
bool is_empty_directory(const std::string& path) {
  const Fd dir = open_fd(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, nullptr);
  std::vector<std::string> names;
  return dir.valid() && list_directory(dir, &names, nullptr) && names.empty();
}


// Removes the global package when npm says it is there, or cannot say.
// Only a failure on a file calls for sudo: for any other (npm missing or
// broken, the network) a password prompt would be for nothing.
void uninstall_package() {
  const CommandResult listed = run(NPM_LS_CMD);
  // npm's answer for a package that is not there: an empty tree, and no
  // error unless npm warns about something else.
  if (listed.code != 0 && (listed.err.empty() || listed.out.ends_with(NPM_LS_EMPTY_TREE))) {
    say(cinfo(kNotInstalled));
    return;
  }
  const CommandResult removed = run(NPM_UNINSTALL_CMD);
  if (removed.code == 0) {
    say(csucc(kUninstalled));
    return;
  }
  if (!names_permission_error(removed.err)) {
    say_failure(cwarn(kNpmUninstallFailedNoSudo), removed.err);
    return;
  }
  say(cwarn(kNpmUninstallFailed));
  const CommandResult sudo = run_npm_through_sudo(NPM_UNINSTALL_CMD);
  if (sudo.code == 0) {
    say(csucc(kSudoUninstalled));
  } else {
    say_failure(cwarn(kSudoUninstallFailed), sudo.err);
  }
}

// Deletes npm's prefix when it is the user-level prefix; removes that
// directory when it is empty.
void _maybe_reset_user_prefix() {
  const std::string& prefix = shared_paths().USER_NPM_PREFIX;
  const CommandResult current = run(NPM_PREFIX_GET_CMD);
  if (current.code == 0 && current.out == prefix) {
    say(cinfo("检测到 npm prefix = " + prefix + "，回退（npm config delete prefix）"));
    const CommandResult deleted = run(NPM_PREFIX_DELETE_CMD);
    if (deleted.code == 0) {
      say(csucc(kPrefixReverted));
    } else {
      say_failure(cwarn(kPrefixRevertFailed), deleted.err);
    }
  }
  // rmdir itself refuses a directory that filled up since the check.
  if (is_empty_directory(prefix) && rmdir(prefix.c_str()) == 0) {
    say(cinfo("已删除空目录：" + prefix));
  }
}

}  // namespace

void uninstall_all() {
  const SharedPaths& paths = shared_paths();

  say(cstep(STEP_UNINSTALL));
  uninstall_package();
  say(cinfo("已清理 " + std::to_string(remove_tool_entries(paths.HOME)) + " 个 ~/.claude* 对象"));

  say(cstep(STEP_SHELL_FILES));
  std::vector<std::string> backups_with_key;
  for (const std::string& path : {paths.ENV_ZSH, paths.ENV_BASH}) {
    bool backed_up = false;
    const std::optional<int> count = _clean_env_file(path, &backed_up);
    if (!count) continue;  // its failure is said already
    if (*count > 0) {
      say(csucc(path + " 已删除 " + std::to_string(*count) + " 处相关配置"));
      if (backed_up) backups_with_key.push_back(backup_path(path));
    } else {
      say(cinfo(path + " 未发现需删除的配置"));
    }
  }
  // A backup of a file that held nothing to remove holds no key either.
  if (!backups_with_key.empty()) say(cwarn(key_in_backups_line(backups_with_key)));

  say(cstep(STEP_PREFIX));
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
