// The shell files through the real binary: FIFOs in their place, a run with
// root rights in another user's home (what `sudo ./claude-setup` gives),
// refused, and bash login shells that must still read ~/.profile after the
// install.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errno_text.h"
#include "base/regular_file.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "exec/command_runner.h"
#include "shellrc/env_block.h"
#include "shellrc/nvm_init.h"
#include "test_support/program_lines.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using test_support::program_lines::kMenuPrompt;
using test_support::read_file;
using test_support::Sandbox;
using test_support::write_file;

constexpr uid_t kNobody = 65534;
const std::string kKey = "sk-key";
// Menu: install; network: global; the key; the closing pause.
const std::string kInstallAnswers = "\n2\n" + kKey + "\n\n";
const std::string kUninstallAnswers = "2\n\n";

// npm that installs at the second attempt when $SANDBOX/first_install_fails
// exists (the first fails for want of permission), so that the user prefix
// directory is made on the way.
const std::string kFakeNpm = R"sh(S="$SANDBOX"
case "$*" in
  --version) echo 10.2.4 ;;
  "install -g @anthropic-ai/claude-code")
    if [ -f "$S/first_install_fails" ]; then rm -f "$S/first_install_fails"; printf 'npm error code EACCES\nnpm error syscall mkdir\n' >&2; exit 1; fi
    cp "$S/claude.pkg" "$S/fakebin/claude" && chmod 755 "$S/fakebin/claude" ;;
  "uninstall -g @anthropic-ai/claude-code") rm -f "$S/fakebin/claude" ;;
  "config get prefix") cat "$S/npm_prefix" 2>/dev/null || echo /usr/local ;;
  "config delete prefix") rm -f "$S/npm_prefix" ;;
  "config set prefix="*) printf '%s\n' "${3#prefix=}" > "$S/npm_prefix" ;;
  "config get registry") exit 1 ;;
esac
exit 0)sh";

void set_up_tools(Sandbox& box) {
  box.add_fake("node", "[ \"$1\" = --version ] && echo v20.11.1\nexit 0");
  box.add_fake("npm", kFakeNpm);
  box.add_fake("sudo", "exit 1");
  box.add_fake("claude", "echo '2.0.0 (Claude Code)'");
  ASSERT_EQ(std::rename((box.fake_bin() + "/claude").c_str(), (box.root() + "/claude.pkg").c_str()), 0);
}

