// Paths and colon lists as text: split, cut and joined in one way everywhere,
// without asking the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace claude_setup {

inline constexpr const char ROOT_FOLDER[] = "/";
// What stands between the names of a path.
inline constexpr char NAME_SEPARATOR = '/';

// Every entry of `list` between the separators, empty ones too (in PATH an
// empty entry means the current directory); views into `list`.
std::vector<std::string_view> split_list(std::string_view list, char separator);

// The folder `path` lies in: "." for a bare name, "/" for one in the root.
std::string_view folder_of(std::string_view path);

// What follows the last slash of `path`; all of it when it has none.
std::string_view last_part(std::string_view path);

// `name` in `folder`, with one slash between them: a folder that ends in a
// slash gets none more; an empty one stands for the root.
std::string join_path(std::string_view folder, std::string_view name);

// `path` without slashes at its end; the root stays "/".
std::string_view without_trailing_slashes(std::string_view path);

}  // namespace claude_setup
