#pragma once

namespace claude_setup {

// Makes sure node and npm answer, working down Homebrew, nvm and the
// download page; false only when the last check fails.
bool ensure_node();

}  // namespace claude_setup
