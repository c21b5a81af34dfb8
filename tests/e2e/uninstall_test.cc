// The uninstall from the menu to its pause, through the real binary, with
// fake npm, sudo and claude.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "base/descriptor_io.h"
#include "base/regular_file.h"

#include "config/startup_values.h"
#include "console/messages.h"
#include "console/steps.h"
#include "package/sudo_npm.h"
#include "shellrc/env_block.h"
#include "test_support/process_wait.h"
#include "test_support/program_lines.h"
#include "test_support/sandbox.h"
#include "test_support/small_disk.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::exists;
using test_support::logged_option_value;
using test_support::read_file;
using test_support::Sandbox;
using test_support::write_file;

const std::string kUninstallAnswers = "2\n\n";
const std::string kLsCmd = "npm ls -g --depth=0 @anthropic-ai/claude-code";
const std::string kUninstallCmd = "npm uninstall -g @anthropic-ai/claude-code";
// The folder handed to npm as its cache when sudo ran it.
std::string cache_option(const Sandbox& box) { return " --cache=" + logged_option_value(box, "--cache="); }
// sudo runs npm by its absolute path through the shell line that removes the
// cache folder of the run's own afterwards.
std::string sudo_uninstall_cmd(const Sandbox& box) {
  return std::string("sudo /bin/sh -c ") + SUDO_NPM_SCRIPT + " sh " + logged_option_value(box, "--cache=") + " " +
         box.fake_bin() + "/npm uninstall -g @anthropic-ai/claude-code" + cache_option(box);
}
// What npm says when the user may not remove the package's files.
const std::string kEacces =
    "npm error code EACCES\nnpm error syscall unlink\nnpm error path /usr/local/bin/claude";

// npm with a little state in the sandbox: install puts claude on PATH,
// uninstall takes it away (also the package that $SANDBOX/installed stands
// for); files in the sandbox steer the answers. `ls` answers as the real one:
// an empty tree and status 1 for a package that is not there.
const std::string kFakeNpm = R"sh(S="$SANDBOX"
case "$*" in
  --version) echo 10.2.4 ;;
  "install -g @anthropic-ai/claude-code")
    cp "$S/claude.pkg" "$S/fakebin/claude" && chmod 755 "$S/fakebin/claude" ;;
  "ls -g --depth=0 @anthropic-ai/claude-code")
    [ -f "$S/ls_warns" ] && echo 'npm warn Unknown user config "always-auth".' >&2
    echo "$S/lib"
    if [ -e "$S/fakebin/claude" ] || [ -e "$S/installed" ]; then echo '`-- @anthropic-ai/claude-code@2.0.0'; exit 0; fi
    echo '`-- (empty)'; exit 1 ;;
  "uninstall -g @anthropic-ai/claude-code"|"uninstall -g @anthropic-ai/claude-code "--*)
    if [ -f "$S/uninstall_fails" ]; then cat "$S/uninstall_fails" >&2; exit 1; fi
    rm -f "$S/fakebin/claude" "$S/installed" ;;
  "config get prefix")
    cat "$S/npm_prefix" 2>/dev/null || echo /usr/local
    exit "$(cat "$S/npm_prefix_status" 2>/dev/null || echo 0)" ;;
  "config delete prefix")
    if [ -f "$S/delete_fails" ]; then cat "$S/delete_fails" >&2; exit 1; fi
    rm -f "$S/npm_prefix" ;;
  "config set prefix="*) printf '%s\n' "${3#prefix=}" > "$S/npm_prefix" ;;
  "config get registry") exit 1 ;;
esac
exit 0)sh";

void set_up_tools(Sandbox& box, const std::string& sudo_body = "exec \"$@\"") {
  box.add_fake("node", "[ \"$1\" = --version ] && echo v20.11.1\nexit 0");
  box.add_fake("npm", kFakeNpm);
  box.add_fake("sudo", sudo_body);
  // The package's command, kept off PATH until npm installs it.
  box.add_fake("claude", "echo '2.0.0 (Claude Code)'");
  ASSERT_EQ(std::rename((box.fake_bin() + "/claude").c_str(), (box.root() + "/claude.pkg").c_str()), 0);
  // npm has the package, whatever PATH finds.
  write_file(box.root() + "/installed", "");
}

std::string line(const std::string& text) { return text + "\n"; }

// What the uninstall prints after the menu prompt, up to its pause.
struct Transcript {
  std::string step1;   // the package lines
  int removed = 0;     // the ~/.claude* count
  std::string step2;   // the shell file lines
  std::string step3;   // the prefix lines
  bool claude_gone = true;

