// Homebrew as the first remedy for a missing Node.js.
#pragma once

#include <string>
#include <vector>

#include "base/joined_text.h"
#include "config/settings.h"

namespace claude_setup {

// Fetches Homebrew's published install script and runs it with bash.
inline constexpr auto BREW_INSTALL_SH =
    join_text("/bin/bash -c \"$(curl -fsSL ", settings::kScriptHost, "/Homebrew/install/HEAD/install.sh)\"");

// The path of bin/brew under each of the colon-separated `prefixes`, in
// their order; empty entries are skipped.
std::vector<std::string> brew_locations(const std::string& prefixes);

// True when brew is found, at once or after installing it: on the search path,
// or else at a standard location, whose bin directory then joins the search path.
bool ensure_homebrew();

// Runs brew update when brew is on the search path; the outcome is reported only.
void brew_update();

// Puts the folder of brew, where `brew install node` links node, at the
// front of the search path when it holds a node: an older node earlier on
// the path (an old .pkg's in /usr/local/bin) would hide the new one.
void prefer_homebrew_node();

}  // namespace claude_setup
