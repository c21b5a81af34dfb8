// How an errno value reads in a message.
#pragma once

#include <string>

namespace claude_setup {

std::string describe_errno(int error);

// The failure of a `bool f(..., std::string* error)` operation: `error`, when
// given, takes the text of errno value `code`. Always false.
bool fail_with(std::string* error, int code);

}  // namespace claude_setup
