// How the uninstall puts a shell file and its backup in place, as the
// system calls show it (a preloaded shim of the tests' own writes them
// down): a new file is on disk before a rename gives it its name, and each
// rename is made lasting by a flush of its directory before the next one.
// Where the last rename fails, the old file is no longer the backup itself.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/startup_values.h"
#include "console/messages.h"
#include "shellrc/env_block.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using test_support::read_file;
using test_support::Sandbox;
using test_support::split_lines;
using test_support::write_file;

const std::string kUninstallAnswers = "2\n\n";

struct FileOp {
  std::string op;  // fsync (any flush), fchmod, link, rename, rename-failed
  std::string first;
  std::string second;
};

std::vector<FileOp> file_ops(const std::string& log) {
  std::vector<FileOp> ops;
  for (const std::string& line : split_lines(read_file(log))) {
    FileOp op;
    const size_t a = line.find(' ');
    op.op = line.substr(0, a);
    const size_t b = line.find(' ', a + 1);
    op.first = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (b != std::string::npos) op.second = line.substr(b + 1);
    ops.push_back(op);
  }
  return ops;
}

std::string directory_of(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Runs the uninstall with the shim in place; its record of the file calls
// made under the home.
std::vector<FileOp> uninstall_recorded(const Sandbox& box, const std::vector<std::string>& extra_env,
                                       std::string* out) {
  const std::string log = box.root() + "/file-ops.log";
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + DARWIN_SHIM + ":" + FILE_OPS_SHIM,
                                  "CLAUDE_SETUP_TEST_FILE_OPS_LOG=" + log};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  const test_support::RunOutput r = box.run_with_env(kUninstallAnswers, env);
  EXPECT_EQ(r.status, 0) << r.out;
  *out = r.out;
  std::vector<FileOp> ops;
  for (const FileOp& op : file_ops(log)) {
    if (op.first.starts_with(box.home())) ops.push_back(op);
  }
  return ops;
}

void set_up_tools(Sandbox& box) {
  box.add_fake("npm", "exit 0");
  box.add_fake("sudo", "exit 0");
}

std::string render(const std::vector<FileOp>& ops) {
  std::string text;
  for (const FileOp& op : ops) text += op.op + " " + op.first + " " + op.second + "\n";
  return text;
}

TEST(FilePlacement, NewFilesAreFlushedBeforeTheirRenameAndDirectoriesAfter) {
  struct Case {
    std::string name;
    bool zshrc_has_block;
    bool bash_profile;
    std::set<std::string> renamed;  // names in the home that renames gave
  };
  const std::vector<Case> cases = {
      // The old file becomes the backup by a link; the new one is written.
      {"blocks in both files", true, true, {".zshrc.bak", ".zshrc", ".bash_profile.bak", ".bash_profile"}},
      // Only the backup, a copy, is written.
      {"nothing to remove", false, false, {".zshrc.bak"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    fix_startup_values(box.home());
    const SharedPaths& p = shared_paths();
    set_up_tools(box);
    const std::string block = build_env_block(BASE_URL, "sk-key", p.USER_NPM_BIN);
    write_file(p.ENV_ZSH, "export EDITOR=vim\n" + (c.zshrc_has_block ? block : ""), 0600);
    if (c.bash_profile) write_file(p.ENV_BASH, block, 0600);

    std::string out;
    const std::vector<FileOp> ops = uninstall_recorded(box, {}, &out);
    const std::string trace = render(ops);
    std::set<std::string> renamed;
    for (size_t i = 0; i < ops.size(); ++i) {
      if (ops[i].op != "rename") continue;
      const FileOp& rename = ops[i];
      renamed.insert(rename.second.substr(box.home().size() + 1));
      // What is renamed is a new file, flushed after its last change of
      // mode, or a second name of a file already on disk.
      bool linked = false;
      size_t changed = ops.size();
      for (size_t k = 0; k < i; ++k) {
        if (ops[k].op == "link" && ops[k].second == rename.first) linked = true;
        if (ops[k].op == "fchmod" && ops[k].first == rename.first) changed = k;
      }
      if (!linked) {
        ASSERT_LT(changed, i) << rename.first << " was renamed without being written\n" << trace;
        bool flushed = false;
        for (size_t k = changed + 1; k < i; ++k) flushed = flushed || (ops[k].op == "fsync" && ops[k].first == rename.first);
        EXPECT_TRUE(flushed) << rename.first << " was not flushed between its mode and its rename\n" << trace;
      }
      // Its directory is flushed before anything else is renamed.
      bool dir_flushed = false;
      for (size_t k = i + 1; k < ops.size() && ops[k].op != "rename"; ++k) {
        dir_flushed = dir_flushed || (ops[k].op == "fsync" && ops[k].first == directory_of(rename.second));
      }
      EXPECT_TRUE(dir_flushed) << "no flush of the directory after the rename onto " << rename.second << "\n"
                               << trace;
    }
    EXPECT_EQ(renamed, c.renamed) << trace;
  }
}

TEST(FilePlacement, BackupBecomesACopyWhenTheFileCannotBeReplaced) {
  Sandbox box;
  fix_startup_values(box.home());
  const SharedPaths& p = shared_paths();
  set_up_tools(box);
  const std::string old_text = "export EDITOR=vim\n" + build_env_block(BASE_URL, "sk-key", p.USER_NPM_BIN);
  write_file(p.ENV_ZSH, old_text, 0600);

  std::string out;
  const std::vector<FileOp> ops = uninstall_recorded(box, {"CLAUDE_SETUP_TEST_FAIL_RENAME_TO=" + p.ENV_ZSH}, &out);
  bool linked = false;
  for (const FileOp& op : ops) linked = linked || (op.op == "link" && op.first == p.ENV_ZSH);
  ASSERT_TRUE(linked) << "the old file was not made the backup first\n" << render(ops);

  EXPECT_NE(out.find(cinfo("已备份 " + p.ENV_ZSH + " -> " + p.ENV_ZSH + ".bak") + "\n" +
                     cwarn("无法改写 " + p.ENV_ZSH + "：" + std::strerror(EIO)) + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(read_file(p.ENV_ZSH), old_text);
  EXPECT_EQ(read_file(p.ENV_ZSH + ".bak"), old_text);
  struct stat file{};
  struct stat backup{};
  ASSERT_EQ(lstat(p.ENV_ZSH.c_str(), &file), 0);
  ASSERT_EQ(lstat((p.ENV_ZSH + ".bak").c_str(), &backup), 0);
  EXPECT_NE(file.st_ino, backup.st_ino) << "the backup is still the file in use";
  EXPECT_EQ(file.st_nlink, 1u);
  EXPECT_EQ(backup.st_nlink, 1u);
  // Nothing left beside them under a made-up name.
  std::set<std::string> names;
  DIR* d = opendir(box.home().c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d)) names.insert(e->d_name);
  closedir(d);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", ".zshrc", ".zshrc.bak"}));
}

}  // namespace
}  // namespace claude_setup
