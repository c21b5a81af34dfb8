// Values fixed once when the program starts: the compiled-in settings, the
// command lines formed from them, and the paths formed from the home directory.
#pragma once

#include <string>

#include "app/settings.h"

namespace claude_setup {

inline const std::string SITE_TITLE = settings::kSiteTitle;
inline const std::string BASE_URL = settings::kBaseUrl;
inline const std::string NPM_MIRROR_DOMESTIC = settings::kNpmMirror;
inline const std::string NPM_MIRROR_DOMAIN = settings::kNpmMirrorDomain;
inline const std::string NPM_REGISTRY_DEFAULT = settings::kNpmRegistryDefault;

inline const std::string NODE_DOWNLOAD_URL = std::string(settings::kNodeDownloadHost) + "/en/download/";

inline const std::string BREW_INSTALL_URL = std::string(settings::kScriptHost) + "/Homebrew/install/HEAD/install.sh";
inline const std::string BREW_INSTALL_SH = "/bin/bash -c \"$(curl -fsSL " + BREW_INSTALL_URL + ")\"";

inline const std::string NVM_VERSION = "v0.39.7";
inline const std::string NVM_INSTALL_URL = std::string(settings::kScriptHost) + "/nvm-sh/nvm/" + NVM_VERSION + "/install.sh";
inline const std::string NVM_INSTALL_SH = "curl -fsSL " + NVM_INSTALL_URL + " | bash";

// Paths under the user's home directory, as absolute path strings.
struct SharedPaths {
  std::string HOME;
  std::string ENV_ZSH;          // ~/.zshrc
  std::string ENV_BASH;         // ~/.bash_profile
  std::string NVM_DIR;          // ~/.nvm
  std::string USER_NPM_PREFIX;  // ~/.npm_packages
  std::string USER_NPM_BIN;     // ~/.npm_packages/bin
};

// The home directory at this moment: $HOME, else the password database.
std::string current_home_directory();

// Forms every shared path from `home`. The entry calls it once at start.
void fix_startup_values(const std::string& home);

const SharedPaths& shared_paths();

}  // namespace claude_setup
