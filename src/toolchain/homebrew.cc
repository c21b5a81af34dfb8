#include "toolchain/homebrew.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"
#include "exec/command_runner.h"
#include "exec/fixed_argv.h"
#include "exec/search_path.h"

namespace claude_setup {

namespace {
constexpr const char* kBrew = "brew";
constexpr const char* kBrewInPrefix = "bin/brew";
constexpr const char* kNodeBesideBrew = "node";
constexpr char kPrefixSeparator = ':';
constexpr FixedArgv BREW_UPDATE_CMD{"brew", "update"};

constexpr const char* kFound = "已检测到 Homebrew";
constexpr const char* kInstalling = "未检测到 Homebrew，尝试一键安装（可能耗时数分钟）";
// The script asks for the password through the terminal but its "press
// RETURN" question goes to the captured output, so the user must be told.
constexpr const char* kMayAskPassword = "安装脚本可能要求输入本机登录密码；若之后长时间没有输出，请按回车键继续";
constexpr const char* kInstalled = "Homebrew 安装成功";
constexpr const char* kInstallFailed = "Homebrew 安装失败，将切换到 NVM 方案安装 Node。";

constexpr const char* kUpdated = "brew update 完成";
constexpr const char* kUpdateFailed = "brew update 失败，不影响继续";

bool brew_on_path() { return which(kBrew).has_value(); }

// The install script leaves PATH alone, and many shells were never set up for
// Homebrew: a brew at a standard location is used from there.
bool find_brew() {
  if (brew_on_path()) return true;
  for (const std::string& brew : brew_locations(HOMEBREW_PREFIXES)) {
    if (is_executable_file(brew)) {
      prepend_to_path(std::string(folder_of(brew)));
      return true;
    }
  }
  return false;
}
}  // namespace

std::vector<std::string> brew_locations(const std::string& prefixes) {
  std::vector<std::string> locations;
  for (const std::string_view prefix : split_list(prefixes, kPrefixSeparator)) {
    if (!prefix.empty()) locations.push_back(join_path(without_trailing_slashes(prefix), kBrewInPrefix));
  }
  return locations;
}

bool ensure_homebrew() {
  say(cstep(STEP_HOMEBREW_CHECK));
  if (find_brew()) {
    say(csucc(kFound));
    return true;
  }
  say(cwarn(kInstalling));
  say(cinfo(kMayAskPassword));
  const CommandResult r = run_shell_interactive(BREW_INSTALL_SH);
  // Only look for brew once the script claims success.
  if (r.code == 0 && find_brew()) {
    say(csucc(kInstalled));
    return true;
  }
  say_failure(cwarn(kInstallFailed), r.err);
  return false;
}

void brew_update() {
  if (!brew_on_path()) return;
  say(cstep(STEP_HOMEBREW_UPDATE));
  const CommandResult r = run(BREW_UPDATE_CMD);
  if (r.code == 0) {
    say(csucc(kUpdated));
    return;
  }
  say_failure(cwarn(kUpdateFailed), r.err);
}

void prefer_homebrew_node() {
  const std::optional<std::string> brew = which(kBrew);
  if (!brew || brew->front() != '/') return;
  const std::string dir(folder_of(*brew));
  if (dir != ROOT_FOLDER && is_executable_file(join_path(dir, kNodeBesideBrew))) prepend_to_path(dir);
}

}  // namespace claude_setup
