// The whole uninstall operation.
#pragma once

namespace claude_setup {

void uninstall_all();

// Deletes npm's prefix when it is the user-level prefix; removes that
// directory when it is empty.
void _maybe_reset_user_prefix();

}  // namespace claude_setup
