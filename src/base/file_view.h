// A regular file's whole content, for reading through once: mapped into
// memory where the system allows, so that its bytes are neither copied nor
// put into fresh pages that each cost a fault; read into a buffer of its own
// where not.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace claude_setup {

class FileView {
 public:
  FileView() = default;
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Opens the regular file `path` as open_regular_file() does; `st` gets
  // its status. The view holds the bytes up to the size in that status.
  bool open(const std::string& path, struct stat* st, std::string* error);
  std::string_view bytes() const;
  // The bytes as a string of their own; the view is empty afterwards.
  std::string take();

 private:
  void unmap();

  void* map_ = nullptr;
  size_t map_size_ = 0;
  std::string read_;  // the bytes where nothing was mapped
};

}  // namespace claude_setup
