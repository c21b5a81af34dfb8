// Thin file I/O for the shell startup files. Text is read as UTF-8, or in the
// user's locale encoding when it is not UTF-8, with CR LF and CR made LF.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace claude_setup {

// Reads and decodes the whole file into `text`; false with `error` set.
bool read_shell_file(const std::string& path, std::string* text, std::string* error);

// The raw bytes of the whole file; false with `error` set.
bool read_file_bytes(const std::string& path, std::string* bytes, std::string* error);

// Appends `text` with one write, creating a missing file with `create_mode`
// (under the umask). With `owner_only`, the file is made 0600 before anything
// is written, and nothing is written when that fails.
bool append_to_file(const std::string& path, std::string_view text, mode_t create_mode, bool owner_only,
                    std::string* error);

}  // namespace claude_setup
