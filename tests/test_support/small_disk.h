// A small file system of its own over a directory, for a process that is to
// meet a full disk there.
#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// Gives the calling process a private mount namespace (as an unprivileged
// user also a user namespace of its own, where it is root), which the
// processes it starts share: their mounts vanish with the last of them.
// Empty on success, else why it could not be made.
std::string enter_private_mount_namespace();

// In the calling process only (a private mount namespace, as an
// unprivileged user also a user namespace of its own): a tmpfs of `size`
// bytes over `dir`. Empty on success, else why it could not be made.
std::string mount_small_disk(const std::string& dir, size_t size);

// Writes a file `path` until the disk it is on has no room left; false
// when it stopped for another reason.
bool fill_disk(const std::string& path);

}  // namespace test_support
