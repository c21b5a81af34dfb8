// Whole-descriptor reads and writes, retried across interrupted and partial calls.
#pragma once

#include <string>
#include <string_view>

namespace claude_setup {

// Writes all of `data`; false with errno set on failure. Async-signal-safe,
// which is why it reports through errno and not a message.
bool write_all(int fd, std::string_view data);

// Appends everything up to end of file to `data`, sizing the buffer from
// fstat when the descriptor is a regular file; false with `error` set.
bool read_all(int fd, std::string* data, std::string* error);

}  // namespace claude_setup
