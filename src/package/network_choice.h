// The network menu of the install.
#pragma once

namespace claude_setup {

// Domestic: npm's registry is switched to the mirror while the package installs.
enum class NetworkMode { kDomestic, kGlobal };

// Asks whether the machine is in mainland China.
NetworkMode choose_network();

}  // namespace claude_setup
