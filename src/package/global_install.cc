#include "package/global_install.h"

#include <filesystem>
#include <system_error>

#include "base/unicode_text.h"
#include "config/startup_values.h"
#include "console/line_input.h"
#include "console/messages.h"
#include "console/output.h"
#include "exec/interrupt_undo.h"
#include "exec/search_path.h"
#include "package/npm_commands.h"

namespace claude_setup {

namespace {
constexpr int kStepInstall = 5;
constexpr const char* kStepTitle = "全局安装 Claude Code";
constexpr const char* kSwitchFailed = "切换 npm 源失败，继续用默认源";
constexpr const char* kFirstFailed = "npm 全局安装失败，尝试用户级 prefix 修复...";
constexpr const char* kPrefixSetFailed = "设置 npm 前缀失败";
constexpr const char* kAskSudo = "仍失败。是否尝试 sudo（可能带来权限隐患）？";
constexpr const char* kSudoPrompt = "输入 Y 使用 sudo，其他键跳过：";
constexpr const char* kSudoYes = "y";
constexpr const char* kRestoring = "恢复 npm 源为原始设置";
constexpr const char* kInstalled = "Claude Code 安装完成";
constexpr const char* kInstallFailed = "Claude Code 安装失败";

// npm's configured registry, or empty text when the query fails.
std::string npm_registry_get() {
  const CommandResult r = run(NPM_REG_GET_CMD);
  return r.code == 0 ? r.out : std::string();
}

// Sets npm's registry to `url`; the npm run's result, unchanged.
CommandResult npm_registry_set(const std::string& url) { return run(with_arg(NPM_REG_SET_CMD, url)); }

// Creates USER_NPM_PREFIX; a failure is reported and the fallback goes on.
void make_user_prefix_dir() {
  const std::string& prefix = shared_paths().USER_NPM_PREFIX;
  std::error_code ec;
  (void)std::filesystem::create_directories(prefix, ec);
  if (ec) say(cwarn("无法创建目录 " + prefix + "：" + ec.message()));
}

// The install attempts in order; the result is that of the last one that ran.
CommandResult attempt_install() {
  CommandResult last = run(NPM_INSTALL_CMD);
  if (last.code == 0) return last;

  say(cwarn(kFirstFailed));
  make_user_prefix_dir();
  const SharedPaths& paths = shared_paths();
  const CommandResult set = run(with_arg(NPM_SET_CMD, NPM_PREFIX_ASSIGNMENT + paths.USER_NPM_PREFIX));
  if (set.code == 0) {
    say(cinfo("已设置 npm 前缀到 " + paths.USER_NPM_PREFIX + "，bin：" + paths.USER_NPM_BIN));
  } else {
    say(cwarn(kPrefixSetFailed));
    say_error_text(set.err);
  }
  last = run(NPM_INSTALL_CMD);
  if (last.code == 0) {
    // The package's command now lies in the user prefix, which only new
    // shells (through the environment block) have on their PATH.
    if (set.code == 0) prepend_to_path(paths.USER_NPM_BIN);
    return last;
  }

  say(cwarn(kAskSudo));
  if (ascii_lower(ask_fresh(kSudoPrompt)) == kSudoYes) last = run_interactive(through_sudo(NPM_INSTALL_CMD));
  return last;
}

// What puts back the registry found at the start. With no address to go back
// to, npm's own default is used: deleting the setting unless one is compiled in.
Argv registry_restore_cmd(const std::string& original_reg) {
  if (!original_reg.empty()) return with_arg(NPM_REG_SET_CMD, original_reg);
  if (!NPM_REGISTRY_DEFAULT.empty()) return with_arg(NPM_REG_SET_CMD, NPM_REGISTRY_DEFAULT);
  return NPM_REG_DELETE_CMD;
}

void restore_registry(const std::string& original_reg) {
  say(cinfo(kRestoring));
  (void)run(registry_restore_cmd(original_reg));
  // Only now: an interrupt during the restore above runs it once more.
  disarm_interrupt_undo();
}
}  // namespace

bool install_claude(NetworkMode network_mode) {
  say(cstep(kStepInstall, kStepTitle));
  const std::string original_reg = npm_registry_get();
  bool changed = false;

  if (network_mode == NetworkMode::kDomestic && original_reg != NPM_MIRROR_DOMESTIC) {
    say(cinfo("切换 npm 源到国内镜像：" + NPM_MIRROR_DOMESTIC + "（安装后恢复）"));
    // Armed before the switch: once npm has started, the registry may be the
    // mirror's, and a run ended from outside puts it back the same way.
    arm_interrupt_undo(registry_restore_cmd(original_reg), cinfo(kRestoring));
    const CommandResult sw = npm_registry_set(NPM_MIRROR_DOMESTIC);
    if (sw.code == 0) {
      changed = true;
    } else {
      disarm_interrupt_undo();
      say(cwarn(kSwitchFailed));
      say_error_text(sw.err);
    }
  }

  // Every attempt path comes back here, so the restore below covers them all.
  const CommandResult last = attempt_install();
  if (changed) restore_registry(original_reg);

  if (last.code == 0) {
    say(csucc(kInstalled));
    return true;
  }
  say(cerr(kInstallFailed));
  say_error_text(last.err);
  return false;
}

}  // namespace claude_setup