  std::string text() const {
    std::string t = line(cstep(STEP_UNINSTALL)) + step1 +
                    line(cinfo("已清理 " + std::to_string(removed) + " 个 ~/.claude* 对象")) +
                    line(cstep(STEP_SHELL_FILES)) + step2 +
                    line(cstep(STEP_PREFIX)) + step3;
    if (claude_gone) {
      t += line(csucc("校验通过：系统已不存在 claude 命令"));
    } else {
      t += line(cwarn("仍检测到 claude 命令，说明系统上还有其它安装方式（例如原生脚本）。")) +
           line(cinfo("可手动执行：`claude uninstall` 或参考官方文档自查。"));
    }
    return t + line(cinfo("若当前终端会话 export 过变量，可执行：")) +
           line(cinfo("  unset ANTHROPIC_BASE_URL ANTHROPIC_API_KEY ANTHROPIC_AUTH_TOKEN")) +
           line(cinfo("新开一个终端后，变量即不再存在。")) + "\n" + colored(SGR_DIM, "操作完成。按回车键退出...");
  }
};

const std::string kUninstalledOk = line(csucc("已卸载 @anthropic-ai/claude-code"));
const std::string kNotInstalled = line(cinfo("未发现全局安装的 @anthropic-ai/claude-code，跳过卸载"));

std::string not_removed(const std::string& path, const std::string& reason) {
  return line(cwarn("未能删除 " + path + "：" + reason));
}
std::string dir_link_stays(const std::string& path) {
  return not_removed(path, "它是指向目录的符号链接，链接和目录都未删除");
}
std::string removed_entry(const std::string& path) { return line(cinfo("已删除 " + path)); }
std::string removed_directory(const std::string& path) { return line(cinfo("已删除 " + path + "（目录）")); }
std::string key_in_backups(const std::string& backups) {
  return line(cwarn("备份文件 " + backups + " 中仍保存着旧的 API 密钥，确认无误后可自行删除。"));
}

// The home's ".claude" entries in the order the system lists them, which is
// the order the uninstall goes through them.
std::vector<std::string> tool_entries_as_listed(const std::string& home) {
  std::vector<std::string> names;
  DIR* dir = opendir(home.c_str());
  EXPECT_NE(dir, nullptr) << home;
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    if (std::string(e->d_name).rfind(".claude", 0) == 0) names.emplace_back(e->d_name);
  }
  closedir(dir);
  return names;
}

std::string nothing_found() {
  return line(cinfo(shared_paths().ENV_ZSH + " 未发现需删除的配置")) +
         line(cinfo(shared_paths().ENV_BASH + " 未发现需删除的配置"));
}

// Runs the uninstall; returns what followed the menu prompt.
std::string run_uninstall(const Sandbox& box) {
  const auto r = box.run(kUninstallAnswers);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const size_t at = r.out.find(kMenuPrompt);
  EXPECT_NE(at, std::string::npos) << r.out;
  return at == std::string::npos ? r.out : r.out.substr(at + kMenuPrompt.size());
}

