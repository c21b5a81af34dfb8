// The temporary files that this run has made beside a shell file and not
// yet renamed or removed, kept where a signal handler can reach them: when
// the run ends early they go too, so that no copy of a shell file (and of
// the key in it) is left under a made-up name.
#pragma once

#include <string>

namespace claude_setup {

// Lists `path`, a file just created. A few at a time at most; a path that
// finds no room is simply not listed.
void note_temp_file(const std::string& path);

// Takes `path` off the list once it is renamed or removed.
void forget_temp_file(const std::string& path);

// Removes every listed file. Async-signal-safe.
void remove_temp_files_from_signal();

}  // namespace claude_setup
