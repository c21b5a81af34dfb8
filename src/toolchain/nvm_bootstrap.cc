#include "toolchain/nvm_bootstrap.h"

#include <string>
#include <string_view>

#include "base/path_text.h"
#include "config/network_mode.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"
#include "exec/child_environment.h"
#include "exec/command_runner.h"
#include "exec/search_path.h"
#include "shellrc/nvm_init.h"

namespace claude_setup {

namespace {
constexpr const char* kNvmFailed = "NVM 安装失败";
constexpr const char* kInstallingLts = "使用 NVM 安装 Node.js LTS";
constexpr const char* kLtsDone = "NVM + Node LTS 安装完成";
constexpr const char* kLtsFailed = "通过 NVM 安装 Node 失败";
constexpr const char* kNode = "node";
constexpr const char* kNpm = "npm";

constexpr char kLoginBash[] = "bash";
constexpr char kLoginBashCommandOption[] = "-lc";
// Prints the path of the node that nvm made current.
constexpr char kNodePathLine[] = "nvm which current";
constexpr char kNodeLtsSteps[] =
    R"(nvm install --lts && nvm alias default \"lts/*\" && nvm use default; node --version && npm --version")";

// What nvm reads for the address it downloads Node.js from.
constexpr char NVM_MIRROR_VARIABLE[] = "NVM_NODEJS_ORG_MIRROR";

// nvm's node is reachable only in shells that load nvm: its directory joins
// the search path, so that the package phase and the verification use it.
void use_nvm_node() {
  const CommandResult r = run(nvm_login_bash(kNodePathLine));
  if (r.code != 0) return;
  const std::string node = r.out.substr(r.out.rfind('\n') + 1);  // npos + 1 is 0
  if (node.empty() || node.front() != '/') return;
  const std::string dir(folder_of(node));
  if (dir != ROOT_FOLDER && is_executable_file(join_path(dir, kNode)) && is_executable_file(join_path(dir, kNpm))) {
    prepend_to_path(dir);
  }
}
}  // namespace

std::string node_lts_cmd() {
  return "bash -lc \"" + nvm_load_in_double_quotes() + "; " + kNodeLtsSteps;
}

Argv nvm_login_bash(std::string_view command) {
  return {kLoginBash, kLoginBashCommandOption, std::string(NVM_QUIET_LOAD) + "; " + std::string(command)};
}

EnvironmentEntries node_lts_environment(NetworkMode network_mode) {
  if (network_mode != NetworkMode::kDomestic || NODE_MIRROR_DOMESTIC.empty()) return {};
  return {std::string(NVM_MIRROR_VARIABLE) + "=" + NODE_MIRROR_DOMESTIC};
}

bool install_nvm_and_node_lts(NetworkMode network_mode) {
  say(cstep(STEP_NVM));
  // Runs even when nvm is already there: the script updates it in place.
  const CommandResult nvm = run_shell(NVM_INSTALL_SH);
  // The install line's status is bash's: a download that failed pipes an
  // empty script into it, and bash exits 0.
  if (nvm.code != 0 || !has_nvm()) {
    say_failure(cerr(kNvmFailed), nvm.err);
    return false;
  }
  // The login bash below reads ~/.bash_profile, so the init lines go in first.
  ensure_nvm_init_in_shell();
  say(cinfo(kInstallingLts));
  const CommandResult lts = run_shell(node_lts_cmd(), "nvm install --lts", node_lts_environment(network_mode));
  if (lts.code == 0) {
    say(csucc(kLtsDone));
    say(cinfo(lts.out));
    use_nvm_node();
    return true;
  }
  say_failure(cerr(kLtsFailed), lts.err);
  return false;
}

}  // namespace claude_setup
