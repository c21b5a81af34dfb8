// Directory listing and link-safe removal, relative to an open directory.
#pragma once

#include <string>
#include <vector>

#include "base/fd.h"

namespace claude_setup {

// The names in `dir` without "." and ".."; the descriptor itself stays open.
bool list_directory(const Fd& dir, std::vector<std::string>* names, std::string* error);

// Removes the directory `name` under `parent` with everything in it, going
// on past every failure; false with `error` set to the first one when
// anything stayed. Only one level is open at a time, so no depth runs out
// of descriptors. Links are never followed: O_NOFOLLOW makes a link (also
// one swapped in meanwhile) fail to open, and links inside are unlinked.
bool remove_tree_at(const Fd& parent, const std::string& name, std::string* error);

}  // namespace claude_setup
