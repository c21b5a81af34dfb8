// The network menu of the install.
#pragma once

#include "config/network_mode.h"

namespace claude_setup {

// Asks whether the machine is in mainland China.
NetworkMode choose_network();

}  // namespace claude_setup
