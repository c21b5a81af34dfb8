// Thin file I/O for the shell startup files. Text is read as UTF-8, or in the
// user's locale encoding when it is not UTF-8, with CR LF and CR made LF.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace claude_setup {

struct ReadResult {
  bool ok = false;
  std::string text;   // decoded, line ends made LF
  std::string error;  // why it failed, for a WARN line
};

// Reads and decodes the whole file.
ReadResult read_shell_file(const std::string& path);

// Raw bytes of the whole file; nullopt with `error` set when it cannot be read.
std::optional<std::string> read_bytes(const std::string& path, std::string& error);

// Reads the descriptor to its end, retrying interrupted calls; false with errno set.
bool read_all(int fd, std::string& data);

// Appends `text` with one write, creating a missing file with `create_mode`
// (under the umask). With `owner_only`, the file is made 0600 before anything
// is written, and nothing is written when that fails.
bool append_to_file(const std::string& path, std::string_view text, mode_t create_mode, bool owner_only,
                    std::string& error);

// Description of an errno value for messages.
std::string describe_errno(int error);

}  // namespace claude_setup
