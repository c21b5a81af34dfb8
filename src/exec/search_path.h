// The program's own PATH. Tools that this run installs, or finds outside the
// PATH it was started with, join it at the front, so that every later command
// and which() reach them.
#pragma once

#include <optional>
#include <string>

namespace claude_setup {

// What which() searches when PATH is not set at all.
inline constexpr const char* DEFAULT_SEARCH_PATH = "/usr/bin:/bin";

// `path` with `dir` as its first entry and no other copy of it; the order of
// the other entries stays.
std::string path_with_front(const std::string& path, const std::string& dir);

// Puts `dir` at the front of the program's own PATH.
void prepend_to_path(const std::string& dir);

// True when one entry of `path` is exactly `dir`.
bool path_holds(const std::string& path, const std::string& dir);

// Puts `dir` at the front of the program's own PATH unless an entry already
// names it, which then keeps its place.
void ensure_on_path(const std::string& dir);

// True when `path` names an executable file (not a directory).
bool is_executable_file(const std::string& path);

// The path that `bin_name` resolves to through PATH, if any.
std::optional<std::string> which(const std::string& bin_name);

// The file a command starts: `program` itself when it names a path (holds a
// '/'), else what which() finds for it.
std::optional<std::string> program_path(const std::string& program);

}  // namespace claude_setup
