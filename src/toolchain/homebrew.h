#pragma once

namespace claude_setup {

// True when brew is on the search path, at once or after installing it.
bool ensure_homebrew();

// Runs brew update when brew is on the search path; the outcome is reported only.
void brew_update();

}  // namespace claude_setup