std::string block() { return build_env_block(BASE_URL, kKey, shared_paths().USER_NPM_BIN); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The uninstall already refused a FIFO without blocking, the install did
// not: every reader and writer of the shell files now refuses at once.
TEST(ShellFiles, FifosInPlaceOfTheShellFilesBlockNeitherInstallNorUninstall) {
  Sandbox box;
  fix_startup_values(box.home());
  const SharedPaths& p = shared_paths();
  set_up_tools(box);
  // With nvm present the install also reads both files for its init lines.
  ASSERT_EQ(mkdir(p.NVM_DIR.c_str(), 0755), 0);
  write_file(p.NVM_DIR + "/nvm.sh", "");
  for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);

  const auto install = box.run(kInstallAnswers);
  ASSERT_EQ(install.status, 0) << install.out;
  for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) {
    EXPECT_TRUE(contains(install.out, cerr("写入 " + path + " 失败：" + kNotRegularFile))) << install.out;
    EXPECT_TRUE(contains(install.out, cwarn("无法读取 " + path + "：" + kNotRegularFile + "，跳过")))
        << install.out;
  }

  const auto uninstall = box.run(kUninstallAnswers);
  ASSERT_EQ(uninstall.status, 0) << uninstall.out;
  for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) {
    EXPECT_TRUE(contains(uninstall.out, cwarn("备份 " + path + " 失败：" + kNotRegularFile) + "\n" +
                                            cwarn("无法读取 " + path + "：" + kNotRegularFile) + "\n"))
        << uninstall.out;
    // Nothing said about its content: it was never read.
    EXPECT_FALSE(contains(uninstall.out, path + " 未发现需删除的配置")) << uninstall.out;
    struct stat st{};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

// Under sudo the program runs as root with the user's HOME, where the user
// may have planted links to root's files: it refuses before the banner, runs
// nothing and touches nothing. So it does in a home that someone else could
// swap for another folder meanwhile (a folder of root's inside a user's
// home, one that its group may write in) and where HOME names nothing. Root
// in a home of its own runs as before.
TEST(ShellFiles, AsRootInAnotherUsersHomeNothingRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string refused = cerr("请不要用 sudo 或 root 身份运行本程序；需要管理员权限时，它会自己请求。") + "\n";
  struct Case {
    std::string name;
    uid_t home_owner;
    mode_t home_mode;
    bool home_through_link;  // HOME names a link to the home
    bool home_missing;       // HOME names nothing
    bool roots_folder_inside;  // HOME names a folder of root's inside the home
    bool refused;
  };
  const Case cases[] = {
      {"home of another user", kNobody, 0755, false, false, false, true},
      {"link to a home of another user", kNobody, 0755, true, false, false, true},
      {"folder of root's inside a home of another user", kNobody, 0755, false, false, true, true},
      {"home of root's that its group may write in", 0, 0775, false, false, false, true},
      {"home that does not exist", 0, 0755, false, true, false, true},
      {"home of root's own", 0, 0755, false, false, false, false},
      {"link to a home of root's own", 0, 0755, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    set_up_tools(box);
    // Root's files that the links lead to: one not there yet in a folder
    // only root may enter, one that exists.
    const std::string root_only = box.root() + "/root-only";
    ASSERT_EQ(mkdir(root_only.c_str(), 0700), 0);
    const std::string root_file = box.root() + "/root-file";
    write_file(root_file, "root's own\n", 0644);
    std::string home = box.home();
    if (c.roots_folder_inside) {
      home = box.home() + "/inner";
      ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    }
    ASSERT_EQ(symlink((root_only + "/zshrc").c_str(), (home + "/.zshrc").c_str()), 0);
    ASSERT_EQ(symlink(root_file.c_str(), (home + "/.bash_profile").c_str()), 0);
    ASSERT_EQ(chown(box.home().c_str(), c.home_owner, c.home_owner), 0);
    ASSERT_EQ(chmod(box.home().c_str(), c.home_mode), 0);
    if (c.home_through_link) {
      const std::string link = box.root() + "/home-link";
      ASSERT_EQ(symlink(home.c_str(), link.c_str()), 0);
      home = link;
    }
    if (c.home_missing) home = box.root() + "/no-such-home";

    const auto run = box.run_with_env(kUninstallAnswers, {"HOME=" + home});
    if (c.refused) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, refused);
      EXPECT_TRUE(box.commands().empty());
      EXPECT_FALSE(test_support::exists(root_only + "/zshrc"));
      EXPECT_EQ(read_file(root_file), "root's own\n");
      EXPECT_EQ(test_support::file_mode(root_file), 0644u);
      for (const char* name : {".zshrc.bak", ".bash_profile.bak", ".npm_packages"}) {
        EXPECT_FALSE(test_support::exists(home + "/" + name)) << name;
      }
    } else {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_TRUE(contains(run.out, kMenuPrompt)) << run.out;
      EXPECT_FALSE(contains(run.out, refused)) << run.out;
    }
  }
}

// What a bash login shell of the user sees: $1 is a command for `bash -l -c`.
// /etc/profile may set PATH anew, so the test looks at variables only.
std::string login_bash(const std::string& home, const std::string& command) {
  const CommandResult r = run({"/usr/bin/env", "-i", "HOME=" + home, "PATH=/usr/bin:/bin", "bash", "-l", "-c",
                               command});
  EXPECT_EQ(r.code, 0) << r.err;
  return r.out;
}

TEST(ShellFiles, BashLoginShellsStillReadTheProfileAfterInstallAndUninstall) {
  Sandbox box;
  fix_startup_values(box.home());
  const SharedPaths& p = shared_paths();
  set_up_tools(box);
  write_file(p.PROFILE, "export FROM_PROFILE=yes\n");
  const std::string show = R"(printf '[%s][%s]' "$FROM_PROFILE" "$ANTHROPIC_API_KEY")";
  ASSERT_EQ(login_bash(box.home(), show), "[yes][]");

  const auto install = box.run(kInstallAnswers);
  ASSERT_EQ(install.status, 0) << install.out;
  const std::string chain = "[ -f \"$HOME/.profile\" ] && . \"$HOME/.profile\"\n";
  EXPECT_EQ(read_file(p.ENV_BASH), chain + block());
  EXPECT_EQ(login_bash(box.home(), show), "[yes][" + kKey + "]");

  const auto uninstall = box.run(kUninstallAnswers);
  ASSERT_EQ(uninstall.status, 0) << uninstall.out;
  EXPECT_EQ(read_file(p.ENV_BASH), chain + "\n");
  EXPECT_EQ(login_bash(box.home(), show), "[yes][]");
}

