#include "config/startup_values.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace claude_setup {

namespace {
SharedPaths g_paths;
constexpr const char* kZshrc = ".zshrc";

std::string join_home(const std::string& home, const std::string& name) {
  if (!home.empty() && home.back() == '/') return home + name;
  return home + "/" + name;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

std::string current_home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

std::string current_zdotdir() {
  const char* dir = std::getenv("ZDOTDIR");
  return dir != nullptr ? dir : "";
}

std::string zsh_directory(const std::string& home, const std::string& zdotdir) {
  // zsh would take a relative ZDOTDIR from wherever a shell starts.
  if (zdotdir.empty() || zdotdir.front() != '/') return "";
  std::string dir = without_trailing_slashes(zdotdir);
  return dir == without_trailing_slashes(home) ? "" : dir;
}

void fix_startup_values(const std::string& home, const std::string& zdotdir) {
  g_paths.HOME = home;
  g_paths.ZDOTDIR = zsh_directory(home, zdotdir);
  g_paths.ENV_ZSH = g_paths.ZDOTDIR.empty() ? join_home(home, kZshrc) : join_home(g_paths.ZDOTDIR, kZshrc);
  g_paths.ENV_BASH = join_home(home, ".bash_profile");
  g_paths.BASH_LOGIN = join_home(home, ".bash_login");
  g_paths.PROFILE = join_home(home, ".profile");
  g_paths.NVM_DIR = join_home(home, ".nvm");
  g_paths.USER_NPM_PREFIX = join_home(home, ".npm_packages");
  g_paths.USER_NPM_BIN = g_paths.USER_NPM_PREFIX + "/bin";
}

const SharedPaths& shared_paths() { return g_paths; }

}  // namespace claude_setup
