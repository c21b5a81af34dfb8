#include "shellrc/clean_env_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/descriptor_io.h"
#include "base/errno_text.h"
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

// The shell file as the cleaning takes it: opened once, and every way of
// cleaning it reads it through that one descriptor.
struct TakenFile {
  TakenFile(const std::string& file_path, bool* told) : path(file_path), backed_up(told) {}

  const std::string& path;
  bool* backed_up;
  Fd fd;
  struct stat st{};
  // Why the file may not be written, where it may not.
  std::string write_refused;
  // The whole file as read, once a way has needed it whole.
  std::optional<std::string> bytes;
};

// Opens the file for reading and writing at once; one that may not be
// written is opened for reading only, and the refusal kept for its rewrite.
bool take_file(TakenFile& file, std::string* error) {
  file.fd = open_regular_file(file.path, O_RDWR, 0, &file.st, &file.write_refused);
  if (file.fd.valid()) return true;
  file.fd = open_regular_file(file.path, O_RDONLY, 0, &file.st, error);
  return file.fd.valid();
}

// The whole file, from its first byte, whatever was read of it before.
bool read_whole(TakenFile& file, std::string* error) {
  file.bytes.emplace();
  if (::lseek(file.fd.get(), 0, SEEK_SET) != 0) return fail_with(error, errno);
  return read_all(file.fd.get(), &*file.bytes, error);
}

// A file that cannot be read gets neither a backup nor a count.
std::optional<int> unreadable(const std::string& path, const std::string& error) {
  say(backup_failed_line(path, error));
  say(cwarn(cannot_read_text(path, error)));
  return std::nullopt;
}

// A backup copy of the bytes as read: those held, else the file read whole
// for it.
void backup_copy(TakenFile& file) {
  std::string error;
  if (!file.bytes && !read_whole(file, &error)) {
    say(backup_failed_line(file.path, error));
    return;
  }
  _backup_file(file.path, *file.bytes, file.st, file.backed_up);
}

