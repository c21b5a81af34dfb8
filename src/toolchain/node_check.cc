#include "toolchain/node_check.h"

#include <string>

#include "base/joined_text.h"
#include "config/settings.h"
#include "config/startup_values.h"
#include "console/line_input.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"
#include "exec/command_runner.h"
#include "exec/fixed_argv.h"
#include "toolchain/homebrew.h"
#include "toolchain/node_version.h"
#include "toolchain/nvm_bootstrap.h"

namespace claude_setup {

namespace {
constexpr FixedArgv BREW_INSTALL_NODE_CMD{"brew", "install", "node"};
constexpr const char* kOpen = "open";
constexpr auto NODE_DOWNLOAD_URL = join_text(settings::kNodeDownloadHost, "/en/download/");
// Checks through a login bash after nvm was installed.
constexpr char kNodeVersionLine[] = "node --version";
constexpr char kNpmVersionLine[] = "npm --version";

constexpr const char* kNodeVersion = "node 版本：";
// The first check uses one blank, every later check two.
constexpr const char* kNpmVersionFirst = "npm 版本：";
constexpr const char* kNpmVersionLater = "npm  版本：";
constexpr const char* kNpmMissing = "npm 不可用，将尝试重新安装 Node";
constexpr const char* kNoUsableNode = "未检测到可用的 Node.js，将依次尝试 Homebrew、NVM 安装";
constexpr const char* kBrewInstallingNode = "通过 Homebrew 安装 node：brew install node";
constexpr const char* kBrewNodeFailed = "brew install node 失败，将切换到 NVM 方案";
constexpr const char* kOpeningDownloadPage =
    "自动安装失败，将打开 Node.js 官方下载页，请下载 LTS 的 .pkg 并完成安装后继续";
constexpr const char* kDownloadAddress = "若浏览器没有打开，请手动访问：";
constexpr const char* kWaitForPkg = "完成 .pkg 安装后，按回车键继续校验...";
constexpr const char* kStillMissing = "Node.js / npm 仍不可用，请手动排查网络或权限问题后重试";

// A node that answers with a version below NODE_MIN_MAJOR is no node for
// the package: true for it, with its warning where its version line would be.
bool said_too_old(const CommandResult& node) {
  if (node.code != 0 || !is_node_too_old(node.out, NODE_MIN_MAJOR)) return false;
  say(cwarn(node_too_old_text(node.out, NODE_MIN_MAJOR)));
  return true;
}

bool usable(const CommandResult& node) { return node.code == 0 && !said_too_old(node); }

// Runs both checks (neither short-circuits the other) and prints both
// version lines only when both passed with a node new enough.
bool both_versions_ok(const Argv& node_cmd, const Argv& npm_cmd) {
  const CommandResult node = run(node_cmd);
  const CommandResult npm = run(npm_cmd);
  if (!usable(node) || npm.code != 0) return false;
  say(csucc(kNodeVersion + node.out));
  say(csucc(kNpmVersionLater + npm.out));
  return true;
}

// Returns true when a Homebrew-installed node may be worth checking.
bool try_homebrew() {
  if (!ensure_homebrew()) return false;
  brew_update();
  say(cinfo(kBrewInstallingNode));
  const CommandResult r = run(BREW_INSTALL_NODE_CMD);
  if (r.code == 0) {
    prefer_homebrew_node();
    return true;
  }
  say_failure(cwarn(kBrewNodeFailed), r.err);
  return false;
}

// After nvm the new node is reachable only in a shell that loads nvm, so the
// checks go through a login bash; npm's may fail without changing the
// outcome, but a node too old is none.
bool nvm_versions_ok() {
  const CommandResult node = run(nvm_login_bash(kNodeVersionLine));
  const CommandResult npm = run(nvm_login_bash(kNpmVersionLine));
  if (said_too_old(node)) return false;
  if (node.code == 0) say(csucc(kNodeVersion + node.out));
  if (npm.code == 0) say(csucc(kNpmVersionLater + npm.out));
  return true;
}
}  // namespace

bool ensure_node(NetworkMode network_mode) {
  say(cstep(STEP_NODE_CHECK));

  const CommandResult node = run(NODE_VERSION_CMD);
  if (usable(node)) {
    say(csucc(kNodeVersion + node.out));
    const CommandResult npm = run(NPM_VERSION_CMD);
    if (npm.code == 0) {
      say(csucc(kNpmVersionFirst + npm.out));
      return true;
    }
    say(cwarn(kNpmMissing));
  } else {
    // Otherwise the Homebrew step would start without a word on why.
    say(cwarn(kNoUsableNode));
  }

  const bool used_brew = try_homebrew();
  if (used_brew && both_versions_ok(NODE_VERSION_CMD, NPM_VERSION_CMD)) return true;

  if (install_nvm_and_node_lts(network_mode) && nvm_versions_ok()) return true;

  say(cwarn(kOpeningDownloadPage));
  const std::string download_url(NODE_DOWNLOAD_URL);
  run({kOpen, download_url});  // nothing of its outcome is used
  // For a browser that did not open: the address to type.
  say(cinfo(kDownloadAddress + download_url));
  wait_for_enter(colored(SGR_WARN, kWaitForPkg));
  if (both_versions_ok(NODE_VERSION_CMD, NPM_VERSION_CMD)) return true;
  say(cerr(kStillMissing));
  return false;
}

}  // namespace claude_setup
