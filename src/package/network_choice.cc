#include "package/network_choice.h"

#include "config/startup_values.h"
#include "console/line_input.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"

namespace claude_setup {

namespace {
constexpr const char* kGlobalLine = "2) 国外（默认 npm 源）";
constexpr const char* kPrompt = "请选择 [1/2]：";
constexpr const char* kAnswerDomestic = "1";
}  // namespace

NetworkMode choose_network() {
  say(cstep(STEP_NETWORK_MENU));
  say("1) 国内（自动切换 npm 源为 " + NPM_MIRROR_DOMAIN + "，加速安装）");
  say(kGlobalLine);
  // ask() trims and turns end of input into the empty answer, which means "1".
  const std::string answer = ask(colored(SGR_WARN, kPrompt));
  return answer.empty() || answer == kAnswerDomestic ? NetworkMode::kDomestic : NetworkMode::kGlobal;
}

}  // namespace claude_setup
