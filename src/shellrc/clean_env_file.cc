#include "shellrc/clean_env_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "base/file_replacement.h"
#include "base/regular_file.h"
#include "base/utf8_text.h"
#include "console/messages.h"
#include "console/output.h"
#include "shellrc/env_block_removal.h"
#include "shellrc/shell_file.h"

namespace claude_setup {

namespace {

constexpr const char* kBackupSuffix = ".bak";
// How much of a shell file is read at a time: well inside the cache, so
// that the check, the marker search and the write take it from there.
constexpr size_t kReadPiece = size_t{128} * 1024;
constexpr mode_t kPermissionBits = 07777;

// Missing as a path lookup sees it: a dangling link counts as missing.
bool is_missing(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::string backed_up_line(const std::string& path) {
  return cinfo("已备份 " + path + " -> " + backup_path(path));
}

std::string backup_failed_line(const std::string& path, const std::string& reason) {
  return cwarn("备份 " + path + " 失败：" + reason);
}

std::string rewrite_failed_line(const std::string& path, const std::string& reason) {
  return cwarn("无法改写 " + path + "：" + reason);
}

// Writes `content`, the file's bytes as read, to `path`.bak with the file's
// permission bits and times. A new backup takes the old one's place in one
// step, so a failure leaves the old backup whole. `*backed_up` is set when
// it was written.
void _backup_file(const std::string& path, std::string_view content, const struct stat& st, bool* backed_up) {
  FileAttributes attributes;
  attributes.mode = st.st_mode & kPermissionBits;
  attributes.times = file_times(st);
  std::string error;
  if (replace_file_atomically(backup_path(path), content, attributes, &error)) {
    *backed_up = true;
    say(backed_up_line(path));
  } else {
    say(backup_failed_line(path, error));
  }
}

// The backup as the old file itself: once the new text has taken the
// file's place, the old file lives on under the backup's name only. No
// copy is written or flushed, and it needs no room on the disk. Only for a
// file that already has the owner a copy would get. Prints nothing.
bool backup_by_link(const std::string& path, const std::string& target, const struct stat& st) {
  if (st.st_uid != geteuid()) return false;
  const std::string backup = backup_path(path);
  if (!link_in_place_of(target, backup, nullptr)) return false;
  // Reading the file may have moved its access time.
  const std::array<timespec, 2> times = file_times(st);
  (void)::utimensat(AT_FDCWD, backup.c_str(), times.data(), AT_SYMLINK_NOFOLLOW);
  return true;
}

// Where the cleaned text goes: the file that `path` leads to, so that a
// link stays a link. Made ready before the cleaning, so that the bytes as
// read need to be kept only for the in-place fallback. Only a file that may
// be written is rewritten; a failure here is reported only once there is
// something to write.
class Rewrite {
 public:
  explicit Rewrite(const std::string& path) {
    if (!resolve_links(path, &target_, &error_)) return;
    fd_ = open_regular_file(target_, O_WRONLY, 0, &st_, &error_);
    if (!fd_.valid()) return;
    // A file with a second name would keep the old text, key and all, under
    // that name after a rename: it is rewritten in place instead.
    atomic_ = st_.st_nlink <= 1 && file_.create(target_, &error_);
    ready_ = true;
  }

  // The new text goes to a new file that is renamed over the old one.
  bool atomic() const { return ready_ && atomic_; }
  // True when the text is to be rewritten in place and the bytes as read
  // must stay to be put back should that fail.
  bool in_place() const { return ready_ && !atomic_; }
  const std::string& target() const { return target_; }

  bool finish(std::string_view text, std::string_view original, std::string* error) {
    if (!ready_) {
      *error = error_;
      return false;
    }
    if (!atomic_) return rewrite_in_place(fd_.get(), text, original, error);
    return write_new({text}, error) && put_in_place(error);
  }

  // For atomic(): the new file, whole and on disk, not yet in place.
  bool write_new(const std::vector<std::string_view>& pieces, std::string* error) {
    for (const std::string_view piece : pieces) {
      if (!write(piece, error)) return false;
    }
    return finish_new(error);
  }
  // write_new() in steps: the new file's text piece by piece, then the rest.
  bool write(std::string_view piece, std::string* error) { return file_.write(piece, error); }
  bool finish_new(std::string* error) {
    FileAttributes attributes;
    attributes.mode = st_.st_mode & kPermissionBits;
    if (geteuid() == 0) attributes.owner = FileOwner{st_.st_uid, st_.st_gid};
    return file_.finish(attributes, error);
  }
  bool put_in_place(std::string* error) { return file_.put_in_place(error); }

 private:
  std::string target_;
  std::string error_;
  struct stat st_{};
  Fd fd_;
  AtomicFile file_;
  bool ready_ = false;
  bool atomic_ = false;
};

// Puts the new file, whole and on disk, in the old one's place; the old
// file becomes the backup where it can, else `copy` writes a backup copy.
// False, said in a line, when the new file could not take that place.
template <typename Copy>
bool put_in_place_with_backup(const std::string& path, const struct stat& st, Rewrite& rewrite, bool* backed_up,
                              Copy&& copy) {
  const bool linked = backup_by_link(path, rewrite.target(), st);
  if (!linked) copy();
  std::string error;
  if (!rewrite.put_in_place(&error)) {
    // The backup would name the file still in use: a copy of its own.
    if (linked) copy();
    say(rewrite_failed_line(path, error));
    return false;
  }
  if (linked) {
    *backed_up = true;
    say(backed_up_line(path));
  }
  return true;
}

// The bytes as read are decoded into a text of their own: the backup is
// written from them first.
std::optional<int> clean_decoded(const std::string& path, std::string bytes, const struct stat& st,
                                 Rewrite& rewrite, bool* backed_up) {
  _backup_file(path, bytes, st, backed_up);
  const std::string original = rewrite.in_place() ? bytes : std::string();
  ShellText shell = decode_shell_bytes(std::move(bytes));
  const auto [new_text, count] = _remove_env_block_from_text(std::move(shell.text), shell.exact_bytes);
  if (count == 0) return 0;
  std::string error;
  if (!rewrite.finish(new_text, original, &error)) {
    say(rewrite_failed_line(path, error));
    return std::nullopt;
  }
  return count;
}

// The text is the bytes as read: what stays is written straight from them
// into the new file, and they stay whole for a backup copy wherever the
// old file cannot become the backup itself.
std::optional<int> clean_as_read(const std::string& path, std::string_view bytes, const struct stat& st,
                                 Rewrite& rewrite, bool* backed_up) {
  const EnvBlockRemoval removal = plan_env_block_removal(bytes);
  if (removal.count == 0) {
    _backup_file(path, bytes, st, backed_up);
    return 0;
  }
  std::string error;
  if (!rewrite.write_new(removal.pieces, &error)) {
    _backup_file(path, bytes, st, backed_up);
    say(rewrite_failed_line(path, error));
    return std::nullopt;
  }
  if (!put_in_place_with_backup(path, st, rewrite, backed_up, [&] { _backup_file(path, bytes, st, backed_up); })) {
    return std::nullopt;
  }
  return removal.count;
}

// A backup copy of the file as it is now, read whole for it.
void backup_copy(const std::string& path, bool* backed_up) {
  std::string bytes;
  struct stat st{};
  std::string error;
  if (read_regular_file(path, &bytes, &st, &error)) {
    _backup_file(path, bytes, st, backed_up);
  } else {
    say(backup_failed_line(path, error));
  }
}

// What the streamed cleaning came to: the file settled (a count, or none
// when it could not be rewritten), or left to the whole-text path.
struct Streamed {
  bool settled = false;
  std::optional<int> count;
};

// The common case in one pass through a buffer that stays in the cache:
// the file is read a piece at a time, each piece checked and searched while
// there, and what stays goes at once from that buffer into the new file.
// No copy of the whole file is made, nor fresh memory for it. Left to the
// whole-text path where the whole text is needed after all (bytes that
// decoding would change, no span, a failed read or write): the new file is
// then dropped.

Streamed clean_streamed(const std::string& path, Rewrite& rewrite, bool* backed_up) {
  struct stat st{};
  std::string error;
  const Fd fd = open_regular_file(path, O_RDONLY, 0, &st, &error);
  if (!fd.valid()) return {};
  Utf8Check plain(/*reject_cr=*/true);
  MarkerSpans spans;
  // The bytes not yet decided sit at the buffer's front: a few where a
  // marker may begin, or all from a start marker on while its end is not
  // found.
  size_t capacity = 2 * kReadPiece;
  std::unique_ptr<char[]> buffer(new char[capacity]);  // not zeroed first
  size_t held = 0;
  bool written = true;
  const auto keep = [&](std::string_view kept) {
    if (written && !kept.empty()) written = rewrite.write(kept, &error);
  };
  while (true) {
    if (capacity - held < kReadPiece) {
      capacity *= 2;
      std::unique_ptr<char[]> larger(new char[capacity]);
      std::memcpy(larger.get(), buffer.get(), held);
      buffer = std::move(larger);
    }
    const ssize_t n = ::read(fd.get(), buffer.get() + held, kReadPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    plain.add(std::string_view(buffer.get() + held, static_cast<size_t>(n)));
    if (plain.failed()) return {};
    held += static_cast<size_t>(n);
    const size_t decided = spans.step(std::string_view(buffer.get(), held), n == 0, keep);
    if (!written) break;
    if (decided > 0) std::memmove(buffer.get(), buffer.get() + decided, held - decided);
    held -= decided;
    if (n == 0) break;
  }
  // A failed write may have come before anything to remove was found: the
  // whole text decides what to say.
  if (!written || !plain.passed() || spans.count() == 0) return {};
  if (!rewrite.finish_new(&error)) {
    backup_copy(path, backed_up);
    say(rewrite_failed_line(path, error));
    return {true, std::nullopt};
  }
  if (!put_in_place_with_backup(path, st, rewrite, backed_up, [&] { backup_copy(path, backed_up); })) {
    return {true, std::nullopt};
  }
  return {true, spans.count()};
}

}  // namespace

std::string backup_path(const std::string& path) { return path + kBackupSuffix; }

std::optional<int> _clean_env_file(const std::string& path, bool* backed_up) {
  bool written = false;
  if (backed_up == nullptr) backed_up = &written;
  *backed_up = false;
  if (is_missing(path)) return 0;
  {
    Rewrite rewrite(path);
    if (rewrite.atomic()) {
      const Streamed streamed = clean_streamed(path, rewrite, backed_up);
      if (streamed.settled) return streamed.count;
    }
  }
  // The whole text is needed: read once, so that the backup and the
  // cleaning see the same bytes.
  std::string bytes;
  struct stat st{};
  std::string error;
  if (!read_regular_file(path, &bytes, &st, &error)) {
    say(backup_failed_line(path, error));
    say(cwarn(cannot_read_text(path, error)));
    return std::nullopt;
  }
  // Bytes that decoding would leave as they are.
  Utf8Check plain(/*reject_cr=*/true);
  plain.add(bytes);
  Rewrite rewrite(path);
  if (rewrite.atomic() && plain.passed()) return clean_as_read(path, bytes, st, rewrite, backed_up);
  return clean_decoded(path, std::move(bytes), st, rewrite, backed_up);
}

}  // namespace claude_setup
