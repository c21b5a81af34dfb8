// Lines of the program's own that several end-to-end tests look for.
#pragma once

#include <string>

#include "console/messages.h"

namespace test_support::program_lines {

inline const std::string kPackage = "@anthropic-ai/claude-code";
inline const std::string kMenuPrompt = claude_setup::colored(claude_setup::SGR_WARN, "请输入选项 [1/2]：");
// The prompts have no line break: the next line follows them directly.
// Echo goes off, and what was typed before is thrown away, before the key
// prompt shows: on a terminal the key is typed once it is seen.
inline const std::string kKeyPrompt = "请输入你的 API 密钥（将写入 shell 配置文件，明文保存）：";
inline const std::string kSudoPrompt = "输入 Y 使用 sudo，其他键跳过：";
// The end of an interrupted run, after its empty line.
inline const std::string kInterruptedWarn = claude_setup::cwarn("用户中断");
inline const std::string kWhatStays = claude_setup::cinfo("已完成的步骤保留；可重新运行本程序继续安装，或选择 2 卸载。");
// On a terminal, which turns each line feed into CR LF.
inline const std::string kInterrupted = "\r\n" + kInterruptedWarn + "\r\n" + kWhatStays + "\r\n";

inline const std::string kBrewFound = claude_setup::csucc("已检测到 Homebrew");
inline const std::string kBrewMissing = claude_setup::cwarn("未检测到 Homebrew，尝试一键安装（可能耗时数分钟）");
inline const std::string kBrewInstalled = claude_setup::csucc("Homebrew 安装成功");
inline const std::string kBrewInstallFailed = claude_setup::cwarn("Homebrew 安装失败，将切换到 NVM 方案安装 Node。");
inline const std::string kBrewNode = claude_setup::cinfo("通过 Homebrew 安装 node：brew install node");
inline const std::string kLtsDone = claude_setup::csucc("NVM + Node LTS 安装完成");

}  // namespace test_support::program_lines
