// Opening only regular files. A FIFO, device or socket in a file's place is
// refused before it is opened, so nothing waits for a writer or a reader
// that never comes; a directory is refused too.
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/fd.h"

namespace claude_setup {

// The reason given when something other than a regular file or a
// directory stands at a file's place.
inline constexpr const char* kNotRegularFile = "不是普通文件";

// Opens `path` (following links) with `flags` and O_NONBLOCK when it is, or
// with O_CREAT becomes, a regular file; `st` gets its status. An invalid Fd
// with `error` set otherwise, errno kept from the failing call.
Fd open_regular_file(const std::string& path, int flags, mode_t mode, struct stat* st, std::string* error);

// The whole content of the regular file `path`, read once into a buffer
// sized from its status; `st` gets the status read before.
bool read_regular_file(const std::string& path, std::string* bytes, struct stat* st, std::string* error);

}  // namespace claude_setup
