#include "test_support/homebrew_root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace test_support {

namespace {
const std::string kRoot = E2E_HOMEBREW_ROOT;
bool g_held_exclusively = false;

int lock(int operation) {
  const std::string path = kRoot + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) {
      close(fd);
      throw std::runtime_error("cannot lock " + path);
    }
  }
  return fd;
}

void empty_tree() {
  std::error_code ec;
  std::filesystem::remove_all(kRoot, ec);
}
}  // namespace

HomebrewRoot::HomebrewRoot() : lock_fd_(lock(LOCK_EX)) {
  g_held_exclusively = true;
  empty_tree();  // what a crashed test may have left
}

HomebrewRoot::~HomebrewRoot() {
  empty_tree();
  g_held_exclusively = false;
  close(lock_fd_);
}

std::string HomebrewRoot::apple_silicon_prefix() { return kRoot + "/opt/homebrew"; }
std::string HomebrewRoot::intel_prefix() { return kRoot + "/usr/local"; }

SharedHomebrewRoot::SharedHomebrewRoot() {
  if (!g_held_exclusively) lock_fd_ = lock(LOCK_SH);
}

SharedHomebrewRoot::~SharedHomebrewRoot() {
  if (lock_fd_ >= 0) close(lock_fd_);
}

}  // namespace test_support
