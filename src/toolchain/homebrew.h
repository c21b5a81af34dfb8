// Homebrew as the first remedy for a missing Node.js.
#pragma once

#include <string>

#include "config/startup_values.h"

namespace claude_setup {

inline const std::string BREW_INSTALL_URL = std::string(settings::kScriptHost) + "/Homebrew/install/HEAD/install.sh";
inline const std::string BREW_INSTALL_SH = "/bin/bash -c \"$(curl -fsSL " + BREW_INSTALL_URL + ")\"";

// True when brew is on the search path, at once or after installing it.
bool ensure_homebrew();

// Runs brew update when brew is on the search path; the outcome is reported only.
void brew_update();

}  // namespace claude_setup
