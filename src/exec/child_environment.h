// The environment of one child that needs a setting the program itself must
// not have.
#pragma once

#include <string>
#include <vector>

namespace claude_setup {

// "NAME=value" entries.
using EnvironmentEntries = std::vector<std::string>;

// `base` (a null-terminated array, as environ) with each of `overrides` in
// place of every entry of the same name, or added at the end when there is
// none.
EnvironmentEntries environment_with(const char* const* base, const EnvironmentEntries& overrides);

}  // namespace claude_setup
