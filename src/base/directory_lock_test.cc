#include "base/directory_lock.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using Outcome = DirectoryLock::Outcome;
using test_support::TempDir;
using test_support::write_file;

constexpr uid_t kNobody = 65534;
// A user that no one else's test runs as, for what the tests plant in /tmp.
constexpr uid_t kLoneUser = 65532;
constexpr const char* kLockFilePrefix = "claude-setup-home-";

TEST(DirectoryLock, OneHolderAtATimeAndNoFileMade) {
  TempDir dir;
  std::optional<DirectoryLock> first;
  first.emplace();
  ASSERT_EQ(first->take(dir.path()), Outcome::kTaken);
  // Another open of the same directory, as another run would make, also
  // through a link to it.
  const std::string link = dir.path() + "-link";
  ASSERT_EQ(symlink(dir.path().c_str(), link.c_str()), 0);
  for (const std::string& path : {dir.path(), link}) {
    DirectoryLock second;
    EXPECT_EQ(second.take(path), Outcome::kHeldElsewhere) << path;
  }
  first.reset();
  DirectoryLock after;
  EXPECT_EQ(after.take(link), Outcome::kTaken);
  (void)unlink(link.c_str());

  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the lock made an entry in the directory";
}

TEST(DirectoryLock, WhatIsNoDirectoryIsNotGuarded) {
  TempDir dir;
  write_file(dir / "file", "");
  for (const std::string& path : {dir / "missing", dir / "file"}) {
    DirectoryLock lock;
    EXPECT_EQ(lock.take(path), Outcome::kNoDirectory) << path;
  }
}

// Runs `body` as `user` in a folder of the user's own (its path the
// argument): as root in a child that becomes the user, whose failed checks
// show in its output and end it with a failure. Ordinary users run it
// themselves, when they are that user.
void as_user(uid_t user, const std::function<void(const std::string&)>& body) {
  TempDir t;
  const std::string own = t / "own";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  if (geteuid() != 0) {
    if (user != geteuid()) GTEST_SKIP() << "needs root";
    body(own);
    return;
  }
  ASSERT_EQ(chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(own.c_str(), user, user), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
    body(own);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "as user " << user << ": see the lines above";
}

uid_t ordinary_user() { return geteuid() == 0 ? kNobody : geteuid(); }

void expect_one_holder(const std::string& home) {
  std::optional<DirectoryLock> first;
  first.emplace();
  ASSERT_EQ(first->take(home), Outcome::kTaken);
  DirectoryLock second;
  EXPECT_EQ(second.take(home), Outcome::kHeldElsewhere);
  first.reset();
  DirectoryLock after;
  EXPECT_EQ(after.take(home), Outcome::kTaken);
}

// A home of mode 0311 cannot be opened for reading by its owner: the lock
// goes to a file in the user's own temporary folder.
TEST(DirectoryLock, HomeThatCannotBeReadIsLockedThroughTheTemporaryFolder) {
  as_user(ordinary_user(), [](const std::string& own) {
    const std::string home = own + "/home";
    const std::string tmp = own + "/tmp";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(chmod(home.c_str(), 0311), 0);
    const test_support::ScopedEnv keep("TMPDIR");
    ASSERT_EQ(setenv("TMPDIR", (tmp + "/").c_str(), 1), 0);

    expect_one_holder(home);

    const auto names = test_support::names_in(tmp);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->rfind(kLockFilePrefix, 0), 0u) << *names.begin();
    ASSERT_EQ(chmod(home.c_str(), 0700), 0);
    EXPECT_TRUE(std::filesystem::is_empty(home));
  });
}

// $TMPDIR that others may write in is passed over for a folder of the
// user's own in /tmp; a link planted there in its place makes the lock
// unavailable rather than followed.
TEST(DirectoryLock, LockFileNeverInAFolderThatOthersMayWriteIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user of its own";
  as_user(kLoneUser, [](const std::string& own) {
    const std::string home = own + "/home";
    const std::string shared = own + "/shared";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chmod(home.c_str(), 0311), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const test_support::ScopedEnv keep("TMPDIR");
    ASSERT_EQ(setenv("TMPDIR", shared.c_str(), 1), 0);
    const std::string private_folder = "/tmp/claude-setup-" + std::to_string(kLoneUser);
    std::filesystem::remove_all(private_folder);

    expect_one_holder(home);
    EXPECT_TRUE(std::filesystem::is_empty(shared));
    struct stat st{};
    ASSERT_EQ(lstat(private_folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kLoneUser);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove_all(private_folder);

    // A folder of the user's own behind the link, which would pass if followed.
    const std::string decoy = own + "/decoy";
    ASSERT_EQ(mkdir(decoy.c_str(), 0700), 0);
    ASSERT_EQ(symlink(decoy.c_str(), private_folder.c_str()), 0);
    DirectoryLock lock;
    EXPECT_EQ(lock.take(home), Outcome::kUnavailable);
    EXPECT_TRUE(std::filesystem::is_empty(decoy));
    (void)unlink(private_folder.c_str());
  });
}

}  // namespace
}  // namespace claude_setup
