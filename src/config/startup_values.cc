#include "config/startup_values.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace claude_setup {

namespace {
SharedPaths g_paths;

std::string join_home(const std::string& home, const std::string& name) {
  if (!home.empty() && home.back() == '/') return home + name;
  return home + "/" + name;
}
}  // namespace

std::string current_home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

void fix_startup_values(const std::string& home) {
  g_paths.HOME = home;
  g_paths.ENV_ZSH = join_home(home, ".zshrc");
  g_paths.ENV_BASH = join_home(home, ".bash_profile");
  g_paths.BASH_LOGIN = join_home(home, ".bash_login");
  g_paths.PROFILE = join_home(home, ".profile");
  g_paths.NVM_DIR = join_home(home, ".nvm");
  g_paths.USER_NPM_PREFIX = join_home(home, ".npm_packages");
  g_paths.USER_NPM_BIN = g_paths.USER_NPM_PREFIX + "/bin";
}

const SharedPaths& shared_paths() { return g_paths; }

}  // namespace claude_setup
