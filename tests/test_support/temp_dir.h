// A private temporary directory removed with everything in it, and small file helpers.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace test_support {

class TempDir {
 public:
  TempDir();
  // Under `parent` instead of the usual temporary directory.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// A writable directory on another file system than `dir`, or empty when
// none is at hand.
std::string other_file_system(const std::string& dir);
mode_t file_mode(const std::string& path);  // permission bits only
// The names in `dir`, without "." and "..".
std::set<std::string> names_in(const std::string& dir);

}  // namespace test_support
