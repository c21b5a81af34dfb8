// Values fixed once when the program starts: the compiled-in settings and the
// paths formed from the home directory.
#pragma once

#include <string>

#include "config/settings.h"

namespace claude_setup {

inline const std::string SITE_TITLE = settings::kSiteTitle;
inline const std::string BASE_URL = settings::kBaseUrl;
inline const std::string NPM_MIRROR_DOMESTIC = settings::kNpmMirror;
inline const std::string NPM_MIRROR_DOMAIN = settings::kNpmMirrorDomain;
// Where nvm downloads Node.js from in domestic mode; empty: its own default.
inline const std::string NODE_MIRROR_DOMESTIC = settings::kNodeMirrorDomestic;
// The package does not run on an older Node.js.
inline constexpr int NODE_MIN_MAJOR = settings::kNodeMinMajor;

// Where Homebrew installs itself, colon-separated; a brew found at a prefix's
// bin/brew counts when PATH has none. Defined in a translation unit of its own
// (see CMakeLists.txt).
extern const char* const HOMEBREW_PREFIXES;

// Paths under the user's home directory, as absolute path strings.
struct SharedPaths {
  std::string HOME;
  std::string ZDOTDIR;          // the folder zsh reads its files from, when not the home; else empty
  std::string ENV_ZSH;          // $ZDOTDIR/.zshrc, else ~/.zshrc
  std::string ENV_BASH;         // ~/.bash_profile
  std::string BASH_LOGIN;       // ~/.bash_login, read by bash when ENV_BASH is missing
  std::string PROFILE;          // ~/.profile, read by bash when both are missing
  std::string NVM_DIR;          // ~/.nvm
  std::string USER_NPM_PREFIX;  // ~/.npm_packages
  std::string USER_NPM_BIN;     // ~/.npm_packages/bin
};

// The home directory at this moment: $HOME, else the password database.
std::string current_home_directory();

// $ZDOTDIR at this moment; empty when it is not set.
std::string current_zdotdir();

// The folder zsh takes .zshrc from: `zdotdir` when it is an absolute path
// other than `home` (trailing slashes aside), without trailing slashes;
// otherwise empty, for the home.
std::string zsh_directory(const std::string& home, const std::string& zdotdir);

// Forms every shared path from `home`, and ENV_ZSH from `zdotdir` as zsh
// would. The entry calls it once at start.
void fix_startup_values(const std::string& home, const std::string& zdotdir = "");

const SharedPaths& shared_paths();

}  // namespace claude_setup
