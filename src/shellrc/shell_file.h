// Thin file I/O for the shell startup files. Text is read as UTF-8, or in the
// user's locale encoding when it is not UTF-8, with CR LF and CR made LF.
#pragma once

#include <optional>
#include <string>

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

// Description of an errno value for messages.
std::string describe_errno(int error);

}  // namespace claude_setup
