#include "base/path_text.h"

namespace claude_setup {

std::vector<std::string_view> split_list(std::string_view list, char separator) {
  std::vector<std::string_view> entries;
  size_t start = 0;
  while (true) {
    const size_t end = list.find(separator, start);
    if (end == std::string_view::npos) {
      entries.push_back(list.substr(start));
      return entries;
    }
    entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
}

std::string_view folder_of(std::string_view path) {
  const size_t slash = path.rfind(NAME_SEPARATOR);
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return ROOT_FOLDER;
  return path.substr(0, slash);
}

std::string_view last_part(std::string_view path) {
  const size_t slash = path.rfind(NAME_SEPARATOR);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != NAME_SEPARATOR) path += NAME_SEPARATOR;
  path += name;
  return path;
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == NAME_SEPARATOR) path.remove_suffix(1);
  return path;
}

}  // namespace claude_setup
