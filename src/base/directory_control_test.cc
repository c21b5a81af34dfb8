/*
 * Tests is_controlled_only_by against a tree built inside a temporary folder: folders of several
 * modes, links that are relative, absolute, looping or dangling, a plain file and paths that are
 * not absolute. Each case pairs a path with the expected answer for the running user. The cases
 * that need folders owned by another user are built and checked only when the test runs as root,
 * which hands those folders to kNobody.
 */
#include "base/directory_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::TempDir;

constexpr uid_t kNobody = 65534;

void make_folder(const std::string& path, mode_t mode) {
  // The chmod sets the exact mode, since the mode given to mkdir passes through the umask, which
  // could clear the write bits that these cases depend on.
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void make_link(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

TEST(DirectoryControl, OnlyWhereNoOneElseCanChangeOrSwapAnyFolderOnTheWay) {
  const uid_t me = geteuid();
  TempDir t;  // the temporary folder is root's and sticky, t is mine
  make_folder(t / "home", 0755);
  make_folder(t / "group-writable", 0775);
  make_folder(t / "sticky-home", 01777);
  make_folder(t / "open", 0777);
  make_folder(t / "open/home", 0755);
  // The target, t/home, passes the check, but the link itself lies in a folder that anyone may
  // write in, so the link must fail.
  make_link("../home", t / "open/link");
  make_folder(t / "sticky", 01777);
  make_folder(t / "sticky/home", 0755);
  make_link("../home", t / "sticky/my-link");
  make_link("home", t / "link");
  make_link("open/home", t / "link-into-open");
  make_link(t / "sticky/home", t / "absolute-link");
  // These two links point at each other, so resolving them never ends in a directory and both must
  // fail.
  make_link("loop-b", t / "loop-a");
  make_link("loop-a", t / "loop-b");
  make_link("missing", t / "dangling");
  test_support::write_file(t / "home/file", "");
  // Only root may give entries to another user, so this part of the tree exists only for the
  // needs_root cases.
  if (me == 0) {
    make_folder(t / "users", 0755);
    make_folder(t / "users/roots", 0755);
    // The users folder now belongs to another user, so users/roots fails for root even though root
    // owns it.
    ASSERT_EQ(chown((t / "users").c_str(), kNobody, kNobody), 0);
    make_folder(t / "users-home", 0755);
    ASSERT_EQ(chown((t / "users-home").c_str(), kNobody, kNobody), 0);
    make_link("../home", t / "sticky/users-link");
    // lchown changes the owner of the link itself and leaves its target alone. In the sticky
    // folder, that owner may then rename or replace the link.
    ASSERT_EQ(lchown((t / "sticky/users-link").c_str(), kNobody, kNobody), 0);
    make_folder(t / "roots", 0755);
    // The link and the folder holding it are both root's, but the link's target lies under users,
    // so following it must fail the check.
    make_link(t / "users/roots", t / "roots/link-through-users");
  }

  struct Case {
    std::string path;
    bool controlled;
    bool needs_root;  // the tree has folders of another user
  };
  const Case cases[] = {
      {t / "home", true, false},
      {t.path() + "//home/./", true, false},
      {t / "home/../home", true, false},
      {t / "link", true, false},
      {t / "sticky/home", true, false},                // sticky: only the owner may move it
      {t / "sticky/my-link", true, false},
      {t / "absolute-link", true, false},
      {t / "group-writable", false, false},
      {t / "sticky-home", false, false},               // anyone may plant an entry in it
      {t / "open/home", false, false},                 // anyone may rename it
      {t / "open/link", false, false},                 // anyone may swap the link
      {t / "link-into-open", false, false},
      {t / "loop-a", false, false},
      {t / "dangling", false, false},
      {t / "missing", false, false},
      {t / "home/file", false, false},
      {"home", false, false},                          // relative
      {"", false, false},
      {t / "users/roots", false, true},
      {t / "users-home", false, true},
      {t / "sticky/users-link", false, true},          // its owner may swap it
      {t / "roots/link-through-users", false, true},
  };
  for (const Case& c : cases) {
    // Skips the cases whose folders were never built without root.
    if (c.needs_root && me != 0) continue;
    EXPECT_EQ(is_controlled_only_by(c.path, me), c.controlled) << c.path;
  }
  // The same folder counts for the user who owns it.
  if (me == 0) {
    // Here the owner is kNobody and every folder above belongs to root, so this path passes.
    EXPECT_TRUE(is_controlled_only_by(t / "users-home", kNobody));
  }
}

}  // namespace
}  // namespace claude_setup
