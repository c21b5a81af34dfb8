// Whether a path leads to anything, as a lookup through it sees it (a
// dangling link leads nowhere).
#pragma once

#include <sys/stat.h>

#include <string>

namespace claude_setup {

inline bool path_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace claude_setup