void make_dir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }
void make_link(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}
bool is_link(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(Uninstall, AfterAFullInstallEverythingGoesAgain) {
  Sandbox box;
  fix_startup_values(box.home());
  const SharedPaths& p = shared_paths();
  set_up_tools(box);
  std::remove((box.root() + "/installed").c_str());  // the install puts it there
  write_file(p.ENV_ZSH, "export EDITOR=vim\n", 0644);

  const auto install = box.run("\n2\nsk-key\n\n");
  ASSERT_EQ(install.status, 0) << install.out;
  const std::string block = build_env_block(BASE_URL, "sk-key", p.USER_NPM_BIN);
  ASSERT_EQ(read_file(p.ENV_ZSH), "export EDITOR=vim\n" + block);
  ASSERT_EQ(read_file(p.ENV_BASH), block);
  ASSERT_TRUE(exists(box.fake_bin() + "/claude"));

  const std::string& h = box.home();
  make_dir(h + "/.claude");
  make_dir(h + "/.claude/projects");
  write_file(h + "/.claude/projects/log.jsonl", "{}\n");
  make_link(box.root(), h + "/.claude/outside");  // removed as a link, never entered
  write_file(h + "/.claude.json", "{}\n");
  write_file(h + "/.claude-x", "x\n");
  make_dir(h + "/.Claude");
  make_dir(h + "/sub");
  write_file(h + "/sub/.claude", "kept\n");
  const std::string target_dir = box.root() + "/claude-target";
  make_dir(target_dir);
  write_file(target_dir + "/inside", "kept\n");
  make_link(target_dir, h + "/.claude-dirlink");
  write_file(box.root() + "/file-target", "kept\n");
  make_link(box.root() + "/file-target", h + "/.claude-filelink");
  write_file(box.command_log_path(), "");

  Transcript want;
  // Each entry is named as it goes; the link to a directory stays with its
  // target, and says so.
  want.step1 = kUninstalledOk;
  for (const std::string& name : tool_entries_as_listed(h)) {
    const std::string path = h + "/" + name;
    if (name == ".claude-dirlink") {
      want.step1 += dir_link_stays(path);
    } else {
      want.step1 += name == ".claude" ? removed_directory(path) : removed_entry(path);
    }
  }
  want.removed = 4;  // .claude, .claude.json, .claude-x, the link to a file
  // Both backups hold the key that left the files.
  want.step2 = line(cinfo("已备份 " + p.ENV_ZSH + " -> " + p.ENV_ZSH + ".bak")) +
               line(csucc(p.ENV_ZSH + " 已删除 1 处相关配置")) +
               line(cinfo("已备份 " + p.ENV_BASH + " -> " + p.ENV_BASH + ".bak")) +
               line(csucc(p.ENV_BASH + " 已删除 1 处相关配置")) +
               key_in_backups(p.ENV_ZSH + ".bak、" + p.ENV_BASH + ".bak");
  EXPECT_EQ(run_uninstall(box), want.text());

  EXPECT_EQ(box.commands(), (std::vector<std::string>{kLsCmd, kUninstallCmd, "npm config get prefix"}));
  EXPECT_FALSE(exists(box.fake_bin() + "/claude"));

  EXPECT_FALSE(exists(h + "/.claude"));
  EXPECT_FALSE(exists(h + "/.claude.json"));
  EXPECT_FALSE(exists(h + "/.claude-x"));
  EXPECT_FALSE(exists(h + "/.claude-filelink"));
  EXPECT_EQ(read_file(box.root() + "/file-target"), "kept\n");
  EXPECT_TRUE(exists(h + "/.Claude"));
  EXPECT_EQ(read_file(h + "/sub/.claude"), "kept\n");
  EXPECT_TRUE(is_link(h + "/.claude-dirlink"));
  EXPECT_EQ(read_file(target_dir + "/inside"), "kept\n");
  EXPECT_TRUE(exists(box.root() + "/claude.pkg")) << "the link inside .claude was followed";

  EXPECT_EQ(read_file(p.ENV_ZSH), "export EDITOR=vim\n\n");
  EXPECT_EQ(read_file(p.ENV_BASH), "\n");
  EXPECT_EQ(read_file(p.ENV_ZSH + ".bak"), "export EDITOR=vim\n" + block);
  EXPECT_EQ(read_file(p.ENV_BASH + ".bak"), block);
  EXPECT_EQ(test_support::file_mode(p.ENV_ZSH + ".bak"), 0600u);

  // A second run finds nothing more and backs up the cleaned files, which
  // hold no key any more; npm says the package is not there, so nothing is
  // uninstalled.
  write_file(box.command_log_path(), "");
  Transcript again;
  again.step1 = kNotInstalled;
  again.step2 = line(cinfo("已备份 " + p.ENV_ZSH + " -> " + p.ENV_ZSH + ".bak")) +
                line(cinfo(p.ENV_ZSH + " 未发现需删除的配置")) +
                line(cinfo("已备份 " + p.ENV_BASH + " -> " + p.ENV_BASH + ".bak")) +
                line(cinfo(p.ENV_BASH + " 未发现需删除的配置"));
  again.step1 += dir_link_stays(h + "/.claude-dirlink");
  again.removed = 0;
  EXPECT_EQ(run_uninstall(box), again.text());
  EXPECT_EQ(read_file(p.ENV_ZSH + ".bak"), "export EDITOR=vim\n\n");
  // A copy this time, as private as the file the install left.
  EXPECT_EQ(test_support::file_mode(p.ENV_ZSH + ".bak"), 0600u);
  EXPECT_EQ(test_support::file_mode(p.ENV_BASH + ".bak"), 0600u);
  EXPECT_EQ(box.commands(), (std::vector<std::string>{kLsCmd, "npm config get prefix"}));
}

void fail_setup(const std::string& why) {
  (void)write_all(STDERR_FILENO, why + "\n");
  _exit(test_support::kSetupFailed);
}

struct RunCase {
  std::string name;
  std::string npm_error;  // what a failing npm uninstall says; empty: it works
  std::string sudo_body;
  std::string step1;
  std::vector<std::string> commands;
  bool installed = true;  // what npm ls says
  bool ls_warns = false;  // about something else, on standard error
};

TEST(Uninstall, PackageRunsAndClaudeCheck) {
  const std::string npm_failed = line(cwarn("npm 卸载失败，尝试 sudo"));
  const std::string no_sudo = line(cwarn("npm 卸载失败（不是权限问题，未使用 sudo）"));
  const std::string sudo_failed = line(cwarn("使用 sudo 卸载仍失败，可能原本未安装"));
  const std::string sudo_ok = line(csucc("已使用 sudo 卸载 @anthropic-ai/claude-code"));
  const std::string kSudo = "{sudo npm uninstall}";  // the box's sudo_uninstall_cmd
  const std::string kSudoRan = "{npm uninstall as root}";  // npm, with the cache sudo was given
  const std::string broken = "npm error code ERR_INVALID_ARG_TYPE\nnpm error The \"path\" argument must be of type string";
  const std::string blocked = "npm error code EPERM\nnpm error syscall connect\nnpm error errno EPERM";
  const std::vector<RunCase> cases = {
      {"npm removes it", "", "exit 9", kUninstalledOk, {kLsCmd, kUninstallCmd}},
      {"npm says it is not there", "", "exit 9", kNotInstalled, {kLsCmd}, false},
      {"npm says it is not there, with a warning", "", "exit 9", kNotInstalled, {kLsCmd}, false, true},
      {"npm says it is there, with a warning", "", "exit 9", kUninstalledOk, {kLsCmd, kUninstallCmd}, true, true},
      {"sudo removes it", kEacces, "exit 0", npm_failed + sudo_ok, {kLsCmd, kUninstallCmd, kSudo}},
      // sudo searches only its own path, where npm is not: the absolute path reaches it.
      {"sudo with its own search path runs npm", kEacces,
       "rm -f \"$SANDBOX/uninstall_fails\"\nPATH=\"$SANDBOX/sysbin\" exec \"$@\"", npm_failed + sudo_ok,
       {kLsCmd, kUninstallCmd, kSudo, kSudoRan}},
      {"both fail, with error text", kEacces, "echo 'sudo: a password is required' >&2\nexit 1",
       npm_failed + sudo_failed + line(cwarn("sudo: a password is required")), {kLsCmd, kUninstallCmd, kSudo}},
      {"both fail, silent sudo", kEacces, "exit 1", npm_failed + sudo_failed, {kLsCmd, kUninstallCmd, kSudo}},
      // Only a failure on a file is worth a password.
      {"a broken npm gets no sudo", broken, "exit 9", no_sudo + line(cwarn(broken)), {kLsCmd, kUninstallCmd}},
      {"a blocked connection gets no sudo", blocked, "exit 9", no_sudo + line(cwarn(blocked)),
       {kLsCmd, kUninstallCmd}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    fix_startup_values(box.home());
    set_up_tools(box, c.sudo_body);
    // Another installation of claude, further down PATH, that npm does not own.
    box.add_fake("claude", "echo '2.0.0 (Claude Code)'");
    ASSERT_EQ(std::rename((box.fake_bin() + "/claude").c_str(), (box.root() + "/sysbin/claude").c_str()), 0);
    if (!c.installed) std::remove((box.root() + "/installed").c_str());
    if (c.ls_warns) write_file(box.root() + "/ls_warns", "");
    if (!c.npm_error.empty()) write_file(box.root() + "/uninstall_fails", c.npm_error + "\n");

    Transcript want;
    want.step1 = c.step1;
    want.step2 = nothing_found();
    want.claude_gone = false;
    EXPECT_EQ(run_uninstall(box), want.text());
    std::vector<std::string> commands = c.commands;
    for (std::string& cmd : commands) {
      if (cmd == kSudo) cmd = sudo_uninstall_cmd(box);
      if (cmd == kSudoRan) cmd = kUninstallCmd + cache_option(box);
    }
    commands.push_back("npm config get prefix");
    commands.push_back("claude --version");
    EXPECT_EQ(box.commands(), commands);
  }
}

// npm run by sudo gets a cache folder of the run's own in the temporary
// folder, so that root leaves nothing in ~/.npm; root removes it in the same
// sudo run, since the user cannot remove root's files and a second sudo may
// ask for the password again. The fake sudo leaves what root left in the
// folder as only root could: a mount over it holds for root as well, so the
// program's own removal cannot stand in for root's. Where root's removal
// fails too (a mount inside), a WARN line gives the command that removes it.
TEST(Uninstall, SudoRunsCacheFolderIsRemovedOrNamed) {
  // npm as root fills the folder it was given.
  const std::string fill_cache = R"sh(c=
for a; do case $a in --cache=*) c=${a#--cache=} ;; esac; done
if [ -n "$c" ]; then
  [ -d "$c" ] && touch "$SANDBOX/cache_was_there"
  mkdir -p "$c/_logs" "$c/_cacache/index-v5" && echo log > "$c/_logs/debug-0.log" && echo x > "$c/_cacache/index-v5/e"
fi
)sh";
  const std::string sudo_body = R"sh(rm -f "$SANDBOX/uninstall_fails"
for a; do case $a in --cache=*) c=${a#--cache=} ;; esac; done
if [ -f "$SANDBOX/refuse" ]; then echo 'sudo: 3 incorrect password attempts' >&2; exit 1; fi
if [ -f "$SANDBOX/busy" ]; then mkdir "$c/busy" && mount -t tmpfs -o size=64k tmpfs "$c/busy" || exit 99; fi
SUDO_USER=tester; export SUDO_USER
"$@"; s=$?
if [ -d "$c/_cacache" ]; then mount -t tmpfs -o size=64k tmpfs "$c/_cacache" || exit 99; fi
exit $s)sh";
  enum class Root { kRemoves, kCannotRemove, kNeverRuns };
  for (const Root root : {Root::kRemoves, Root::kCannotRemove, Root::kNeverRuns}) {
    SCOPED_TRACE(root == Root::kRemoves ? "root removes it" : root == Root::kCannotRemove ? "root cannot" : "refused");
    Sandbox box;
    fix_startup_values(box.home());
    set_up_tools(box, sudo_body);
    box.link_system_tool("mount");
    box.add_fake("npm", fill_cache + kFakeNpm);
    write_file(box.root() + "/uninstall_fails", kEacces + "\n");
    if (root == Root::kCannotRemove) write_file(box.root() + "/busy", "");
    if (root == Root::kNeverRuns) write_file(box.root() + "/refuse", "");

    const auto r = box.run_set_up(kUninstallAnswers, [] {
      const std::string why = test_support::enter_private_mount_namespace();
      if (!why.empty()) fail_setup(why);
    });
    if (r.status == test_support::kSetupFailed) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string cache = logged_option_value(box, "--cache=");
    ASSERT_EQ(cache.rfind(box.root() + "/claude-setup-npm-cache.", 0), 0u) << cache;

    Transcript want;
    want.step1 = line(cwarn("npm 卸载失败，尝试 sudo"));
    if (root == Root::kCannotRemove) {
      want.step1 += line(cwarn("未能删除 npm 以 root 身份使用的缓存文件夹，可执行以下命令删除：sudo rm -rf " + cache));
    }
    if (root == Root::kNeverRuns) {
      want.step1 += line(cwarn("使用 sudo 卸载仍失败，可能原本未安装")) + line(cwarn("sudo: 3 incorrect password attempts"));
    } else {
      want.step1 += line(csucc("已使用 sudo 卸载 @anthropic-ai/claude-code"));
    }
    want.step2 = nothing_found();
    const size_t at = r.out.find(kMenuPrompt);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at + kMenuPrompt.size()), want.text());
    EXPECT_EQ(exists(box.root() + "/cache_was_there"), root != Root::kNeverRuns);
    EXPECT_EQ(exists(cache), root == Root::kCannotRemove);
    EXPECT_FALSE(exists(box.home() + "/.npm"));
  }
}

