#include "base/disk_flush.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace claude_setup {
namespace {

// After a real write error a following fsync() may succeed with the data
// lost, so only a file system's refusal of the full flush falls back to it.
TEST(DiskFlush, FallsBackOnlyWhereTheFileSystemRefusesTheFullFlush) {
  struct Case {
    int error;
    bool falls_back;
  };
  const Case cases[] = {
      {ENOTSUP, true}, {EINVAL, true}, {ENOTTY, true},  {EIO, false},
      {ENOSPC, false}, {EDQUOT, false}, {EBADF, false}, {EINTR, false},
  };
  for (const Case& c : cases) EXPECT_EQ(full_flush_unsupported(c.error), c.falls_back) << c.error;
}

}  // namespace
}  // namespace claude_setup
