// Whether a failed npm run failed for want of permission on a file.
#pragma once

#include <string_view>

namespace claude_setup {

// True when `error_text` names EACCES or EPERM as a whole word on a file:
// npm's error names a path ("npm error path …", "npm ERR! path …") or a
// file-system call ("syscall mkdir", "EACCES: permission denied, open '…'").
// The same codes from a network call ("syscall connect", "connect EPERM
// 1.2.3.4:443") come from a firewall or content filter that blocks npm, and a
// code that names neither is no proof. Only a failure on a file is mended by a
// prefix the user owns, or by sudo.
bool names_permission_error(std::string_view error_text);

}  // namespace claude_setup
