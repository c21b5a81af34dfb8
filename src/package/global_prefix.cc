/*
 * Picks the npm global prefix that a sudo install may use. global_prefix_for_sudo first deletes
 * the user prefix this run wrote, when npm still reports it, then rereads npm's prefix and refuses
 * it when the query fails, comes back empty or relative, or lies_within places it inside HOME.
 */
#include "package/global_prefix.h"

#include <string_view>

#include "base/path_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "exec/command_runner.h"
#include "package/npm_commands.h"

namespace claude_setup {

namespace {
constexpr const char* kTakingBack = "回退本次设置的 npm 前缀（npm config delete prefix），让 sudo 安装到全局目录";
constexpr const char* kTakeBackFailed = "回退 npm prefix 设置失败";
}  // namespace

bool lies_within(const std::string& path, const std::string& dir) {
  const std::string_view p = without_trailing_slashes(path);
  const std::string_view d = without_trailing_slashes(dir);
  // A root dir holds every path, so "/usr/local" in "/" is true without the separator test.
  if (p == d || d == ROOT_FOLDER) return true;
  // The separator check keeps "/Users/anna" out of "/Users/ann".
  return p.size() > d.size() && p.starts_with(d) && p[d.size()] == NAME_SEPARATOR;
}

std::optional<std::string> global_prefix_for_sudo(bool prefix_written, std::string* why_not) {
  const SharedPaths& paths = shared_paths();
  CommandResult prefix = run(NPM_PREFIX_GET_CMD);
  if (prefix_written && prefix.code == 0 && prefix.out == paths.USER_NPM_PREFIX) {
    say(cinfo(kTakingBack));
    const CommandResult deleted = run(NPM_PREFIX_DELETE_CMD);
    if (deleted.code != 0) {
      say_failure(cwarn(kTakeBackFailed), deleted.err);
    }
    prefix = run(NPM_PREFIX_GET_CMD);
  }
  if (prefix.code != 0 || prefix.out.empty() || prefix.out.front() != '/') {
    *why_not = "无法读取 npm 全局目录，未使用 sudo" + (prefix.err.empty() ? "" : "：" + prefix.err);
    return std::nullopt;
  }
  if (lies_within(prefix.out, paths.HOME)) {
    *why_not = "npm 全局目录 " + prefix.out + " 在主目录内，未使用 sudo（root 会在那里留下你无法修改的文件）";
    return std::nullopt;
  }
  return prefix.out;
}

}  // namespace claude_setup
