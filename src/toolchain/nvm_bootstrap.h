#pragma once

#include <string>

namespace claude_setup {

// Loads nvm in a login bash, installs the LTS release, makes it the default and
// ends with the version checks that decide its exit status.
inline const std::string NODE_LTS_CMD =
    R"(bash -lc "export NVM_DIR=\"$HOME/.nvm\"; [ -s \"$NVM_DIR/nvm.sh\" ] && . \"$NVM_DIR/nvm.sh\"; )"
    R"(nvm install --lts && nvm alias default \"lts/*\" && nvm use default; node --version && npm --version")";

// True only when the Node LTS command line exited with status 0.
bool install_nvm_and_node_lts();

}  // namespace claude_setup
