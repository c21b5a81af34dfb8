// The global install of the package, with the registry switch and fallbacks.
#pragma once

#include "package/network_choice.h"

namespace claude_setup {

// True when the package ended up installed.
bool install_claude(NetworkMode network_mode);

}  // namespace claude_setup
