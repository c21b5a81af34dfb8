// The STEP headers of the install and the uninstall, in the order a run shows
// them. A number belongs to its phase, not to its place in the run: the
// Node.js check is 3, and the remedies it runs show 1, 2 and 3 of their own.
#pragma once

#include <string>

#include "console/messages.h"

namespace claude_setup {

struct Step {
  int number;
  const char* title;
};

// The install.
inline constexpr Step STEP_NETWORK{0, "网络环境选择"};
inline constexpr Step STEP_NETWORK_MENU{4, "选择网络环境"};
inline constexpr Step STEP_KEY{0, "输入 API 密钥"};
inline constexpr Step STEP_NODE_CHECK{3, "检查 Node.js / npm"};
// Within the Node.js check, when node is missing or too old.
inline constexpr Step STEP_HOMEBREW_CHECK{1, "检查 Homebrew"};
inline constexpr Step STEP_HOMEBREW_UPDATE{2, "更新 Homebrew（brew update）"};
inline constexpr Step STEP_NVM{3, "安装 NVM（Node Version Manager）"};
inline constexpr Step STEP_PACKAGE{5, "全局安装 Claude Code"};
inline constexpr Step STEP_ENV_BLOCK{6, "写入环境变量（zsh / bash）"};
inline constexpr Step STEP_VERIFY{7, "验证安装"};

// The uninstall.
inline constexpr Step STEP_UNINSTALL{1, "卸载与清理（含环境变量）"};
inline constexpr Step STEP_SHELL_FILES{2, "清理 shell 配置中的环境变量"};
inline constexpr Step STEP_PREFIX{3, "检查并回退 npm prefix（如有）"};

inline std::string cstep(const Step& step) { return cstep(step.number, step.title); }

}  // namespace claude_setup
