#include "base/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/descriptor_io.h"
#include "base/disk_flush.h"
#include "base/errno_text.h"
#include "base/fd.h"
#include "base/file_replacement.h"
#include "base/regular_file.h"
#include "base/signal_blocker.h"

namespace claude_setup {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// What the open will do: create the file, and where the new file then lies.
struct Creation {
  bool creating = false;
  bool through_link = false;  // a link that leads nowhere yet
};

Creation plan_creation(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return {errno == ENOENT, false};
  if (!S_ISLNK(st.st_mode)) return {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return {true, true};
  return {};
}

// Removes `path` only while it is still the file created here.
void remove_created(const std::string& path, const struct stat& created) {
  struct stat now{};
  if (path.empty() || ::lstat(path.c_str(), &now) != 0) return;
  if (now.st_dev == created.st_dev && now.st_ino == created.st_ino) (void)::unlink(path.c_str());
}

}  // namespace

bool append_whole(const std::string& path, std::string_view text, const AppendOptions& options,
                  std::string* error) {
  const SignalBlocker hold;
  const Creation plan = plan_creation(path);
  int flags = O_WRONLY | O_APPEND;
  // O_EXCL would refuse to create through a link.
  if (plan.creating) flags |= plan.through_link ? O_CREAT : O_CREAT | O_EXCL;
  struct stat st{};
  Fd fd = open_regular_file(path, flags, options.create_mode, &st, error);
  if (!fd.valid()) return false;
  // Where a dangling link led, now that the file exists.
  std::string created_path = plan.creating ? path : std::string();
  if (plan.through_link && !resolve_links(path, &created_path, nullptr)) created_path.clear();

  const off_t old_size = st.st_size;
  const auto undo = [&](int code) {
    (void)::ftruncate(fd.get(), old_size);
    if (plan.creating) remove_created(created_path, st);
    return fail_with(error, code);
  };
  if (options.owner_only && ::fchmod(fd.get(), kOwnerOnly) != 0) return undo(errno);
  if (plan.creating && !write_all(fd.get(), options.lead_if_created)) return undo(errno);
  if (!write_all(fd.get(), text)) return undo(errno);
  // Errors that a later flush would report (a full disk over the network)
  // come here, while the file can still be cut back.
  if (flush_to_disk(fd.get()) != 0) return undo(errno);
  // The flush reached the storage (on a Mac the drive's cache too); a
  // failing close cannot lose it.
  (void)fd.close(nullptr);
  return true;
}

}  // namespace claude_setup
