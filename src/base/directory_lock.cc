#include "base/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace claude_setup {

namespace {
constexpr const char* kSharedTempFolder = "/tmp";
constexpr const char* kPrivateTempFolderPrefix = "claude-setup-";  // and the user id
constexpr const char* kLockFilePrefix = "claude-setup-home-";      // and the device and inode
constexpr const char* kLockFileSuffix = ".lock";
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

enum class Attempt { kTaken, kHeld, kRefused };

Attempt lock(const Fd& fd) {
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Attempt::kHeld : Attempt::kRefused;
  }
  return Attempt::kTaken;
}

// A directory (the one it names, not a link's) that no one else may write in,
// so that no one else can plant a lock file or take one away.
bool is_own_folder(const Fd& fd) {
  struct stat st{};
  return fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & kWritableByOthers) == 0;
}

Fd open_own_temp_folder() {
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && tmpdir[0] == '/') {
    Fd fd = open_fd(tmpdir, O_RDONLY | O_DIRECTORY, 0, nullptr);
    if (is_own_folder(fd)) return fd;
  }
  const Fd shared = open_fd(kSharedTempFolder, O_RDONLY | O_DIRECTORY, 0, nullptr);
  if (!shared.valid()) return Fd();
  const std::string name = kPrivateTempFolderPrefix + std::to_string(::geteuid());
  // Made already by an earlier run, or by someone else: the check below tells.
  (void)::mkdirat(shared.get(), name.c_str(), 0700);
  Fd fd(::openat(shared.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return is_own_folder(fd) ? std::move(fd) : Fd();
}

Fd open_lock_file(const struct stat& dir) {
  const Fd folder = open_own_temp_folder();
  if (!folder.valid()) return Fd();
  const std::string name = kLockFilePrefix + std::to_string(dir.st_dev) + "-" + std::to_string(dir.st_ino) +
                           kLockFileSuffix;
  int fd = -1;
  do {
    fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return Fd(fd);
}
}  // namespace

DirectoryLock::Outcome DirectoryLock::take(const std::string& dir) {
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? Outcome::kNoDirectory : Outcome::kUnavailable;
  }
  if (!S_ISDIR(st.st_mode)) return Outcome::kNoDirectory;
  Fd fd = open_fd(dir, O_RDONLY | O_DIRECTORY, 0, nullptr);
#ifdef O_SEARCH
  // A home that its owner may enter but not read (mode 0311).
  if (!fd.valid()) fd = open_fd(dir, O_SEARCH | O_DIRECTORY, 0, nullptr);
#endif
  Attempt attempt = fd.valid() ? lock(fd) : Attempt::kRefused;
  // Where the directory cannot be opened, or its file system refuses locks
  // (network ones), a local file stands in for it.
  if (attempt == Attempt::kRefused) {
    fd = open_lock_file(st);
    attempt = fd.valid() ? lock(fd) : Attempt::kRefused;
  }
  switch (attempt) {
    case Attempt::kTaken:
      fd_ = std::move(fd);
      return Outcome::kTaken;
    case Attempt::kHeld:
      return Outcome::kHeldElsewhere;
    case Attempt::kRefused:
      break;
  }
  return Outcome::kUnavailable;
}

}  // namespace claude_setup
