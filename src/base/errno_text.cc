#include "base/errno_text.h"

#include <cstring>

namespace claude_setup {

std::string describe_errno(int error) { return std::strerror(error); }

}  // namespace claude_setup
