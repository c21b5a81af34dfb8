// The network menu of the install.
#pragma once

namespace claude_setup {

// Domestic: the package is installed from the mirror.
enum class NetworkMode { kDomestic, kGlobal };

// Asks whether the machine is in mainland China.
NetworkMode choose_network();

}  // namespace claude_setup
