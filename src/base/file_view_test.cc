// The whole content of a regular file, mapped or read, and the copy taken
// from it piece by piece.
#include "base/file_view.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::TempDir;
using test_support::write_file;

// Sizes around a page and around the pieces that take() copies.
TEST(FileView, BytesAndTakenCopyAreTheFileWhole) {
  TempDir dir;
  const std::string path = dir / "f";
  for (const size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{1} << 20, (size_t{1} << 20) + 1,
                            (size_t{5} << 19) + 7}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    write_file(path, content);
    FileView view;
    struct stat st{};
    std::string error;
    ASSERT_TRUE(view.open(path, &st, &error)) << error;
    EXPECT_EQ(static_cast<size_t>(st.st_size), size);
    EXPECT_EQ(view.bytes(), content);
    EXPECT_EQ(view.take(), content);
    EXPECT_EQ(view.bytes(), "");
  }
}

TEST(FileView, OnlyRegularFiles) {
  TempDir dir;
  FileView view;
  struct stat st{};
  std::string error;
  EXPECT_FALSE(view.open(dir.path(), &st, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(view.open(dir / "missing", &st, &error));
}

}  // namespace
}  // namespace claude_setup
