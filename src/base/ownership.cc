#include "base/ownership.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"

namespace claude_setup {

std::optional<FileOwner> owner_for_new_entries(const std::string& home) {
  if (geteuid() != 0) return std::nullopt;
  struct stat st{};
  if (::stat(home.c_str(), &st) != 0 || st.st_uid == 0) return std::nullopt;
  return FileOwner{st.st_uid, st.st_gid};
}

bool give_to_owner(int fd, const std::optional<FileOwner>& owner, std::string* error) {
  if (!owner) return true;
  if (::fchown(fd, owner->uid, owner->gid) == 0) return true;
  if (error != nullptr) *error = describe_errno(errno);
  return false;
}

bool give_new_entry_to_home_owner(const std::string& path, const std::string& home, std::string* error) {
  const std::optional<FileOwner> owner = owner_for_new_entries(home);
  if (!owner) return true;
  if (::lchown(path.c_str(), owner->uid, owner->gid) == 0) return true;
  if (error != nullptr) *error = describe_errno(errno);
  return false;
}

}  // namespace claude_setup