// Without a cache folder of its own, npm as root would fill the user's ~/.npm
// with files the user cannot remove: sudo does not run, and the reason shows.
TEST(Uninstall, NoCacheFolderNoSudo) {
  Sandbox box;
  fix_startup_values(box.home());
  set_up_tools(box);
  write_file(box.root() + "/uninstall_fails", kEacces + "\n");
  const auto r = box.run_with_env(kUninstallAnswers, {"TMPDIR=" + box.root() + "/missing"});
  ASSERT_EQ(r.status, 0) << r.out;
  Transcript want;
  want.step1 = line(cwarn("npm 卸载失败，尝试 sudo")) + line(cwarn("使用 sudo 卸载仍失败，可能原本未安装")) +
               line(cwarn(std::string("无法创建 sudo 所用的临时缓存文件夹，未使用 sudo：") + std::strerror(ENOENT)));
  want.step2 = nothing_found();
  want.claude_gone = true;
  const size_t at = r.out.find(kMenuPrompt);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(at + kMenuPrompt.size()), want.text());
  EXPECT_EQ(box.commands(), (std::vector<std::string>{kLsCmd, kUninstallCmd, "npm config get prefix"}));
  EXPECT_FALSE(exists(box.home() + "/.npm"));
}

// Without npm there is nothing to ask for a password: the failure is said,
// and the rest of the uninstall runs.
TEST(Uninstall, NpmThatCannotStartGetsNoSudo) {
  Sandbox box;
  fix_startup_values(box.home());
  box.add_fake("sudo", "exit 0");
  const auto r = box.run(kUninstallAnswers);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string head = line(cstep(STEP_UNINSTALL)) +
                           line(cwarn("npm 卸载失败（不是权限问题，未使用 sudo）")) + cwarn("无法启动 npm：");
  const size_t at = r.out.find(kMenuPrompt);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(at + kMenuPrompt.size(), head.size()), head);
  Transcript rest;
  rest.step2 = nothing_found();
  const std::string from_count = rest.text().substr(rest.text().find(cinfo("已清理 ")));
  EXPECT_NE(r.out.find(from_count), std::string::npos) << r.out;
  EXPECT_TRUE(box.commands().empty());
}

