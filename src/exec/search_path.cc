#include "exec/search_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace claude_setup {

std::string path_with_front(const std::string& path, const std::string& dir) {
  std::string result = dir;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string entry = path.substr(start, end - start);
    // An empty entry means the current directory and stays.
    if (entry != dir) result += ":" + entry;
    start = end + 1;
  }
  return result;
}

void prepend_to_path(const std::string& dir) {
  if (dir.empty()) return;  // an empty entry would mean the current directory
  const char* current = std::getenv("PATH");
  const std::string path = path_with_front(current != nullptr ? current : DEFAULT_SEARCH_PATH, dir);
  // Fails only without memory; the old PATH then stays.
  (void)setenv("PATH", path.c_str(), 1);
}

bool path_holds(const std::string& path, const std::string& dir) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, dir) == 0) return true;
    start = end + 1;
  }
  return false;
}

void ensure_on_path(const std::string& dir) {
  const char* current = std::getenv("PATH");
  if (!path_holds(current != nullptr ? current : DEFAULT_SEARCH_PATH, dir)) prepend_to_path(dir);
}

bool is_executable_file(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> which(const std::string& bin_name) {
  if (bin_name.empty()) return std::nullopt;
  const char* env_path = std::getenv("PATH");
  const std::string path = env_path != nullptr ? env_path : DEFAULT_SEARCH_PATH;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string candidate = end == start ? std::string(".") : path.substr(start, end - start);
    if (candidate.back() != '/') candidate += '/';
    candidate += bin_name;
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return which(program);
}

}  // namespace claude_setup
