#include "shellrc/env_block.h"

#include <sys/stat.h>

#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/steps.h"
#include "shellrc/nvm_init.h"
#include "shellrc/shell_file.h"

namespace claude_setup {

namespace {
// The block holds the API key: the file is its owner's alone.
constexpr mode_t kCreateMode = 0600;
}  // namespace

std::string escape_for_double_quotes(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string guard_if_prefix(const std::string& bin_word) { return "if [ -d \"" + bin_word + "\" ]"; }

std::string guard_export_prefix(const std::string& bin_word) { return "export PATH=\"" + bin_word + ":$PATH\""; }

std::string build_env_block(const std::string& base_url, const std::string& api_key, const std::string& bin) {
  const std::string key = escape_for_double_quotes(api_key);
  // The bin path lies in the user's home, which may hold `$` or a backquote.
  const std::string bin_word = escape_for_double_quotes(bin);
  std::string text = "\n";
  text += MARKER_START + "\n";
  text += std::string(EXPORT_BASE_URL) + "\"" + base_url + "\"\n";
  text += std::string(EXPORT_API_KEY) + "\"" + key + "\"\n";
  text += std::string(EXPORT_AUTH_TOKEN) + "\"" + key + "\"\n";
  text += "# 若使用 npm 用户级前缀，请确保其 bin 在 PATH 中（如 ~/.npm_packages/bin）\n";
  text += guard_if_prefix(bin_word) + " && [[ \":$PATH:\" != *\":" + bin_word + ":\"* ]]; " + std::string(GUARD_THEN) +
          "\n";
  text += "  " + guard_export_prefix(bin_word) + "\n";
  text += std::string(GUARD_FI) + "\n";
  text += MARKER_END + "\n";
  return text;
}

bool write_env_block(const std::string& api_key) {
  say(cstep(STEP_ENV_BLOCK));
  const SharedPaths& paths = shared_paths();
  const std::string text = build_env_block(BASE_URL, api_key, paths.USER_NPM_BIN);
  int written = 0;
  for (const std::string& path : {paths.ENV_ZSH, paths.ENV_BASH}) {
    std::string error;
    if (append_to_file(path, text, kCreateMode, /*owner_only=*/true, &error)) {
      say(csucc("已写入 " + path));
      ++written;
    } else {
      say(cerr("写入 " + path + " 失败：" + error));
    }
  }
  if (has_nvm()) {
    ensure_nvm_init_in_shell();
    say(cinfo("已确保 NVM 初始化写入到 shell 配置（重开终端后生效）"));
  }
  say(cinfo("请重新打开一个新的终端窗口，或手动执行："));
  say(cinfo("  source " + paths.ENV_ZSH + "    或    source " + paths.ENV_BASH));
  return written > 0;
}

}  // namespace claude_setup