// A refused revert is reported with its error text, if any, instead of the
// line that claims it was done; the empty directory still goes.
TEST(Uninstall, FailedPrefixRevertIsReported) {
  for (const std::string& error : {std::string("npm error EACCES: permission denied, open '~/.npmrc'"),
                                   std::string()}) {
    SCOPED_TRACE(error);
    Sandbox box;
    fix_startup_values(box.home());
    const SharedPaths& p = shared_paths();
    set_up_tools(box);
    write_file(box.root() + "/npm_prefix", p.USER_NPM_PREFIX + "\n");
    write_file(box.root() + "/delete_fails", error);
    make_dir(p.USER_NPM_PREFIX);

    Transcript want;
    want.step1 = kUninstalledOk;
    want.step2 = nothing_found();
    want.step3 = line(cinfo("检测到 npm prefix = " + p.USER_NPM_PREFIX + "，回退（npm config delete prefix）")) +
                 line(cwarn("回退 npm prefix 设置失败"));
    if (!error.empty()) want.step3 += line(cwarn(error));
    want.step3 += line(cinfo("已删除空目录：" + p.USER_NPM_PREFIX));
    EXPECT_EQ(run_uninstall(box), want.text());
    EXPECT_EQ(box.commands(),
              (std::vector<std::string>{kLsCmd, kUninstallCmd, "npm config get prefix", "npm config delete prefix"}));
    EXPECT_TRUE(exists(box.root() + "/npm_prefix"));
  }
}

