#include "base/file_replacement.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "base/descriptor_io.h"
#include "base/disk_flush.h"
#include "base/errno_text.h"
#include "base/path_text.h"
#include "base/temp_file_registry.h"

namespace claude_setup {

namespace {

constexpr const char* kTempSuffix = ".XXXXXX";

// A hidden name beside `path` for mkstemp: "dir/.name.XXXXXX".
std::string temp_template(const std::string& path) {
  const std::string_view name = last_part(path);
  const std::string dir = path.substr(0, path.size() - name.size());
  return dir + (name.empty() || name[0] != '.' ? "." : "") + std::string(name) + kTempSuffix;
}

// Makes the rename itself last; a failure here loses nothing.
void sync_directory(std::string_view dir) {
  const Fd fd = open_fd(std::string(dir), O_RDONLY, 0, nullptr);
  if (fd.valid()) (void)flush_to_disk(fd.get());
}


// Whether a file of `size` bytes lies past the file-size limit (`ulimit -f`).
bool past_file_size_limit(size_t size) {
  rlimit limit{};
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

}  // namespace

std::array<timespec, 2> file_times(const struct stat& st) {
#ifdef __APPLE__
  return {st.st_atimespec, st.st_mtimespec};
#else
  return {st.st_atim, st.st_mtim};
#endif
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  fd_.reset();
  if (temp_.empty()) return;
  (void)::unlink(temp_.c_str());
  forget_temp_file(temp_);
  temp_.clear();
}

bool AtomicFile::fail_and_discard(int code, std::string* error) {
  discard();
  return fail_with(error, code);
}

bool AtomicFile::create(const std::string& path, std::string* error) {
  // Made again by restart(): the signals held since the first stay held.
  if (!hold_) hold_.emplace();
  path_ = path;
  std::string temp = temp_template(path);
  // mkstemp creates with O_EXCL and at most 0600.
  fd_.reset(::mkstemp(temp.data()));
  if (!fd_.valid()) return fail_with(error, errno);
  temp_ = std::move(temp);
  note_temp_file(temp_);
  if (::fcntl(fd_.get(), F_SETFD, FD_CLOEXEC) != 0) return fail_and_discard(errno, error);
  return true;
}

bool AtomicFile::write(std::string_view content, std::string* error) {
  if (!fd_.valid()) return fail_with(error, EBADF);
  if (!write_all(fd_.get(), content)) return fail_and_discard(errno, error);
  return true;
}

bool AtomicFile::finish(const FileAttributes& attributes, std::string* error) {
  if (!fd_.valid()) return fail_with(error, EBADF);
  // The owner first: a change of owner may clear set-id bits.
  if (attributes.owner && ::fchown(fd_.get(), attributes.owner->uid, attributes.owner->gid) != 0) {
    return fail_and_discard(errno, error);
  }
  if (::fchmod(fd_.get(), attributes.mode) != 0) return fail_and_discard(errno, error);
  if (attributes.times && ::futimens(fd_.get(), attributes.times->data()) != 0) {
    return fail_and_discard(errno, error);
  }
  if (flush_to_disk(fd_.get()) != 0) return fail_and_discard(errno, error);
  std::string close_error;
  if (!fd_.close(&close_error)) {
    discard();
    if (error != nullptr) *error = close_error;
    return false;
  }
  return true;
}

bool AtomicFile::put_in_place(std::string* error) {
  if (temp_.empty() || fd_.valid()) return fail_with(error, EBADF);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return fail_with(error, errno);
  forget_temp_file(temp_);
  temp_.clear();
  sync_directory(folder_of(path_));
  return true;
}

bool AtomicFile::restart(std::string* error) {
  if (fd_.valid()) {
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) return fail_and_discard(errno, error);
    return true;
  }
  if (path_.empty()) return fail_with(error, EBADF);
  discard();
  const std::string path = path_;
  return create(path, error);
}

bool AtomicFile::commit(std::string_view content, const FileAttributes& attributes, std::string* error) {
  return write(content, error) && finish(attributes, error) && put_in_place(error);
}

bool replace_file_atomically(const std::string& path, std::string_view content, const FileAttributes& attributes,
                             std::string* error) {
  AtomicFile file;
  return file.create(path, error) && file.commit(content, attributes, error);
}

bool rewrite_in_place(int fd, std::string_view content, std::string_view original, std::string* error) {
  // Neither the new content nor, after it failed, the old could be written
  // whole: the file is left as it is.
  if (past_file_size_limit(content.size()) && past_file_size_limit(original.size())) return fail_with(error, EFBIG);
  const SignalBlocker hold;
  if (::ftruncate(fd, 0) != 0) return fail_with(error, errno);
  const auto write_from_start = [fd](std::string_view data) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, data) && flush_to_disk(fd) == 0;
  };
  if (write_from_start(content)) return true;
  const int code = errno;
  // A full disk has room again once the file is cut to nothing.
  if (::ftruncate(fd, 0) == 0) (void)write_from_start(original);
  return fail_with(error, code);
}

bool link_in_place_of(const std::string& existing, const std::string& path, std::string* error) {
  // link() will not replace a name: the link gets a fresh hidden name
  // first, then takes the place of `path` in one rename.
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temp = temp_template(path);
    Fd placeholder(::mkstemp(temp.data()));
    if (!placeholder.valid()) return fail_with(error, errno);
    placeholder.reset();
    (void)::unlink(temp.c_str());
    if (::link(existing.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;  // taken in between
      return fail_with(error, errno);
    }
    note_temp_file(temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const int code = errno;
      (void)::unlink(temp.c_str());
      forget_temp_file(temp);
      return fail_with(error, code);
    }
    forget_temp_file(temp);
    sync_directory(folder_of(path));
    return true;
  }
  return fail_with(error, EEXIST);
}

bool resolve_links(const std::string& path, std::string* resolved, std::string* error) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return fail_with(error, errno);
  *resolved = buf;
  return true;
}

}  // namespace claude_setup
