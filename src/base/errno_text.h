// How an errno value reads in a message.
#pragma once

#include <string>

namespace claude_setup {

std::string describe_errno(int error);

}  // namespace claude_setup
