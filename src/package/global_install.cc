#include "package/global_install.h"

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/directory.h"
#include "base/utf8_text.h"
#include "config/startup_values.h"
#include "console/line_input.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"
#include "exec/fixed_argv.h"
#include "exec/search_path.h"
#include "package/global_prefix.h"
#include "package/npm_commands.h"
#include "package/permission_error.h"
#include "package/sudo_npm.h"

namespace claude_setup {

namespace {
// As npm would make it: everyone's bits, under the umask.
constexpr mode_t kPrefixDirMode = 0777;

constexpr FixedArgv NPM_REG_GET_CMD{"npm", "config", "get", "registry"};
constexpr FixedArgv NPM_INSTALL_CMD{"npm", "install", "-g", CLAUDE_PACKAGE};
// Followed by the mirror's address, as one more argument of each install
// attempt: the mirror serves that run alone, and npm's settings stay as they are.
constexpr char NPM_REGISTRY_OPTION[] = "--registry=";
// "prefix=<path>" follows as one fourth argument.
constexpr FixedArgv NPM_SET_CMD{"npm", "config", "set"};
constexpr char NPM_PREFIX_ASSIGNMENT[] = "prefix=";
// Followed by a path: the prefix of that install alone, whatever npm's settings say.
constexpr char NPM_PREFIX_OPTION[] = "--prefix=";
// Where a global install under a prefix puts the package's commands.
constexpr char NPM_PREFIX_BIN[] = "/bin";

constexpr const char* kFirstFailed = "npm 全局安装失败，尝试用户级 prefix 修复...";
constexpr const char* kPrefixSetFailed = "设置 npm 前缀失败";
constexpr const char* kAskSudo = "仍失败。是否尝试 sudo（可能带来权限隐患）？";
constexpr const char* kSudoPrompt = "输入 Y 使用 sudo，其他键跳过：";
constexpr const char* kSudoYes = "y";
constexpr const char* kRestoring = "恢复 npm 源为原始设置";
constexpr const char* kInstalled = "Claude Code 安装完成";
constexpr const char* kInstallFailed = "Claude Code 安装失败";
constexpr const char* kNotPermissionDomestic =
    "安装失败不是权限问题，未改动 npm 前缀。请检查网络，或重新运行并选择“国外”网络。";
constexpr const char* kNotPermissionGlobal =
    "安装失败不是权限问题，未改动 npm 前缀。请检查网络，或重新运行并选择“国内”网络。";

// npm's configured registry, or empty text when the query fails.
std::string npm_registry_get() {
  const CommandResult r = run(NPM_REG_GET_CMD);
  return r.code == 0 ? r.out : std::string();
}

// Creates USER_NPM_PREFIX; a failure is reported and the fallback goes on.
void make_user_prefix_dir() {
  const std::string& prefix = shared_paths().USER_NPM_PREFIX;
  std::string error;
  if (!make_directories(prefix, kPrefixDirMode, &error)) say(cwarn("无法创建目录 " + prefix + "：" + error));
}

// The last attempt, into npm's global prefix as the question promised, never
// into the home: the prefix goes on the command line as well, since root's
// npm reads the user's ~/.npmrc (sudo keeps HOME) and whatever else npm
// takes a prefix from.
CommandResult install_through_sudo(const Argv& install_cmd, bool prefix_written) {
  std::string why_not;
  const std::optional<std::string> prefix = global_prefix_for_sudo(prefix_written, &why_not);
  if (!prefix) return CommandResult{1, "", why_not};
  CommandResult result = run_npm_through_sudo(with_arg(install_cmd, NPM_PREFIX_OPTION + *prefix));
  if (result.code == 0) ensure_on_path(*prefix + NPM_PREFIX_BIN);
  return result;
}

struct Attempts {
  CommandResult last;       // the result of the last attempt that ran
  bool fell_back = false;  // the first one failed for want of permission
};

// The install attempts of `install_cmd` in order. Only a permission error is
// mended by a prefix the user owns or by sudo; any other failure (the network,
// above all) ends here, with npm's prefix left alone.
Attempts attempt_install(const Argv& install_cmd) {
  Attempts attempts{run(install_cmd)};
  CommandResult& last = attempts.last;
  if (last.code == 0 || !names_permission_error(last.err)) return attempts;
  attempts.fell_back = true;

  say(cwarn(kFirstFailed));
  make_user_prefix_dir();
  const SharedPaths& paths = shared_paths();
  const CommandResult set = run(with_arg(NPM_SET_CMD, NPM_PREFIX_ASSIGNMENT + paths.USER_NPM_PREFIX));
  if (set.code == 0) {
    say(cinfo("已设置 npm 前缀到 " + paths.USER_NPM_PREFIX + "，bin：" + paths.USER_NPM_BIN));
  } else {
    say_failure(cwarn(kPrefixSetFailed), set.err);
  }
  last = run(install_cmd);
  if (last.code == 0) {
    // The package's command now lies in the user prefix, which only new
    // shells (through the environment block) have on their PATH.
    if (set.code == 0) prepend_to_path(paths.USER_NPM_BIN);
    return attempts;
  }

  say(cwarn(kAskSudo));
  if (ascii_lower(ask_fresh(kSudoPrompt)) == kSudoYes) last = install_through_sudo(install_cmd, set.code == 0);
  return attempts;
}
}  // namespace

bool install_claude(NetworkMode network_mode) {
  say(cstep(STEP_PACKAGE));
  const std::string original_reg = npm_registry_get();
  const bool domestic = network_mode == NetworkMode::kDomestic;
  const bool to_mirror = domestic && original_reg != NPM_MIRROR_DOMESTIC;

  // The mirror goes on each attempt's command line rather than into npm's
  // settings: nothing is written, so nothing needs putting back, whichever
  // way the run ends. The two lines tell the user which registry served.
  Argv install_cmd = NPM_INSTALL_CMD;
  if (to_mirror) {
    say(cinfo("切换 npm 源到国内镜像：" + NPM_MIRROR_DOMESTIC + "（安装后恢复）"));
    install_cmd.push_back(NPM_REGISTRY_OPTION + NPM_MIRROR_DOMESTIC);
  }
  const Attempts attempts = attempt_install(install_cmd);
  if (to_mirror) say(cinfo(kRestoring));

  if (attempts.last.code == 0) {
    say(csucc(kInstalled));
    return true;
  }
  say_failure(cerr(kInstallFailed), attempts.last.err);
  if (!attempts.fell_back) say(cwarn(domestic ? kNotPermissionDomestic : kNotPermissionGlobal));
  return false;
}

}  // namespace claude_setup
