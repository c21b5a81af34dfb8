// Appending to a file whole or not at all.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace claude_setup {

struct AppendOptions {
  // Permission bits of a file that the append creates, under the umask.
  mode_t create_mode = 0666;
  // Makes the file 0600 before anything is written; nothing is written when
  // that fails.
  bool owner_only = false;
  // Written before the text when the append creates the file.
  std::string_view lead_if_created;
};

// Appends `text` to the regular file `path` (a link is followed), creating a
// missing file. The signals that end the run are held until it is done, so an interrupt
// lands before or after it. On any failure the file is cut back to its old
// size, and a file that this call created is removed again; false with
// `error` set.
bool append_whole(const std::string& path, std::string_view text, const AppendOptions& options,
                  std::string* error);

}  // namespace claude_setup