// Where the cleaned text goes: the file that `path` leads to, so that a
// link stays a link. Made ready before the cleaning, so that the bytes as
// read need to be kept only for the in-place fallback. Only a file that may
// be written is rewritten; a failure here is reported only once there is
// something to write.
class Rewrite {
 public:
  explicit Rewrite(const TakenFile& file) : file_(file) {
    if (!file.write_refused.empty()) {
      error_ = file.write_refused;
      return;
    }
    if (!resolve_links(file.path, &target_, &error_)) return;
    // A file with a second name would keep the old text, key and all, under
    // that name after a rename: it is rewritten in place instead.
    atomic_ = file.st.st_nlink <= 1 && new_file_.create(target_, &error_);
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
    if (!atomic_) return rewrite_in_place(file_.fd.get(), text, original, error);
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
  bool write(std::string_view piece, std::string* error) { return new_file_.write(piece, error); }
  bool finish_new(std::string* error) {
    FileAttributes attributes;
    attributes.mode = file_.st.st_mode & kPermissionBits;
    if (geteuid() == 0) attributes.owner = FileOwner{file_.st.st_uid, file_.st.st_gid};
    return new_file_.finish(attributes, error);
  }
  bool put_in_place(std::string* error) { return new_file_.put_in_place(error); }
  // Drops what the new file holds so far, for the whole text. Where no new
  // file can be had any more, the text is rewritten in place, as where none
  // could be made at first.
  void restart() {
    std::string error;
    if (!new_file_.restart(&error)) atomic_ = false;
  }

 private:
  const TakenFile& file_;
  std::string target_;
  std::string error_;
  AtomicFile new_file_;
  bool ready_ = false;
  bool atomic_ = false;
};

// The end of the streamed and the as-read ways, where the backup is made:
// the old file itself where the new one, `written` whole, is about to take
// its place, else a copy. No count, said in a line, where the new text did
// not take that place; `write_error` tells why it was not written.
std::optional<int> commit(TakenFile& file, Rewrite& rewrite, int count, bool written, std::string write_error) {
  const bool linked = count > 0 && written && backup_by_link(file.path, rewrite.target(), file.st);
  if (!linked) backup_copy(file);
  if (count == 0) return 0;
  if (written && rewrite.put_in_place(&write_error)) {
    if (linked) {
      *file.backed_up = true;
      say(backed_up_line(file.path));
    }
    return count;
  }
  // The backup would name the file still in use: a copy of its own.
  if (linked) backup_copy(file);
  say(rewrite_failed_line(file.path, write_error));
  return std::nullopt;
}

// The bytes as read are decoded into a text of their own: the backup is
// written from them first.
std::optional<int> clean_decoded(TakenFile& file, Rewrite& rewrite) {
  backup_copy(file);
  const std::string original = rewrite.in_place() ? *file.bytes : std::string();
  ShellText shell = decode_shell_bytes(std::move(*file.bytes));
  file.bytes.reset();
  const auto [new_text, count] = _remove_env_block_from_text(std::move(shell.text), shell.exact_bytes);
  if (count == 0) return 0;
  std::string error;
  if (!rewrite.finish(new_text, original, &error)) {
    say(rewrite_failed_line(file.path, error));
    return std::nullopt;
  }
  return count;
}

// The text is the bytes as read: what stays is written straight from them
// into the new file, and they stay whole for a backup copy wherever the
// old file cannot become the backup itself.
std::optional<int> clean_as_read(TakenFile& file, Rewrite& rewrite) {
  const EnvBlockRemoval removal = plan_env_block_removal(*file.bytes);
  std::string error;
  const bool written = removal.count > 0 && rewrite.write_new(removal.pieces, &error);
  return commit(file, rewrite, removal.count, written, std::move(error));
}

// The whole text, read through the same descriptor: as read where decoding
// would leave the bytes as they are and a new file takes the old one's
// place, else decoded.
std::optional<int> clean_whole(TakenFile& file, Rewrite& rewrite) {
  std::string error;
  if (!read_whole(file, &error)) return unreadable(file.path, error);
  Utf8Check plain(/*reject_cr=*/true);
  plain.add(*file.bytes);
  if (rewrite.atomic() && plain.passed()) return clean_as_read(file, rewrite);
  return clean_decoded(file, rewrite);
}

// The common case in one pass through a buffer that stays in the cache:
// the file is read a piece at a time, each piece checked and searched while
// there, and what stays goes at once from that buffer into the new file.
// No copy of the whole file is made, nor fresh memory for it. False where
// the whole text is needed after all: bytes that decoding would change, no
// span (the line filter decides), a failed read or write.
bool stream_into_new_file(TakenFile& file, Rewrite& rewrite, int* count, std::string* error) {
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
    if (written && !kept.empty()) written = rewrite.write(kept, error);
  };
  while (true) {
    if (capacity - held < kReadPiece) {
      capacity *= 2;
      std::unique_ptr<char[]> larger(new char[capacity]);
      std::memcpy(larger.get(), buffer.get(), held);
      buffer = std::move(larger);
    }
    const ssize_t n = ::read(file.fd.get(), buffer.get() + held, kReadPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    plain.add(std::string_view(buffer.get() + held, static_cast<size_t>(n)));
    if (plain.failed()) return false;
    held += static_cast<size_t>(n);
    const size_t decided = spans.step(std::string_view(buffer.get(), held), n == 0, keep);
    if (!written) break;
    if (decided > 0) std::memmove(buffer.get(), buffer.get() + decided, held - decided);
    held -= decided;
    if (n == 0) break;
  }
  // A failed write may have come before anything to remove was found: the
  // whole text decides what to say.
  if (!written || !plain.passed() || spans.count() == 0) return false;
  *count = spans.count();
  return true;
}

// Streamed where it can be; the rest of the cases, a file with no block
// among them, are finished here on the same descriptor and the same new
// file, emptied first so that its room is free for a backup copy.
std::optional<int> clean_streamed(TakenFile& file, Rewrite& rewrite) {
  int count = 0;
  std::string error;
  if (!stream_into_new_file(file, rewrite, &count, &error)) {
    rewrite.restart();
    return clean_whole(file, rewrite);
  }
  const bool written = rewrite.finish_new(&error);
  return commit(file, rewrite, count, written, std::move(error));
}

}  // namespace

std::string backup_path(const std::string& path) { return path + kBackupSuffix; }

std::optional<int> _clean_env_file(const std::string& path, bool* backed_up) {
  bool written = false;
  if (backed_up == nullptr) backed_up = &written;
  *backed_up = false;
  if (is_missing(path)) return 0;
  TakenFile file(path, backed_up);
  std::string error;
  if (!take_file(file, &error)) return unreadable(path, error);
  Rewrite rewrite(file);
  // Streamed wherever a new file can take the old one's place; the whole
  // text, decoded, where the file is rewritten in place or not at all.
  if (rewrite.atomic()) return clean_streamed(file, rewrite);
  return clean_whole(file, rewrite);
}

}  // namespace claude_setup
