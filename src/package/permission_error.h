// Whether a failed npm run failed for want of permission.
#pragma once

#include <string_view>

namespace claude_setup {

// True when `error_text` names EACCES or EPERM as a whole word, as npm reports
// them ("npm ERR! code EACCES", "npm error code EPERM", "Error: EACCES: ...").
// Only such a failure is mended by a prefix the user owns, or by sudo.
bool names_permission_error(std::string_view error_text);

}  // namespace claude_setup
