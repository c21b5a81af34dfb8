#include "toolchain/nvm_bootstrap.h"

#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "exec/command_runner.h"
#include "shellrc/nvm_init.h"

namespace claude_setup {

namespace {
constexpr const char* kStepNvm = "安装 NVM（Node Version Manager）";
constexpr const char* kNvmFailed = "NVM 安装失败";
constexpr const char* kInstallingLts = "使用 NVM 安装 Node.js LTS";
constexpr const char* kLtsDone = "NVM + Node LTS 安装完成";
constexpr const char* kLtsFailed = "通过 NVM 安装 Node 失败";
}  // namespace

bool install_nvm_and_node_lts() {
  say(cstep(3, kStepNvm));
  // Runs even when nvm is already there: the script updates it in place.
  const CommandResult nvm = run_shell(NVM_INSTALL_SH);
  if (nvm.code != 0) {
    say(cerr(kNvmFailed));
    say_error_text(nvm.err);
    return false;
  }
  // The login bash below reads ~/.bash_profile, so the init lines go in first.
  ensure_nvm_init_in_shell();
  say(cinfo(kInstallingLts));
  const CommandResult lts = run_shell(NODE_LTS_CMD, "nvm install --lts");
  if (lts.code == 0) {
    say(csucc(kLtsDone));
    say(cinfo(lts.out));
    return true;
  }
  say(cerr(kLtsFailed));
  say_error_text(lts.err);
  return false;
}

}  // namespace claude_setup
