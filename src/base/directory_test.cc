/*
 * Tests make_directories, make_temp_directory and remove_tree inside private temporary folders.
 * Each test compares the file system afterwards with what the call reported. TMPDIR is restored by
 * ScopedEnv when a test ends.
 */
#include "base/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/errno_text.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::exists;
using test_support::ScopedEnv;
using test_support::TempDir;

TEST(MakeDirectories, MakesWhatIsMissingAndTakesWhatIsThere) {
  TempDir tmp;
  const std::string base = tmp.path();
  ASSERT_EQ(mkdir((base + "/there").c_str(), 0755), 0);
  // The odd mode 0751 shows whether make_directories leaves a folder that is already there as it
  // was, rather than forcing 0700 on it.
  ASSERT_EQ(chmod((base + "/there").c_str(), 0751), 0);
  ASSERT_EQ(symlink("there", (base + "/link").c_str()), 0);
  test_support::write_file(base + "/file", "");
  struct Case {
    std::string path;
    bool made;
  };
  // The paths cover a trailing slash, doubled slashes and a link that is followed. A path on or
  // below a plain file must fail with ENOTDIR.
  const Case cases[] = {
      {base + "/new/deeper/deepest", true},
      {base + "/there", true},
      {base + "/there/", true},
      {base + "//there//inner", true},
      {base + "/link/through", true},
      {base + "/file", false},
      {base + "/file/below", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(make_directories(c.path, 0700, &error), c.made) << c.path;
    struct stat st{};
    // After each call the path is a directory exactly when the call reported success.
    EXPECT_EQ(stat(c.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode), c.made) << c.path;
    if (!c.made) {
      EXPECT_EQ(error, describe_errno(ENOTDIR)) << c.path;
    }
  }
  struct stat st{};
  ASSERT_EQ(stat((base + "/new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // What was there keeps its mode.
  ASSERT_EQ(stat((base + "/there").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751u);
}

TEST(MakeTempDirectory, PrivateNewDirectoryInTheTemporaryFolder) {
  TempDir tmp;
  const ScopedEnv keep("TMPDIR");
  // A Mac's $TMPDIR ends in a slash; the path gets no second one.
  for (const std::string& tmpdir : {tmp.path(), tmp.path() + "/"}) {
    ASSERT_EQ(setenv("TMPDIR", tmpdir.c_str(), 1), 0);
    std::string first;
    std::string second;
    std::string error;
    ASSERT_TRUE(make_temp_directory("npm-cache.", &first, &error)) << error;
    ASSERT_TRUE(make_temp_directory("npm-cache.", &second, &error)) << error;
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(tmp.path() + "/npm-cache.", 0), 0u) << first;
    // The name is the folder, the prefix, and six characters filled in by the template. For
    // example, a folder path of 20 characters gives 20 + 11 + 6 = 37.
    EXPECT_EQ(first.size(), tmp.path().size() + std::string("/npm-cache.").size() + 6) << first;
    EXPECT_EQ(test_support::file_mode(first), 0700);
    remove_tree(first);
    remove_tree(second);
  }
}

TEST(MakeTempDirectory, ReportsAFolderThatIsNotThere) {
  TempDir tmp;
  const ScopedEnv keep("TMPDIR");
  ASSERT_EQ(setenv("TMPDIR", (tmp / "missing").c_str(), 1), 0);
  std::string path;
  std::string error;
  // A TMPDIR that is not there makes the call fail, with the path left empty and the error text
  // filled.
  EXPECT_FALSE(make_temp_directory("x.", &path, &error));
  EXPECT_EQ(path, "");
  EXPECT_FALSE(error.empty());
}

TEST(RemoveTree, RemovesEverythingButFollowsNoLink) {
  TempDir tmp;
  TempDir outside;
  test_support::write_file(outside / "keep", "kept\n");
  const std::string root = tmp / "cache";
  ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/_cacache").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/_cacache/index").c_str(), 0755), 0);
  test_support::write_file(root + "/_cacache/index/entry", "x");
  test_support::write_file(root + "/_logs", "y");
  // The link leads outside the tree. remove_tree must remove only the link, so outside/keep stays.
  ASSERT_EQ(symlink(outside.path().c_str(), (root + "/link").c_str()), 0);

  remove_tree(root);
  EXPECT_FALSE(exists(root));
  EXPECT_TRUE(exists(outside / "keep"));
}

}  // namespace
}  // namespace claude_setup
