#include "base/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/errno_text.h"

namespace claude_setup {

namespace {
struct DirCloser {
  void operator()(DIR* dir) const { (void)closedir(dir); }
};

constexpr const char* kFallbackTempFolder = "/tmp";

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

void remove_tree(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string parent_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const Fd parent = open_fd(parent_path, O_RDONLY | O_DIRECTORY, 0, nullptr);
  if (parent.valid() && !name.empty()) remove_tree_at(parent, name);
}

bool make_temp_directory(const std::string& name_prefix, std::string* path, std::string* error) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : kFallbackTempFolder;
  // A Mac's $TMPDIR ends in a slash.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string templ = folder + "/" + name_prefix + "XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    if (error != nullptr) *error = describe_errno(errno);
    return false;
  }
  *path = templ;
  return true;
}

}  // namespace claude_setup
