#include "exec/search_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/path_text.h"

namespace claude_setup {

namespace {
constexpr char kSeparator = ':';
constexpr std::string_view kCurrentFolder = ".";
}  // namespace

std::string path_with_front(const std::string& path, const std::string& dir) {
  std::string result = dir;
  for (const std::string_view entry : split_list(path, kSeparator)) {
    // An empty entry means the current directory and stays.
    if (entry != dir) {
      result += kSeparator;
      result += entry;
    }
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
  const std::vector<std::string_view> entries = split_list(path, kSeparator);
  return std::find(entries.begin(), entries.end(), dir) != entries.end();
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
  for (const std::string_view entry : split_list(path, kSeparator)) {
    std::string candidate = join_path(entry.empty() ? kCurrentFolder : entry, bin_name);
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return which(program);
}

}  // namespace claude_setup
