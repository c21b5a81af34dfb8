#include "app/driver.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <string>

#include "base/directory_control.h"
#include "base/directory_lock.h"
#include "config/startup_values.h"
#include "console/line_input.h"
#include "console/masked_key.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"
#include "package/global_install.h"
#include "package/network_choice.h"
#include "package/uninstall.h"
#include "package/verification.h"
#include "shellrc/api_key_check.h"
#include "shellrc/env_block.h"
#include "toolchain/node_check.h"

namespace claude_setup {

namespace {
constexpr const char* kMacPlatformName = "Darwin";

constexpr const char* kNotMacos = "检测到当前系统非 macOS，脚本退出。";
constexpr const char* kRootInUsersHome = "请不要用 sudo 或 root 身份运行本程序；需要管理员权限时，它会自己请求。";
constexpr const char* kAnotherRun = "另一个 claude-setup 正在运行，请等它结束后再试。";
constexpr const char* kNoLock = "无法锁定主目录：此时若还有另一个 claude-setup 在运行，将无法察觉。";
constexpr uid_t kRootUser = 0;
constexpr const char* kMenuHeading = "请选择操作：";
constexpr const char* kMenuInstall = "1) 全新安装";
constexpr const char* kMenuUninstall = "2) 卸载并清理（含环境变量自动移除）";
constexpr const char* kMenuPrompt = "请输入选项 [1/2]：";
constexpr const char* kOpInstall = "1";
constexpr const char* kOpUninstall = "2";

constexpr const char* kKeyPrompt = "请输入你的 API 密钥（将写入 shell 配置文件，明文保存）：";
constexpr const char* kNoKey = "未输入密钥，安装中止";
constexpr const char* kBadKey = "密钥包含不可见字符或无效字符，安装中止";

constexpr const char* kReady = "环境就绪！使用方法：";
constexpr const char* kHintRun = "  - 新开一个终端，执行：claude";
constexpr const char* kHint401 = "  - 若设置了环境变量但报 401，在 claude 内输入 “/” 呼出 “/config” 启用环境变量 key";
// What comes next, so that nobody has to guess how to undo or redo the run.
constexpr const char* kHintChangeKey = "更换密钥：重新运行本程序并选择 1";
constexpr const char* kHintUninstall = "卸载：重新运行本程序并选择 2";
constexpr const char* kVerifyFailed = "验证有异常，请根据日志逐项修复后再试。";

constexpr const char* kPauseUninstalled = "操作完成。按回车键退出...";
constexpr const char* kPauseNoKey = "按回车键退出...";
constexpr const char* kPauseNodeFailed = "Node.js 安装/校验失败，请排查后再试。按回车退出...";
constexpr const char* kPauseInstallFailed = "Claude Code 安装失败，请根据日志排查后再试。按回车退出...";
constexpr const char* kPauseDone = "全部完成。按回车键关闭窗口...";

void pause(const char* text) { wait_for_enter(colored(SGR_DIM, text)); }

// True on macOS; otherwise prints the ERR line and returns false.
bool require_macos() {
  utsname info{};
  if (uname(&info) == 0 && std::string(info.sysname) == kMacPlatformName) return true;
  say(cerr(kNotMacos));
  return false;
}

// False, after the ERR line, when the program runs as root in a home that
// anyone but root could change (`sudo` keeps the user's HOME): every file
// there is the user's to plant links in, and root would follow them; nor
// may anyone be able to swap the home, or a folder above it, for another
// during the run. A home that does not exist is refused too.
bool require_own_home() {
  if (geteuid() != kRootUser) return true;
  if (is_controlled_only_by(shared_paths().HOME, kRootUser)) return true;
  say(cerr(kRootInUsersHome));
  return false;
}

// Takes `lock` on the home directory for the rest of the run; false, after
// the ERR line, when another run holds it. Where no lock can be had at all,
// a WARN line says so and the run goes on.
bool require_single_run(DirectoryLock& lock) {
  switch (lock.take(shared_paths().HOME)) {
    case DirectoryLock::Outcome::kTaken:
    case DirectoryLock::Outcome::kNoDirectory:
      return true;
    case DirectoryLock::Outcome::kUnavailable:
      // Rather unguarded than not at all.
      say(cwarn(kNoLock));
      return true;
    case DirectoryLock::Outcome::kHeldElsewhere:
      break;
  }
  say(cerr(kAnotherRun));
  return false;
}

ExitStatus run_uninstall() {
  uninstall_all();
  say();
  pause(kPauseUninstalled);
  return kExitDone;
}

ExitStatus run_install() {
  say();
  say(cstep(STEP_NETWORK));
  const NetworkMode net = choose_network();
  say(cinfo(net == NetworkMode::kDomestic ? "已选择：国内 网络" : "已选择：国外 网络"));

  say();
  say(cstep(STEP_KEY));
  const std::string api_key = ask_hidden(kKeyPrompt);
  if (api_key.empty()) {
    say(cerr(kNoKey));
    pause(kPauseNoKey);
    return kExitDone;
  }
  // An arrow key or another control key pressed at the hidden prompt goes
  // into the line unseen, and a pasted key can carry invisible characters;
  // the relay would only refuse such a key later. The markers' text in a key
  // would end the block inside the key's line when it is removed.
  if (is_refused_api_key(api_key)) {
    say(cerr(kBadKey));
    pause(kPauseNoKey);
    return kExitDone;
  }
  // The key was typed unseen: its tail and length show a key pasted twice.
  say(cinfo(masked_key_text(api_key)));

  say();
  if (!ensure_node(net)) {
    pause(kPauseNodeFailed);
    return kExitDone;
  }
  say();
  if (!install_claude(net)) {
    pause(kPauseInstallFailed);
    return kExitDone;
  }
  say();
  const bool env_written = write_env_block(api_key);
  say();
  const bool ok = verify_all();
  say();
  // Without the block in either file, a new terminal has no key.
  if (ok && env_written) {
    say(csucc(kReady));
    say(cinfo(kHintRun));
    say(cinfo(kHint401));
    say(cinfo(kHintChangeKey));
    say(cinfo(kHintUninstall));
  } else {
    say(cwarn(kVerifyFailed));
  }
  say();
  pause(kPauseDone);
  return kExitDone;
}
}  // namespace

ExitStatus main() {
  if (!require_macos()) return kExitNotMacos;
  if (!require_own_home()) return kExitRootInUsersHome;
  // Held until the run ends: two runs writing the same shell files would
  // lose each other's changes.
  DirectoryLock one_run;
  if (!require_single_run(one_run)) return kExitAnotherRun;
  say(rule_line());
  banner();
  say(colored(SGR_TITLE, kMenuHeading));
  say(kMenuInstall);
  say(kMenuUninstall);
  const std::string answer = ask(colored(SGR_WARN, kMenuPrompt));
  const std::string op = answer.empty() ? std::string(kOpInstall) : answer;
  return op == kOpUninstall ? run_uninstall() : run_install();
}

}  // namespace claude_setup
