// Backing up and cleaning one shell file: the environment blocks out, the
// file rewritten all or nothing.
#pragma once

#include <optional>
#include <string>

namespace claude_setup {

// Backs up and cleans one shell file; the count of what was removed, or
// nothing when the file could not be read or rewritten (said in a line of
// its own): no count can then be given for it.
std::optional<int> _clean_env_file(const std::string& path);

}  // namespace claude_setup
