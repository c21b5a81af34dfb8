// The global install of the package, through the mirror in domestic mode, with
// its fallbacks for permission errors.
#pragma once

#include "package/network_choice.h"

namespace claude_setup {

// True when the package ended up installed.
bool install_claude(NetworkMode network_mode);

}  // namespace claude_setup