// zsh started as a new terminal starts it: interactive, with only HOME and
// PATH from outside, so that ~/.zshenv sets ZDOTDIR itself.
std::string interactive_zsh(const std::string& home, const std::string& command) {
  const CommandResult r = run({"/usr/bin/env", "-i", "HOME=" + home, "PATH=/usr/bin:/bin", "zsh", "-i", "-c",
                               command});
  EXPECT_EQ(r.code, 0) << r.err;
  return r.out;
}

// With ZDOTDIR set, zsh reads $ZDOTDIR/.zshrc and never ~/.zshrc: the block,
// the NVM lines and the uninstall go there, the backup beside it. A ZDOTDIR
// whose folder is not made yet is made, so that zsh finds the file.
TEST(ShellFiles, ZshWithZdotdirSeesTheKeyAfterInstallAndNotAfterUninstall) {
  for (const bool folder_exists : {true, false}) {
    SCOPED_TRACE(folder_exists ? "ZDOTDIR exists" : "ZDOTDIR not made yet");
    Sandbox box;
    const std::string zdotdir = box.home() + "/.config/zsh";
    fix_startup_values(box.home(), zdotdir);
    const SharedPaths& p = shared_paths();
    ASSERT_EQ(p.ENV_ZSH, zdotdir + "/.zshrc");
    set_up_tools(box);
    ASSERT_EQ(mkdir(p.NVM_DIR.c_str(), 0755), 0);
    write_file(p.NVM_DIR + "/nvm.sh", "");
    write_file(box.home() + "/.zshenv", "export ZDOTDIR=\"$HOME/.config/zsh\"\n");
    std::string before;
    if (folder_exists) {
      ASSERT_EQ(mkdir((box.home() + "/.config").c_str(), 0755), 0);
      ASSERT_EQ(mkdir(zdotdir.c_str(), 0755), 0);
      before = "export FROM_ZDOTDIR=yes\n";
      write_file(p.ENV_ZSH, before);
    }
    const std::string show = R"(printf '[%s][%s]' "$FROM_ZDOTDIR" "$ANTHROPIC_API_KEY")";
    const std::string from_zdotdir = folder_exists ? "yes" : "";
    ASSERT_EQ(interactive_zsh(box.home(), show), "[" + from_zdotdir + "][]");

    const auto install = box.run_with_env(kInstallAnswers, {"ZDOTDIR=" + zdotdir});
    ASSERT_EQ(install.status, 0) << install.out;
    EXPECT_EQ(interactive_zsh(box.home(), show), "[" + from_zdotdir + "][" + kKey + "]");
    EXPECT_EQ(read_file(p.ENV_ZSH), before + block() + nvm_init_text());
    EXPECT_FALSE(test_support::exists(box.home() + "/.zshrc"));
    for (const std::string& line : {csucc("已写入 " + p.ENV_ZSH), cinfo("已追加 NVM 初始化到 " + p.ENV_ZSH),
                                    cinfo("  source " + p.ENV_ZSH + "    或    source " + p.ENV_BASH)}) {
      EXPECT_TRUE(contains(install.out, line + "\n")) << line << "\nin:\n" << install.out;
    }
    struct stat st{};
    ASSERT_EQ(stat(zdotdir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, folder_exists ? 0755u : 0700u);

    const auto uninstall = box.run_with_env(kUninstallAnswers, {"ZDOTDIR=" + zdotdir});
    ASSERT_EQ(uninstall.status, 0) << uninstall.out;
    EXPECT_EQ(interactive_zsh(box.home(), show), "[" + from_zdotdir + "][]");
    EXPECT_EQ(read_file(p.ENV_ZSH), before + "\n" + nvm_init_text());
    EXPECT_EQ(read_file(p.ENV_ZSH + ".bak"), before + block() + nvm_init_text());
    EXPECT_TRUE(contains(uninstall.out, csucc(p.ENV_ZSH + " 已删除 1 处相关配置") + "\n")) << uninstall.out;
    EXPECT_FALSE(test_support::exists(box.home() + "/.zshrc"));
    EXPECT_FALSE(test_support::exists(box.home() + "/.zshrc.bak"));
  }
}

}  // namespace
}  // namespace claude_setup
