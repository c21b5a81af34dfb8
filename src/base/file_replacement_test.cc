// Atomic replacement of a file, and a second name put in place of another.
#include "base/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/errno_text.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::names_in;
using test_support::other_file_system;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

TEST(ReplaceFileAtomically, ReplacesWholeOrLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& dir);
    bool done;
    bool no_temp_file;
    int error;
  };
  const Case cases[] = {
      {"missing file", [](const std::string&) {}, true, false, 0},
      {"old file", [](const std::string& dir) { write_file(dir + "/f", "old"); }, true, false, 0},
      {"link at the path is replaced, its target kept",
       [](const std::string& dir) {
         write_file(dir + "/target", "old");
         ASSERT_EQ(symlink("target", (dir + "/f").c_str()), 0);
       },
       true, false, 0},
      {"directory at the path", [](const std::string& dir) { ASSERT_EQ(mkdir((dir + "/f").c_str(), 0755), 0); },
       false, false, EISDIR},
      {"no such directory", [](const std::string&) {}, false, true, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir.path());
    const std::set<std::string> before = names_in(dir.path());
    const std::string path = std::string(c.name) == "no such directory" ? dir / "none/f" : dir / "f";
    FileAttributes attributes;
    attributes.mode = 0640;
    std::string error;
    {
      // Where the failure lies: in making the temporary file, or after.
      AtomicFile probe;
      std::string ignored;
      EXPECT_EQ(probe.create(path, &ignored), !c.no_temp_file);
    }
    EXPECT_EQ(replace_file_atomically(path, "new", attributes, &error), c.done);
    std::set<std::string> after = before;
    if (c.done) after.insert("f");
    EXPECT_EQ(names_in(dir.path()), after) << "nothing is left beside the file";
    if (c.done) {
      struct stat st{};
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_EQ(read_file(path), "new");
      if (before.count("target") != 0) {
        EXPECT_EQ(read_file(dir / "target"), "old");
      }
    } else {
      EXPECT_EQ(error, describe_errno(c.error));
    }
  }
}

TEST(ReplaceFileAtomically, TimesAndHiddenTemporaryName) {
  TempDir dir;
  FileAttributes attributes;
  attributes.times = {timespec{1000000000, 5}, timespec{1100000000, 7}};
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(file.create(dir / "zshrc", &error)) << error;
  const std::set<std::string> during = names_in(dir.path());
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during.begin()->rfind(".zshrc.", 0), 0u) << *during.begin();
  ASSERT_TRUE(file.commit("x", attributes, &error)) << error;
  struct stat st{};
  ASSERT_EQ(stat((dir / "zshrc").c_str(), &st), 0);
  EXPECT_EQ(file_times(st)[1].tv_sec, 1100000000);
  EXPECT_EQ(file_times(st)[1].tv_nsec, 7);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"zshrc"}));
}

TEST(ReplaceFileAtomically, AnUncommittedFileLeavesNothing) {
  TempDir dir;
  write_file(dir / "f", "old");
  {
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.create(dir / "f", &error));
  }
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"f"}));
  EXPECT_EQ(read_file(dir / "f"), "old");
}

// What was written before a restart is gone, whether the temporary file
// was still open or already finished and closed.
TEST(ReplaceFileAtomically, ARestartedFileHoldsOnlyWhatCameAfter) {
  for (const bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "finished first" : "open");
    TempDir dir;
    write_file(dir / "f", "old");
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.create(dir / "f", &error)) << error;
    ASSERT_TRUE(file.write(std::string(100000, 'x'), &error)) << error;
    if (finished) {
      ASSERT_TRUE(file.finish(FileAttributes{}, &error)) << error;
    }
    ASSERT_TRUE(file.restart(&error)) << error;
    EXPECT_EQ(names_in(dir.path()).size(), 2u) << "one temporary file beside the file";
    ASSERT_TRUE(file.commit("new", FileAttributes{}, &error)) << error;
    EXPECT_EQ(read_file(dir / "f"), "new");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"f"}));
  }
}

ino_t inode_of(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(LinkInPlaceOf, TheFileGetsASecondNameOrNothingChanges) {
  TempDir dir;
  write_file(dir / "f", "old");
  const ino_t file = inode_of(dir / "f");
  std::string error;
  // In place of an older name, a link to a file elsewhere included.
  write_file(dir / "f.bak", "the previous backup");
  EXPECT_TRUE(link_in_place_of(dir / "f", dir / "f.bak", &error)) << error;
  EXPECT_EQ(inode_of(dir / "f.bak"), file);
  ASSERT_EQ(symlink("f", (dir / "link").c_str()), 0);
  EXPECT_TRUE(link_in_place_of(dir / "f", dir / "link", &error)) << error;
  EXPECT_EQ(inode_of(dir / "link"), file) << "the symbolic link itself is replaced";
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"f", "f.bak", "link"}));

  // A directory in the way, and a file on another file system.
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  EXPECT_FALSE(link_in_place_of(dir / "f", dir / "d", &error));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"d", "f", "f.bak", "link"}));
  const std::string elsewhere = other_file_system(dir.path());
  if (elsewhere.empty()) GTEST_SKIP() << "no second file system to link across";
  TempDir far(elsewhere);
  write_file(far / "g", "far");
  EXPECT_FALSE(link_in_place_of(far / "g", dir / "f.bak", &error));
  EXPECT_EQ(error, describe_errno(EXDEV));
  EXPECT_EQ(inode_of(dir / "f.bak"), file);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"d", "f", "f.bak", "link"}));
}

}  // namespace
}  // namespace claude_setup
