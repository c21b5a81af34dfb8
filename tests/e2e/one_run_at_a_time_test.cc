// One run at a time per home: a second run while the first is under way is
// refused before its banner, and the first goes on undisturbed. Where no
// lock can be had, the run says so and goes on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "console/messages.h"
#include "test_support/program_lines.h"
#include "test_support/pty_session.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::PtySession;
using test_support::Sandbox;

const std::string kUninstallAnswers = "2\n\n";

TEST(OneRunAtATime, SecondRunWhileTheFirstWaitsAtItsMenuIsRefused) {
  Sandbox box;
  test_support::add_working_node(box);
  // npm leaves a process of its own behind: it must not keep the home locked.
  box.add_fake("npm", "[ \"$1\" = --version ] && echo 10.2.4\n"
                      "[ -f \"$SANDBOX/left_behind.pid\" ] && exit 0\n"
                      "sleep 60 </dev/null >/dev/null 2>&1 &\n"
                      "echo $! > \"$SANDBOX/left_behind.pid\"\n"
                      "exit 0");
  const std::string home_link = box.root() + "/home-link";
  ASSERT_EQ(symlink(box.home().c_str(), home_link.c_str()), 0);
  const std::string refused = cerr("另一个 claude-setup 正在运行，请等它结束后再试。") + "\n";

  PtySession first(box.environment());
  ASSERT_TRUE(first.wait_for(kMenuPrompt)) << first.screen();
  // The same home under another name counts as the same.
  for (const std::string& home : {box.home(), home_link}) {
    const auto second = box.run_with_env(kUninstallAnswers, {"HOME=" + home});
    EXPECT_EQ(second.status, 1) << home;
    EXPECT_EQ(second.out, refused) << home;
  }
  EXPECT_TRUE(box.commands().empty());

  first.send(kUninstallAnswers.substr(0, 2));
  ASSERT_TRUE(first.wait_for("操作完成。按回车键退出...", 30000)) << first.screen();
  first.send("\n");
  EXPECT_EQ(first.wait_exit(), 0) << first.screen();

  // Once the first has ended, the next run goes through.
  const auto next = box.run(kUninstallAnswers);
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(next.out.find(refused), std::string::npos) << next.out;

  if (test_support::exists(box.root() + "/left_behind.pid")) {
    (void)kill(std::stoi(test_support::read_file(box.root() + "/left_behind.pid")), SIGKILL);
  }
}

TEST(OneRunAtATime, WhereNoLockCanBeHadOneWarnLineAndTheRunGoesOn) {
  Sandbox box;
  test_support::add_working_node(box);
  const auto run = box.run_with_env(
      kUninstallAnswers, {std::string("LD_PRELOAD=") + DARWIN_SHIM + ":" + LOCKLESS_VOLUME_SHIM});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.rfind(cwarn("无法锁定主目录：此时若还有另一个 claude-setup 在运行，将无法察觉。") + "\n" +
                              rule_line() + "\n",
                          0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find("操作完成。按回车键退出..."), std::string::npos) << run.out;
}

}  // namespace
}  // namespace claude_setup
