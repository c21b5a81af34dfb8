#include "base/directory_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path_text.h"

namespace claude_setup {

namespace {
// The system's own bound on the links in one path is of this order.
constexpr int kMaxLinks = 40;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

bool owned_by_root_or(const struct stat& st, uid_t user) { return st.st_uid == 0 || st.st_uid == user; }

bool holds_its_entries_safe(const struct stat& st, uid_t user) {
  return S_ISDIR(st.st_mode) && owned_by_root_or(st, user) &&
         ((st.st_mode & kWritableByOthers) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// The names of `path` in order, without empty ones and ".".
std::deque<std::string> names_of(std::string_view path) {
  std::deque<std::string> names;
  for (const std::string_view name : split_list(path, NAME_SEPARATOR)) {
    if (!name.empty() && name != ".") names.emplace_back(name);
  }
  return names;
}

bool read_link(const std::string& path, std::string* target) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return false;
  target->assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

}  // namespace

bool is_controlled_only_by(const std::string& dir, uid_t user) {
  if (dir.empty() || dir.front() != '/') return false;
  struct stat st{};
  if (::lstat(ROOT_FOLDER, &st) != 0 || !holds_its_entries_safe(st, user)) return false;
  // Resolved so far, free of links, every folder on it checked.
  std::string current = ROOT_FOLDER;
  std::deque<std::string> pending = names_of(dir);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      current = std::string(folder_of(current));
      continue;
    }
    const std::string next = join_path(current, name);
    if (::lstat(next.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      std::string target;
      if (!owned_by_root_or(st, user) || ++links > kMaxLinks || !read_link(next, &target)) return false;
      if (!target.empty() && target.front() == '/') current = ROOT_FOLDER;
      std::deque<std::string> more = names_of(target);
      pending.insert(pending.begin(), more.begin(), more.end());
      continue;
    }
    if (!holds_its_entries_safe(st, user)) return false;
    current = next;
  }
  return ::lstat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && owned_by_root_or(st, user) &&
         (st.st_mode & kWritableByOthers) == 0;
}

}  // namespace claude_setup
