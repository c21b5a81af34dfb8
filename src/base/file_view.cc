#include "base/file_view.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <utility>

#include "base/descriptor_io.h"
#include "base/fd.h"
#include "base/regular_file.h"

namespace claude_setup {

namespace {
// A whole number of pages of any size the systems use.
constexpr size_t kTakePiece = size_t{1} << 20;
}  // namespace

FileView::~FileView() { unmap(); }

void FileView::unmap() {
  if (map_ != nullptr) (void)::munmap(map_, map_size_);
  map_ = nullptr;
  map_size_ = 0;
}

bool FileView::open(const std::string& path, struct stat* st, std::string* error) {
  unmap();
  read_.clear();
  const Fd fd = open_regular_file(path, O_RDONLY, 0, st, error);
  if (!fd.valid()) return false;
  const auto size = static_cast<size_t>(st->st_size);
  if (size > 0) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // All page-table entries in one call instead of a fault every few pages.
    flags |= MAP_POPULATE;
#endif
    void* map = ::mmap(nullptr, size, PROT_READ, flags, fd.get(), 0);
    if (map != MAP_FAILED) {
      map_ = map;
      map_size_ = size;
      (void)::posix_madvise(map_, map_size_, POSIX_MADV_SEQUENTIAL);
      return true;
    }
  }
  return read_all(fd.get(), &read_, error);
}

std::string_view FileView::bytes() const {
  if (map_ != nullptr) return {static_cast<const char*>(map_), map_size_};
  return read_;
}

std::string FileView::take() {
  std::string out;
  if (map_ == nullptr) {
    out.swap(read_);
    return out;
  }
  // Each piece of the mapping goes once it is copied: the file's pages and
  // the copy are never both held whole.
  out.reserve(map_size_);
  char* const start = static_cast<char*>(map_);
  size_t done = 0;
  while (map_size_ - done > kTakePiece) {
    out.append(start + done, kTakePiece);
    (void)::munmap(start + done, kTakePiece);
    done += kTakePiece;
  }
  out.append(start + done, map_size_ - done);
  (void)::munmap(start + done, map_size_ - done);
  map_ = nullptr;
  map_size_ = 0;
  return out;
}

}  // namespace claude_setup
