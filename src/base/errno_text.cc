/*
 * Turns errno values into message text for operations that report failure through a string.
 */
#include "base/errno_text.h"

#include <cstring>

namespace claude_setup {

std::string describe_errno(int error) { return std::strerror(error); }

bool fail_with(std::string* error, int code) {
  if (error != nullptr) *error = describe_errno(code);
  return false;
}

}  // namespace claude_setup
