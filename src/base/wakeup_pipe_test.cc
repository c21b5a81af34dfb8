#include "base/wakeup_pipe.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "test_support/fd_readable.h"

namespace claude_setup {
namespace {

using test_support::readable;

TEST(WakeupPipe, PostWakesPollUntilDrained) {
  WakeupPipe pipe;
  EXPECT_EQ(pipe.fd(), -1);
  pipe.post();  // not open yet: nothing happens
  ASSERT_TRUE(pipe.open());
  const int fd = pipe.fd();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(pipe.open());  // a second open keeps the same pipe
  EXPECT_EQ(pipe.fd(), fd);

  EXPECT_FALSE(readable(fd));
  pipe.post();
  pipe.post();
  EXPECT_TRUE(readable(fd));
  pipe.drain();
  EXPECT_FALSE(readable(fd));
  pipe.drain();  // an empty pipe never blocks the drain
}

TEST(WakeupPipe, FullPipeNeitherBlocksNorLosesTheWakeUp) {
  WakeupPipe pipe;
  ASSERT_TRUE(pipe.open());
  // More than a pipe holds (64 KiB at most): a post to a full pipe must return at once.
  for (int i = 0; i < 1 << 17; ++i) pipe.post();
  EXPECT_TRUE(readable(pipe.fd()));
  pipe.drain();
  EXPECT_FALSE(readable(pipe.fd()));
}

TEST(WakeupPipe, PostKeepsErrno) {
  WakeupPipe pipe;
  ASSERT_TRUE(pipe.open());
  for (int i = 0; i < 1 << 17; ++i) pipe.post();  // full: the write fails with EAGAIN
  errno = EINTR;
  pipe.post();
  EXPECT_EQ(errno, EINTR);
}

}  // namespace
}  // namespace claude_setup
