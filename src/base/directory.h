// Directory listing and link-safe removal, relative to an open directory.
#pragma once

#include <string>
#include <vector>

#include "base/fd.h"

namespace claude_setup {

// The names in `dir` without "." and ".."; the descriptor itself stays open.
bool list_directory(const Fd& dir, std::vector<std::string>* names, std::string* error);

// Removes the directory `name` under `parent` with everything in it,
// ignoring every error. Links are never followed: O_NOFOLLOW makes a link
// (also one swapped in meanwhile) fail to open, and links inside are unlinked.
void remove_tree_at(const Fd& parent, const std::string& name);

}  // namespace claude_setup
