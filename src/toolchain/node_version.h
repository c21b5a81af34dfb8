// Whether a node is new enough for the package, from what `node --version`
// printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace claude_setup {

// The major version in `version` when it begins "v<major>." ("v20.11.1":
// 20); nullopt otherwise.
std::optional<int> node_major_version(std::string_view version);

// True only when the major version can be read and lies below `min_major`:
// a version of another form is given the benefit of the doubt.
bool is_node_too_old(std::string_view version, int min_major);

// The warning that stands where a too old node's version line would.
std::string node_too_old_text(const std::string& version, int min_major);

}  // namespace claude_setup