struct PrefixCase {
  std::string name;
  std::string prefix;   // what `npm config get prefix` prints
  int status;           // and its exit status
  std::vector<std::string> dir_content;  // "d:x" an empty subdirectory x, "f:x" an empty file x
  bool has_dir;
  bool reverted;
  bool dir_removed;
};

TEST(Uninstall, PrefixRevertAndEmptyDirectory) {
  const std::vector<PrefixCase> cases = {
      {"user prefix, empty directory", "USER", 0, {}, true, true, true},
      {"user prefix, no directory", "USER", 0, {}, false, true, false},
      {"user prefix, hidden file", "USER", 0, {"f:.keep"}, true, true, false},
      {"user prefix, empty subdirectory", "USER", 0, {"d:bin"}, true, true, false},
      {"trailing slash, empty directory", "USER/", 0, {}, true, false, true},
      {"other prefix, empty directory", "/opt/npm", 0, {}, true, false, true},
      {"other prefix, hidden file", "/opt/npm", 0, {"f:.npmrc"}, true, false, false},
      {"query fails", "USER", 1, {}, true, false, true},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    fix_startup_values(box.home());
    const SharedPaths& p = shared_paths();
    set_up_tools(box);
    std::string prefix = c.prefix;
    if (prefix.rfind("USER", 0) == 0) prefix = p.USER_NPM_PREFIX + prefix.substr(4);
    write_file(box.root() + "/npm_prefix", prefix + "\n");
    write_file(box.root() + "/npm_prefix_status", std::to_string(c.status) + "\n");
    if (c.has_dir) {
      make_dir(p.USER_NPM_PREFIX);
      for (const std::string& entry : c.dir_content) {
        if (entry.rfind("d:", 0) == 0) make_dir(p.USER_NPM_PREFIX + "/" + entry.substr(2));
        if (entry.rfind("f:", 0) == 0) write_file(p.USER_NPM_PREFIX + "/" + entry.substr(2), "");
      }
    }

    Transcript want;
    want.step1 = kUninstalledOk;
    want.step2 = nothing_found();
    std::vector<std::string> commands = {kLsCmd, kUninstallCmd, "npm config get prefix"};
    if (c.reverted) {
      want.step3 = line(cinfo("检测到 npm prefix = " + p.USER_NPM_PREFIX + "，回退（npm config delete prefix）")) +
                   line(csucc("已回退 npm prefix 设置"));
      commands.push_back("npm config delete prefix");
    }
    if (c.dir_removed) want.step3 += line(cinfo("已删除空目录：" + p.USER_NPM_PREFIX));
    EXPECT_EQ(run_uninstall(box), want.text());
    EXPECT_EQ(box.commands(), commands);
    EXPECT_EQ(exists(box.root() + "/npm_prefix"), !c.reverted);
    EXPECT_EQ(exists(p.USER_NPM_PREFIX), c.has_dir && !c.dir_removed);
    for (const std::string& entry : c.dir_content) {
      EXPECT_TRUE(exists(p.USER_NPM_PREFIX + "/" + entry.substr(2))) << entry;
    }
  }
}

// The home's tool entries as the uninstall meets them, each run on a file
// system of the test's own where one is needed.
struct EntryCase {
  std::string name;
  std::function<void(const std::string& home)> prepare;  // as the test
  std::function<void(const std::string& home)> in_child;  // in the program's process
  int removed;
  // The line for each entry, given its path and name, in the listing's order.
  std::function<std::string(const std::string& path, const std::string& name)> want_line;
  std::vector<std::string> gone;  // relative to the home
  std::vector<std::string> kept;
};

// A chain `depth` directories deep below `top`, a file at its bottom.
void make_chain(const std::string& top, int depth) {
  std::string path = top;
  for (int i = 0; i < depth; ++i) path += "/d";
  std::filesystem::create_directories(path);
  write_file(path + "/deepest", "x\n");
}

