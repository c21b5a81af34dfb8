// Backing up and cleaning one shell file: the environment blocks out, the
// file rewritten all or nothing.
#pragma once

#include <optional>
#include <string>

namespace claude_setup {

// Where a shell file's backup goes: beside it, ".bak" added to its name.
std::string backup_path(const std::string& path);

// Backs up and cleans one shell file; the count of what was removed, or
// nothing when the file could not be read or rewritten (said in a line of
// its own): no count can then be given for it. `*backed_up`, when given,
// tells whether this call left a backup of the file as it was.
std::optional<int> _clean_env_file(const std::string& path, bool* backed_up = nullptr);

}  // namespace claude_setup
