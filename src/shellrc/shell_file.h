// Thin file I/O for the shell startup files. Text is read as UTF-8, or in the
// user's locale encoding when it is not UTF-8, with CR LF and CR made LF.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace claude_setup {

// A shell file's content ready for searching.
struct ShellText {
  std::string text;
  // Decodes neither as UTF-8 nor in the locale's encoding: the bytes as they
  // were, line ends included, to be written back byte for byte.
  bool exact_bytes = false;
};

// Decodes a shell file's bytes, taking them over: UTF-8 as it is, else from
// the locale's encoding; CR LF and lone CR become LF. Content that decodes
// in neither stays as it is, marked exact_bytes.
ShellText decode_shell_bytes(std::string bytes);

// Reads and decodes the whole regular file into `text`; false with `error`
// set when it cannot be read or decodes in neither encoding.
bool read_shell_file(const std::string& path, std::string* text, std::string* error);

// Appends `text` whole or not at all, creating a missing file with
// `create_mode` (under the umask), and for ENV_ZSH a missing ZDOTDIR; a new file begins with its login chain
// line and, under sudo, belongs to the home's owner. With `owner_only`, the
// file is made 0600 before anything is written, and nothing is written when
// that fails.
bool append_to_file(const std::string& path, std::string_view text, mode_t create_mode, bool owner_only,
                    std::string* error);

}  // namespace claude_setup
