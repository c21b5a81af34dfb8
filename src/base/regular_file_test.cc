#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/errno_text.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::TempDir;

TEST(RegularFile, AnythingElseIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "dir").c_str(), 0755), 0);
  for (const int flags : {O_RDONLY, O_WRONLY}) {
    struct stat st{};
    std::string error;
    EXPECT_FALSE(open_regular_file(dir / "fifo", flags, 0, &st, &error).valid());
    EXPECT_EQ(error, kNotRegularFile);
    EXPECT_FALSE(open_regular_file("/dev/null", flags, 0, &st, &error).valid());
    EXPECT_EQ(error, kNotRegularFile);
    EXPECT_FALSE(open_regular_file(dir / "dir", flags, 0, &st, &error).valid());
    EXPECT_EQ(error, describe_errno(EISDIR));
  }
}

}  // namespace
}  // namespace claude_setup
