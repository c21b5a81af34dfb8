// Where the install downloads from, as the user chose it.
#pragma once

namespace claude_setup {

// Domestic: the package, and Node.js through nvm, come from mirrors.
enum class NetworkMode { kDomestic, kGlobal };

}  // namespace claude_setup