TEST(Uninstall, ToolEntriesGoOrAreReported) {
  const std::vector<EntryCase> cases = {
      {.name = "a chain 300 levels deep under a limit of 64 descriptors",
       .prepare = [](const std::string& h) { make_chain(h + "/.claude", 300); },
       .in_child =
           [](const std::string&) {
             const rlimit limit{64, 64};
             if (setrlimit(RLIMIT_NOFILE, &limit) != 0) fail_setup("setrlimit");
           },
       .removed = 1, .want_line = [](const std::string& path, const std::string&) { return removed_directory(path); },
       .gone = {".claude"}, .kept = {}},
      {.name = "names that begin with two dots",
       .prepare =
           [](const std::string& h) {
             make_chain(h + "/.claude/..cache", 2);
             write_file(h + "/.claude/...", "x\n");
             write_file(h + "/.claude..json", "{}\n");
           },
       .in_child = {}, .removed = 2,
       .want_line =
           [](const std::string& path, const std::string& name) {
             return name == ".claude" ? removed_directory(path) : removed_entry(path);
           },
       .gone = {".claude", ".claude..json"}, .kept = {}},
      {.name = "a link to a directory",
       .prepare =
           [](const std::string& h) {
             std::filesystem::create_directories(h + "/real/inside");
             ASSERT_EQ(symlink((h + "/real").c_str(), (h + "/.claude").c_str()), 0);
           },
       .in_child = {}, .removed = 0,
       .want_line = [](const std::string& path, const std::string&) { return dir_link_stays(path); }, .gone = {},
       .kept = {".claude", "real/inside"}},
      // A mount point cannot be removed, whoever runs the program.
      {.name = "a directory that stays in part",
       .prepare =
           [](const std::string& h) {
             std::filesystem::create_directories(h + "/.claude/busy");
             write_file(h + "/.claude/settings.json", "{}\n");
             write_file(h + "/.claude-x", "x\n");
           },
       .in_child =
           [](const std::string& h) {
             const std::string why = test_support::mount_small_disk(h + "/.claude/busy", 64 << 10);
             if (!why.empty()) fail_setup(why);
           },
       .removed = 1,
       .want_line =
           [](const std::string& path, const std::string& name) {
             return name == ".claude" ? not_removed(path, std::strerror(EBUSY)) : removed_entry(path);
           },
       .gone = {".claude-x", ".claude/settings.json"}, .kept = {".claude/busy"}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    fix_startup_values(box.home());
    set_up_tools(box);
    const std::string& h = box.home();
    c.prepare(h);
    Transcript want;
    want.step1 = kUninstalledOk;
    for (const std::string& name : tool_entries_as_listed(h)) want.step1 += c.want_line(h + "/" + name, name);

    const auto r = box.run_set_up(kUninstallAnswers, [&] {
      if (c.in_child) c.in_child(h);
    });
    if (r.status == test_support::kSetupFailed) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.status, 0) << r.out;
    want.removed = c.removed;
    want.step2 = nothing_found();
    const size_t at = r.out.find(kMenuPrompt);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at + kMenuPrompt.size()), want.text());
    for (const std::string& name : c.gone) EXPECT_FALSE(exists(h + "/" + name)) << name;
    for (const std::string& name : c.kept) EXPECT_TRUE(exists(h + "/" + name)) << name;
  }
}

// What the uninstall printed after the menu prompt.
std::string after_menu(const test_support::RunOutput& r) {
  const size_t at = r.out.find(kMenuPrompt);
  EXPECT_NE(at, std::string::npos) << r.out;
  return at == std::string::npos ? r.out : r.out.substr(at + kMenuPrompt.size());
}

// ~/.claude with a folder and a file in it, and ~/.claude.json beside.
// The tools set up too; returns the entries in the order the uninstall
// meets them.
std::vector<std::string> fill_tool_entries(Sandbox& box) {
  fix_startup_values(box.home());
  set_up_tools(box);
  const std::string& h = box.home();
  std::filesystem::create_directories(h + "/.claude/projects");
  write_file(h + "/.claude/projects/log.jsonl", "{}\n");
  write_file(h + "/.claude/settings.json", "{}\n");
  write_file(h + "/.claude.json", "{}\n");
  return tool_entries_as_listed(h);
}

// STEP 1 when ~/.claude stays, for `reason`, and ~/.claude.json goes.
std::string step1_keeping_the_folder(const std::string& h, const std::vector<std::string>& listed,
                                     const std::string& reason) {
  std::string step1 = kUninstalledOk;
  for (const std::string& name : listed) {
    step1 += name == ".claude" ? not_removed(h + "/.claude", reason) : removed_entry(h + "/" + name);
  }
  return step1;
}

