#include "shellrc/login_chain.h"

#include "base/path_exists.h"
#include "config/startup_values.h"

namespace claude_setup {

namespace {

// Named through $HOME, as the user would write it.
constexpr const char* kBashLogin = "$HOME/.bash_login";
constexpr const char* kProfile = "$HOME/.profile";

std::string source_line(const std::string& file) {
  return "[ -f \"" + file + "\" ] && . \"" + file + "\"\n";
}

}  // namespace

std::string login_chain_line(const std::string& path) {
  const SharedPaths& paths = shared_paths();
  if (path != paths.ENV_BASH) return "";
  if (path_exists(paths.BASH_LOGIN)) return source_line(kBashLogin);
  if (path_exists(paths.PROFILE)) return source_line(kProfile);
  return "";
}

}  // namespace claude_setup
