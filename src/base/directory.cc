#include "base/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/errno_text.h"

namespace claude_setup {

namespace {
struct DirCloser {
  void operator()(DIR* dir) const { (void)closedir(dir); }
};

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}
}  // namespace

bool list_directory(const Fd& dir, std::vector<std::string>* names, std::string* error) {
  // The stream takes over the descriptor it is given, so it gets a copy.
  Fd copy(::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) {
    if (error != nullptr) *error = describe_errno(errno);
    return false;
  }
  std::unique_ptr<DIR, DirCloser> stream(fdopendir(copy.get()));
  if (stream == nullptr) {
    if (error != nullptr) *error = describe_errno(errno);
    return false;
  }
  (void)copy.release();
  rewinddir(stream.get());
  while (const dirent* entry = readdir(stream.get())) {
    if (!is_dot_or_dotdot(entry->d_name)) names->emplace_back(entry->d_name);
  }
  return true;
}

void remove_tree_at(const Fd& parent, const std::string& name) {
  const Fd dir(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return;
  std::vector<std::string> children;
  if (list_directory(dir, &children, nullptr)) {
    for (const std::string& child : children) {
      struct stat st{};
      if (::fstatat(dir.get(), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        remove_tree_at(dir, child);
      } else {
        (void)::unlinkat(dir.get(), child.c_str(), 0);
      }
    }
  }
  (void)::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
}

}  // namespace claude_setup
