#include "test_support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/descriptor_io.h"

namespace test_support {

namespace {

bool write_text(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = claude_setup::write_all(fd, text);
  close(fd);
  return ok;
}

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string enter_private_mount_namespace() {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return failed("unshare");
  } else {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failed("unshare");
    if (!write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map the user namespace";
    }
  }
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("mount --make-rprivate");
  return "";
}

std::string mount_small_disk(const std::string& dir, size_t size) {
  if (std::string why = enter_private_mount_namespace(); !why.empty()) return why;
  const std::string options = "size=" + std::to_string(size) + ",mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return failed("mount tmpfs");
  return "";
}

bool fill_disk(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string chunk(4096, 'x');
  bool full = false;
  while (true) {
    const ssize_t n = write(fd, chunk.data(), chunk.size());
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    full = n < 0 && errno == ENOSPC;
    break;
  }
  close(fd);
  return full;
}

}  // namespace test_support
