// The whole uninstall operation.
#pragma once

namespace claude_setup {

void uninstall_all();

}  // namespace claude_setup
