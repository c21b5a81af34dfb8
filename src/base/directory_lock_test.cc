#include "base/directory_lock.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using Outcome = DirectoryLock::Outcome;
using test_support::TempDir;
using test_support::write_file;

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

TEST(DirectoryLock, WhatCannotBeOpenedIsUnavailable) {
  TempDir dir;
  write_file(dir / "file", "");
  for (const std::string& path : {dir / "missing", dir / "file"}) {
    DirectoryLock lock;
    EXPECT_EQ(lock.take(path), Outcome::kUnavailable) << path;
  }
}

}  // namespace
}  // namespace claude_setup
