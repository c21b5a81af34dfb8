// Directory listing, making a folder with its parents, link-safe removal
// relative to an open directory, and private temporary directories.
#pragma once

#include <sys/types.h>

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
// one swapped in meanwhile, reported like a folder moved away) fail to
// open, and links inside are unlinked.
bool remove_tree_at(const Fd& parent, const std::string& name, std::string* error);

// The same for the directory at `path`.
void remove_tree(const std::string& path);

// Makes the directory `path` with every missing folder above it, each new
// one with `mode` (under the umask); one that exists and is no directory
// fails with ENOTDIR.
bool make_directories(const std::string& path, mode_t mode, std::string* error);

// Makes a new directory that only its owner may enter, named `name_prefix`
// and six random characters, in the system's temporary folder ($TMPDIR, else
// /tmp); its path goes to `path`.
bool make_temp_directory(const std::string& name_prefix, std::string* path, std::string* error);

}  // namespace claude_setup
