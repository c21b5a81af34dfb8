#include "console/messages.h"

#include "config/startup_values.h"
#include "console/output.h"

namespace claude_setup {

namespace {
constexpr const char* kBannerTitle = "Claude Code 一键安装 / 卸载（macOS｜含 Brew 失败自动切换 NVM）";
constexpr const char* kBannerTagline = "彩色日志 | 自动清理环境变量 | 结束需按回车";
constexpr int kRuleWidth = 72;
}  // namespace

std::string color(const std::string& code) { return std::string(CSI) + code + "m"; }

std::string colored(const std::string& code, const std::string& text) {
  return color(code) + text + color(SGR_RESET);
}

std::string cinfo(const std::string& s) { return colored(SGR_INFO, "[INFO]") + " " + s; }
std::string csucc(const std::string& s) { return colored(SGR_OK, "[OK]  ") + s; }
std::string cwarn(const std::string& s) { return colored(SGR_WARN, "[WARN]") + " " + s; }
std::string cerr(const std::string& s) { return colored(SGR_ERR, "[ERR] ") + s; }
std::string cstep(int n, const std::string& s) {
  return colored(SGR_STEP, "[STEP " + std::to_string(n) + "]") + " " + s;
}

void say_failure(const std::string& line, const std::string& err) {
  say(line);
  if (!err.empty()) say(cwarn(err));
}

std::string cannot_read_text(const std::string& path, const std::string& reason) {
  return "无法读取 " + path + "：" + reason;
}

std::string rule_line() { return colored(SGR_RULE, std::string(kRuleWidth, '=')); }

std::string banner_text() {
  std::string text;
  text += rule_line() + "\n";
  text += colored(SGR_TITLE, kBannerTitle) + "\n";
  text += rule_line() + "\n";
  text += colored(SGR_INFO, SITE_TITLE) + "\n";
  text += colored(SGR_DIM, kBannerTagline) + "\n";
  text += "\n";
  return text;
}

void banner() { write_out(banner_text()); }

}  // namespace claude_setup
