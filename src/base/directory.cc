#include "base/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "base/errno_text.h"
#include "base/path_text.h"

namespace claude_setup {

namespace {
struct DirCloser {
  void operator()(DIR* dir) const { (void)closedir(dir); }
};

constexpr const char* kFallbackTempFolder = "/tmp";
constexpr const char* kTempNameEnd = "XXXXXX";

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

constexpr const char* kTreeMoved = "删除途中目录被移走";

// A directory on the way down: its name in the level above, which
// directory it is, and its entries still to be handled, the next one last.
struct Level {
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> pending;
};
}  // namespace

bool make_directories(const std::string& path, mode_t mode, std::string* error) {
  size_t end = 0;
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (part.empty() || part.back() == '/') continue;  // the root, or a doubled slash
    if (mkdir(part.c_str(), mode) == 0) continue;
    const int mkdir_error = errno;
    struct stat st{};
    // A link to a directory is as good as one.
    if (stat(part.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return fail_with(error, ENOTDIR);
    }
    return fail_with(error, mkdir_error);
  }
  return true;
}

bool list_directory(const Fd& dir, std::vector<std::string>* names, std::string* error) {
  // The stream takes over the descriptor it is given, so it gets a copy.
  Fd copy(::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return fail_with(error, errno);
  std::unique_ptr<DIR, DirCloser> stream(fdopendir(copy.get()));
  if (stream == nullptr) return fail_with(error, errno);
  (void)copy.release();
  rewinddir(stream.get());
  while (const dirent* entry = readdir(stream.get())) {
    if (!is_dot_or_dotdot(entry->d_name)) names->emplace_back(entry->d_name);
  }
  return true;
}

bool remove_tree_at(const Fd& parent, const std::string& name, std::string* error) {
  std::string first;
  const auto fail = [&first](const std::string& why) {
    if (first.empty()) first = why;
  };
  // What vanished meanwhile is as good as removed.
  const auto fail_errno = [&fail](int code) {
    if (code != ENOENT) fail(describe_errno(code));
  };

  // The way down, in memory: one descriptor, that of the deepest level.
  std::vector<Level> levels;
  Fd current;
  // Opens the directory `child` of `dir` as the next level down and lists
  // it; the level above is closed once it is open.
  const auto enter = [&](int dir, const std::string& child) {
    Fd next(::openat(dir, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!next.valid() && (errno == ELOOP || errno == ENOTDIR)) {
      // Found a folder, now a link or a file: swapped meanwhile.
      fail(kTreeMoved);
      return;
    }
    if (!next.valid() || ::fstat(next.get(), &st) != 0) {
      fail_errno(errno);
      return;
    }
    Level level{child, st.st_dev, st.st_ino, {}};
    std::string list_error;
    if (!list_directory(next, &level.pending, &list_error)) fail(list_error);
    current = std::move(next);
    levels.push_back(std::move(level));
  };

  enter(parent.get(), name);
  while (!levels.empty()) {
    std::vector<std::string>& pending = levels.back().pending;
    if (!pending.empty()) {
      const std::string child = std::move(pending.back());
      pending.pop_back();
      struct stat st{};
      const bool found = ::fstatat(current.get(), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (found && S_ISDIR(st.st_mode)) {
        enter(current.get(), child);
      } else if (!found || ::unlinkat(current.get(), child.c_str(), 0) != 0) {
        fail_errno(errno);
      }
      continue;
    }
    // This level is as empty as it gets: up one level, and it goes.
    const std::string done = std::move(levels.back().name);
    levels.pop_back();
    if (levels.empty()) {
      current.reset();
      if (::unlinkat(parent.get(), done.c_str(), AT_REMOVEDIR) != 0) fail_errno(errno);
      break;
    }
    Fd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st{};
    if (!up.valid() || ::fstat(up.get(), &st) != 0 || st.st_dev != levels.back().dev ||
        st.st_ino != levels.back().ino) {
      // Moved away meanwhile: ".." is no longer the level above.
      fail(kTreeMoved);
      break;
    }
    current = std::move(up);
    if (::unlinkat(current.get(), done.c_str(), AT_REMOVEDIR) != 0) fail_errno(errno);
  }
  if (first.empty()) return true;
  if (error != nullptr) *error = first;
  return false;
}

void remove_tree(const std::string& path) {
  const std::string name(last_part(path));
  const Fd parent = open_fd(std::string(folder_of(path)), O_RDONLY | O_DIRECTORY, 0, nullptr);
  if (parent.valid() && !name.empty()) (void)remove_tree_at(parent, name, nullptr);
}

bool make_temp_directory(const std::string& name_prefix, std::string* path, std::string* error) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string_view folder = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : kFallbackTempFolder;
  // A Mac's $TMPDIR ends in a slash.
  std::string templ = join_path(without_trailing_slashes(folder), name_prefix + kTempNameEnd);
  if (::mkdtemp(templ.data()) == nullptr) return fail_with(error, errno);
  *path = templ;
  return true;
}

}  // namespace claude_setup
