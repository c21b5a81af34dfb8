#include "config/startup_values.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/path_text.h"

namespace claude_setup {

namespace {
SharedPaths g_paths;
constexpr const char* kZshrc = ".zshrc";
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
  const std::string_view dir = without_trailing_slashes(zdotdir);
  return dir == without_trailing_slashes(home) ? "" : std::string(dir);
}

void fix_startup_values(const std::string& home, const std::string& zdotdir) {
  g_paths.HOME = home;
  g_paths.ZDOTDIR = zsh_directory(home, zdotdir);
  g_paths.ENV_ZSH = g_paths.ZDOTDIR.empty() ? join_path(home, kZshrc) : join_path(g_paths.ZDOTDIR, kZshrc);
  g_paths.ENV_BASH = join_path(home, ".bash_profile");
  g_paths.BASH_LOGIN = join_path(home, ".bash_login");
  g_paths.PROFILE = join_path(home, ".profile");
  g_paths.NVM_DIR = join_path(home, ".nvm");
  g_paths.USER_NPM_PREFIX = join_path(home, ".npm_packages");
  g_paths.USER_NPM_BIN = join_path(g_paths.USER_NPM_PREFIX, "bin");
}

const SharedPaths& shared_paths() { return g_paths; }

}  // namespace claude_setup
