// Replacing a file's whole content so that, interrupted or failing at any
// moment, it holds either all of its old content or all of the new.
#pragma once

#include <sys/stat.h>

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "base/fd.h"
#include "base/signal_blocker.h"

namespace claude_setup {

// Owner and group for a new file; only root may give a file away.
struct FileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};

struct FileAttributes {
  mode_t mode = 0600;  // permission bits
  std::optional<FileOwner> owner;
  std::optional<std::array<timespec, 2>> times;  // access, modification
};

// The access and modification times in a file's status.
std::array<timespec, 2> file_times(const struct stat& st);

// A new content for `path`, made in a temporary file beside it and renamed
// over it at the end. From create() on, the signals that end the run are
// held until the object goes, so that an interrupt leaves no temporary file
// behind; a temporary file that was not committed is removed, and one that
// is still there when the run ends all the same is removed by the end.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Makes the temporary file, readable by its owner only from the first
  // byte; false with `error` set when none can be made there.
  bool create(const std::string& path, std::string* error);
  // write(), finish() and put_in_place() in one call.
  bool commit(std::string_view content, const FileAttributes& attributes, std::string* error);

  // The steps of commit(), for a caller with work between them. Each is
  // false with `error` set, the path untouched; after a failed write() or
  // finish() the temporary file is already gone, its room free again.
  // Adds `content` to the new content.
  bool write(std::string_view content, std::string* error);
  // Gives the file `attributes`, flushes it to disk and closes it.
  bool finish(const FileAttributes& attributes, std::string* error);
  // Renames it over the path; a link there is replaced, never followed.
  bool put_in_place(std::string* error);
  // Drops what was written so far, its room free again: the new content
  // begins anew, in a temporary file made again where a failed step or
  // finish() has closed it. The signals stay held throughout.
  bool restart(std::string* error);

 private:
  bool fail_and_discard(int code, std::string* error);
  void discard();

  std::optional<SignalBlocker> hold_;
  std::string path_;
  std::string temp_;
  Fd fd_;
};

// AtomicFile in one call.
bool replace_file_atomically(const std::string& path, std::string_view content, const FileAttributes& attributes,
                             std::string* error);

// For where no temporary file can be made: rewrites the regular file open
// for writing on `fd` in place, with the signals that end the run held.
// When the write fails, `original` is written back; when neither would fit
// under the file-size limit, nothing is written. False with `error` set.
bool rewrite_in_place(int fd, std::string_view content, std::string_view original, std::string* error);

// Gives the regular file `existing` the second name `path`, in place of
// whatever `path` named, in one step: no copy, and the data already on disk
// stays where it is. False with `error` set and `path` untouched, for
// example across file systems or where hard links are not allowed.
bool link_in_place_of(const std::string& existing, const std::string& path, std::string* error);

// The path that `path` leads to once every link on the way is followed.
bool resolve_links(const std::string& path, std::string* resolved, std::string* error);

}  // namespace claude_setup
