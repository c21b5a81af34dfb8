#include "base/signal_wakeup.h"

#include <gtest/gtest.h>

#include <csignal>

#include "base/wakeup_pipe.h"
#include "test_support/fd_readable.h"

namespace claude_setup {
namespace {

using test_support::readable;

TEST(SignalWakeup, TheSignalWakesPollThroughThePipeOfItsOwn) {
  const int usr1 = signal_wakeup_fd(SIGUSR1);
  const int usr2 = signal_wakeup_fd(SIGUSR2);
  ASSERT_GE(usr1, 0);
  ASSERT_GE(usr2, 0);
  EXPECT_NE(usr1, usr2);
  EXPECT_EQ(signal_wakeup_fd(SIGUSR1), usr1);  // set up once

  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_TRUE(readable(usr1));
  EXPECT_FALSE(readable(usr2));
  drain_wakeups(usr1);
  EXPECT_FALSE(readable(usr1));
}

TEST(SignalWakeup, NoPipeForWhatIsNoSignal) {
  for (const int sig : {0, -1, NSIG}) EXPECT_EQ(signal_wakeup_fd(sig), -1) << sig;
}

}  // namespace
}  // namespace claude_setup
