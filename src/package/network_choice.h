// The network menu of the install.
#pragma once

#include <string>

namespace claude_setup {

inline const std::string NETWORK_DOMESTIC = "domestic";
inline const std::string NETWORK_GLOBAL = "global";

// Asks whether the machine is in mainland China; "domestic" or "global".
std::string choose_network();

}  // namespace claude_setup
