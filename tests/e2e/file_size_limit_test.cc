// A file-size limit (`ulimit -f`) below what a shell file would grow to.
// The program starts with SIGXFSZ at its default, as from a shell: a write
// past the limit fails instead of ending the program, each shell file holds
// its old content or that and one whole block, nothing is left beside it,
// and the other file is still handled.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <set>
#include <string>

#include "base/errno_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "shellrc/env_block.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using test_support::exists;
using test_support::names_in;
using test_support::read_file;
using test_support::Sandbox;
using test_support::write_file;

const std::string kKey = "sk-key";
// Menu: install; network: global; the key; the closing pause.
const std::string kInstallAnswers = "\n2\n" + kKey + "\n\n";
const std::string kUninstallAnswers = "2\n\n";

std::string block() { return build_env_block(BASE_URL, kKey, shared_paths().USER_NPM_BIN); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lines of the user's, `size` bytes.
std::string user_text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "alias l" + std::to_string(i) + "='ls -l'\n";
  text.resize(size - 1);
  return text + "\n";
}

void add_tools(Sandbox& box) {
  test_support::add_working_node(box);
  box.add_fake("claude", "echo 2.0.0");
}

TEST(FileSizeLimit, InstallAppendsAWholeBlockOrNothing) {
  struct Case {
    std::string name;
    size_t zshrc_size;          // 0: no ~/.zshrc
    long limit_beyond_block;    // the limit, as bytes more than the block's size
  };
  const Case cases[] = {
      {"limit below the block's size, no files yet", 0, -1},
      {"a 2 KB ~/.zshrc, limit above the block's size", 2048, 100},
      {"limit inside the block appended to ~/.zshrc", 300, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    fix_startup_values(box.home());
    const SharedPaths& p = shared_paths();
    add_tools(box);
    const std::string old_zshrc = c.zshrc_size > 0 ? user_text(c.zshrc_size) : "";
    if (c.zshrc_size > 0) write_file(p.ENV_ZSH, old_zshrc, 0600);
    const size_t limit = block().size() + c.limit_beyond_block;
    box.set_file_size_limit(limit);

    const auto run = box.run(kInstallAnswers);
    ASSERT_EQ(run.status, 0) << run.out;
    std::set<std::string> want_names;
    for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) {
      const std::string old_text = path == p.ENV_ZSH ? old_zshrc : "";
      const bool fits = old_text.size() + block().size() <= limit;
      if (fits) {
        EXPECT_EQ(read_file(path), old_text + block()) << path;
        EXPECT_TRUE(contains(run.out, csucc("已写入 " + path))) << run.out;
      } else {
        if (old_text.empty()) {
          EXPECT_FALSE(exists(path)) << path;
        } else {
          EXPECT_EQ(read_file(path), old_text) << path;
        }
        EXPECT_TRUE(contains(run.out, cerr("写入 " + path + " 失败：" + describe_errno(EFBIG)))) << run.out;
      }
      if (fits || !old_text.empty()) want_names.insert(path.substr(path.rfind('/') + 1));
    }
    EXPECT_EQ(names_in(box.home()), want_names) << "nothing beside the shell files";
    EXPECT_TRUE(contains(run.out, "全部完成。按回车键关闭窗口...")) << run.out;
  }
}

// The commands the program starts may be killed by the limit, as from a
// shell: they get SIGXFSZ back at its default.
TEST(FileSizeLimit, CommandsStartWithTheSignalAtItsDefault) {
  Sandbox box;
  add_tools(box);
  box.add_fake("node", "grep SigIgn /proc/$$/status | cut -f2 > \"$SANDBOX/node_ignores\"\necho v20.11.1");
  const auto run = box.run(kInstallAnswers);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string mask = read_file(box.root() + "/node_ignores");
  ASSERT_FALSE(mask.empty());
  EXPECT_EQ(std::stoull(mask, nullptr, 16) >> (SIGXFSZ - 1) & 1, 0u) << "ignored signals: " << mask;
}

// ~/.zshrc and the text left after its block are both over the limit, as
// is a copy for its backup; ~/.bash_profile is small. Regular file and file
// with a second name (rewritten in place) alike.
TEST(FileSizeLimit, UninstallKeepsTheFileAndTheOldBackupAndCleansTheOther) {
  for (const bool second_name : {false, true}) {
    SCOPED_TRACE(second_name ? "file with a second name" : "regular file");
    Sandbox box;
    fix_startup_values(box.home());
    const SharedPaths& p = shared_paths();
    add_tools(box);
    const std::string old_zshrc = user_text(2048) + block();
    const std::string previous = "the previous backup\n";
    write_file(p.ENV_ZSH, old_zshrc, 0600);
    write_file(p.ENV_ZSH + ".bak", previous, 0600);
    write_file(p.ENV_BASH, block(), 0600);
    std::set<std::string> want_names = {".zshrc", ".zshrc.bak", ".bash_profile", ".bash_profile.bak"};
    if (second_name) {
      ASSERT_EQ(link(p.ENV_ZSH.c_str(), (box.home() + "/zshrc-second-name").c_str()), 0);
      want_names.insert("zshrc-second-name");
    }
    box.set_file_size_limit(1500);

    const auto run = box.run(kUninstallAnswers);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string too_large = describe_errno(EFBIG);
    EXPECT_TRUE(contains(run.out, cwarn("备份 " + p.ENV_ZSH + " 失败：" + too_large) + "\n")) << run.out;
    EXPECT_TRUE(contains(run.out, cwarn("无法改写 " + p.ENV_ZSH + "：" + too_large) + "\n")) << run.out;
    EXPECT_EQ(read_file(p.ENV_ZSH), old_zshrc);
    EXPECT_EQ(read_file(p.ENV_ZSH + ".bak"), previous);
    EXPECT_EQ(read_file(p.ENV_BASH), "\n");
    EXPECT_EQ(read_file(p.ENV_BASH + ".bak"), block());
    EXPECT_EQ(names_in(box.home()), want_names) << "no temporary file left";
    EXPECT_TRUE(contains(run.out, "操作完成。按回车键退出...")) << run.out;
  }
}

}  // namespace
}  // namespace claude_setup
