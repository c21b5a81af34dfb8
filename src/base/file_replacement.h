// Replacing a file's whole content so that, interrupted or failing at any
// moment, it holds either all of its old content or all of the new.
#pragma once

#include <sys/stat.h>

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "base/ownership.h"

namespace claude_setup {

struct FileAttributes {
  mode_t mode = 0600;  // permission bits
  std::optional<FileOwner> owner;
  std::optional<std::array<timespec, 2>> times;  // access, modification
};

// The access and modification times in a file's status.
std::array<timespec, 2> file_times(const struct stat& st);

// Writes `content` to a new file in the directory of `path`, readable by its
// owner only from the first byte, gives it `attributes`, flushes it to disk
// and renames it over `path`; a link at `path` is replaced, never followed.
// INT, TERM and HUP are held meanwhile, so an interrupt leaves no temporary
// file behind. False with `error` set; `no_temp_file` then tells whether no
// temporary file could be made there at all.
bool replace_file_atomically(const std::string& path, std::string_view content, const FileAttributes& attributes,
                             std::string* error, bool* no_temp_file = nullptr);

// For where no temporary file can be made: rewrites the regular file open
// for writing on `fd` in place, with INT, TERM and HUP held. When the write
// fails, `original` is written back. False with `error` set.
bool rewrite_in_place(int fd, std::string_view content, std::string_view original, std::string* error);

// The path that `path` leads to once every link on the way is followed.
bool resolve_links(const std::string& path, std::string* resolved, std::string* error);

}  // namespace claude_setup
