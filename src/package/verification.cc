#include "package/verification.h"

#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"
#include "exec/command_runner.h"
#include "package/npm_commands.h"
#include "toolchain/node_check.h"
#include "toolchain/node_version.h"

namespace claude_setup {

namespace {
constexpr const char* kNodeMissing = "node 不可用";
constexpr const char* kNpmMissing = "npm 不可用";
constexpr const char* kClaudeMissing = "未检测到 claude 命令：";
constexpr const char* kHintUserPrefix = "  - 若使用了用户级 npm 前缀，确认其 bin 已加入 PATH（见环境变量块）";
constexpr const char* kHintNvm = "  - 若通过 NVM 安装，请新开终端或执行 `source ~/.nvm/nvm.sh` 后再试";
}  // namespace

bool verify_all() {
  say(cstep(STEP_VERIFY));
  // All three run before any verdict is shown.
  const CommandResult node = run(NODE_VERSION_CMD);
  const CommandResult npm = run(NPM_VERSION_CMD);
  const CommandResult claude = run(CLAUDE_VERSION_CMD);

  // The package does not run on a node too old, though it answers.
  const bool node_too_old = node.code == 0 && is_node_too_old(node.out, NODE_MIN_MAJOR);
  if (node_too_old) {
    say(cwarn(node_too_old_text(node.out, NODE_MIN_MAJOR)));
  } else {
    say(node.code == 0 ? csucc("node --version => " + node.out) : cerr(kNodeMissing));
  }
  // Two spaces keep "--version" in the node line's column.
  say(npm.code == 0 ? csucc("npm  --version => " + npm.out) : cerr(kNpmMissing));
  if (claude.code == 0) {
    say(csucc("claude --version => " + claude.out));
  } else {
    say(cwarn(kClaudeMissing));
    say(cinfo(kHintUserPrefix));
    say(cinfo(kHintNvm));
  }
  return node.code == 0 && !node_too_old && npm.code == 0 && claude.code == 0;
}

}  // namespace claude_setup