// A removal the file system refuses, whoever runs the program (the shim
// refuses one name): ~/.claude is reported with that refusal's reason, not
// counted, and the rest still goes.
TEST(Uninstall, RefusedRemovalInsideOrOfTheFolderIsReportedWithItsReason) {
  struct Case {
    std::string name;
    std::string refused;
    std::vector<std::string> kept;  // relative to the home
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {"a file inside", "settings.json", {".claude/settings.json"}, {".claude/projects", ".claude.json"}},
      {"a folder inside", "projects", {".claude/projects"}, {".claude/projects/log.jsonl", ".claude/settings.json"}},
      {"the folder itself", ".claude", {".claude"}, {".claude/projects", ".claude/settings.json", ".claude.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    const std::vector<std::string> listed = fill_tool_entries(box);
    const std::string& h = box.home();

    const auto r = box.run_with_env(kUninstallAnswers, {std::string("LD_PRELOAD=") + DARWIN_SHIM + ":" + FILE_OPS_SHIM,
                                                        "CLAUDE_SETUP_TEST_FAIL_UNLINK=" + c.refused});
    EXPECT_EQ(r.status, 0) << r.out;
    Transcript want;
    want.step1 = step1_keeping_the_folder(h, listed, std::strerror(EPERM));
    want.removed = 1;  // .claude.json
    want.step2 = nothing_found();
    EXPECT_EQ(after_menu(r), want.text());
    for (const std::string& name : c.kept) EXPECT_TRUE(exists(h + "/" + name)) << name;
    for (const std::string& name : c.gone) EXPECT_FALSE(exists(h + "/" + name)) << name;
  }
}

// The removal of ~/.claude held at one open (by the shim) while a folder in
// it moves out of the home or is swapped for a link there: the walk stops
// where it would leave ~/.claude, and nothing outside is touched.
TEST(Uninstall, FolderMovedDuringTheRemovalIsLeftAlone) {
  struct Case {
    std::string name;
    std::string paused_open;  // the name whose open is held
    std::function<void(const std::string& h, const std::string& outside)> change;
    bool moved_outside;  // the folder is now in `outside`
  };
  const Case cases[] = {
      // Its walk is done and about to go up through "..", which now leads outside.
      {"moved out of the home", "..",
       [](const std::string& h, const std::string& outside) {
         ASSERT_EQ(std::rename((h + "/.claude/projects").c_str(), (outside + "/projects").c_str()), 0);
       },
       true},
      // Found a folder, a link by the time it is opened.
      {"swapped for a link to a folder outside", "projects",
       [](const std::string& h, const std::string& outside) {
         ASSERT_EQ(std::rename((h + "/.claude/projects").c_str(), (h + "/projects-was-here").c_str()), 0);
         make_link(outside, h + "/.claude/projects");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    const std::vector<std::string> listed = fill_tool_entries(box);
    const std::string& h = box.home();
    // Names that the walk of ~/.claude would remove, were it led here.
    const std::string outside = box.root() + "/outside";
    make_dir(outside);
    write_file(outside + "/settings.json", "kept\n");
    write_file(outside + "/log.jsonl", "kept\n");

    const std::string marker = box.root() + "/open-paused";
    const std::string release = box.root() + "/open-released";
    auto run = std::async(std::launch::async, [&] {
      return box.run_with_env(kUninstallAnswers, {std::string("LD_PRELOAD=") + DARWIN_SHIM + ":" + OPEN_PAUSE_SHIM,
                                                  "OPEN_PAUSE_NAME=" + c.paused_open, "OPEN_PAUSE_MARKER=" + marker,
                                                  "OPEN_PAUSE_RELEASE=" + release});
    });
    const bool paused = test_support::wait_for_file(marker);
    if (paused) c.change(h, outside);
    write_file(release, "");
    const auto r = run.get();
    ASSERT_TRUE(paused) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    Transcript want;
    want.step1 = step1_keeping_the_folder(h, listed, "删除途中目录被移走");
    want.removed = 1;  // .claude.json
    want.step2 = nothing_found();
    EXPECT_EQ(after_menu(r), want.text());
    std::set<std::string> left = {"settings.json", "log.jsonl"};
    if (c.moved_outside) left.insert("projects");
    EXPECT_EQ(test_support::names_in(outside), left);
    EXPECT_TRUE(exists(h + "/.claude"));
  }
}

// A shell file that cannot be read, or not rewritten, gets the line that
// says so and no other: its block is still there.
TEST(Uninstall, ShellFileThatCannotBeCleanedGetsNoResultLine) {
  for (const bool full_disk : {false, true}) {
    SCOPED_TRACE(full_disk ? "full disk" : "FIFO in place of ~/.zshrc");
    Sandbox box;
    fix_startup_values(box.home());
    const SharedPaths& p = shared_paths();
    set_up_tools(box);
    const std::string block = build_env_block(BASE_URL, "sk-key", p.USER_NPM_BIN);
    const std::string no_room = std::strerror(ENOSPC);
    Transcript want;
    want.step1 = kUninstalledOk;
    if (full_disk) {
      for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) {
        want.step2 += line(cwarn("备份 " + path + " 失败：" + no_room)) + line(cwarn("无法改写 " + path + "：" + no_room));
      }
    } else {
      // Only the backup that was written is named.
      want.step2 = line(cwarn("备份 " + p.ENV_ZSH + " 失败：" + kNotRegularFile)) +
                   line(cwarn("无法读取 " + p.ENV_ZSH + "：" + kNotRegularFile)) +
                   line(cinfo("已备份 " + p.ENV_BASH + " -> " + p.ENV_BASH + ".bak")) +
                   line(csucc(p.ENV_BASH + " 已删除 1 处相关配置")) + key_in_backups(p.ENV_BASH + ".bak");
    }
    const auto fill = [&] {
      if (full_disk) {
        write_file(p.ENV_ZSH, "export EDITOR=vim\n" + block, 0600);
      } else {
        mkfifo(p.ENV_ZSH.c_str(), 0600);
      }
      write_file(p.ENV_BASH, block, 0600);
    };
    if (!full_disk) fill();
    const auto r = box.run_set_up(kUninstallAnswers, [&] {
      if (!full_disk) return;
      const std::string why = test_support::mount_small_disk(box.home(), 256 << 10);
      if (!why.empty()) fail_setup(why);
      fill();
      if (!test_support::fill_disk(box.home() + "/filler")) fail_setup("cannot fill the disk");
    });
    if (r.status == test_support::kSetupFailed) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.status, 0) << r.out;
    const size_t at = r.out.find(kMenuPrompt);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at + kMenuPrompt.size()), want.text());
  }
}

}  // namespace
}  // namespace claude_setup
