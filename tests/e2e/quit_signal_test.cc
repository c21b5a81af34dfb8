// Ctrl+\ (SIGQUIT) ends the run in the same order as Ctrl+C: a running
// command is ended, echo is on, the run ends with "用户中断" and status 1; in
// the middle of a shell file's write it waits until the file is whole, and
// no temporary file is left. Each case signals at a moment the program
// shows: a pid file its command wrote, a prompt, or a write held by the
// tests' write-pause shim.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/startup_values.h"
#include "console/messages.h"
#include "shellrc/env_block.h"
#include "shellrc/env_block_removal.h"
#include "test_support/process_wait.h"
#include "test_support/program_lines.h"
#include "test_support/pty_session.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::exists;
using test_support::PtySession;
using test_support::names_in;
using test_support::read_file;
using test_support::Sandbox;
using test_support::screen_ends_with;
using test_support::write_file;

const std::string kCtrlBackslash = "\x1c";
constexpr auto kPatience = std::chrono::seconds(20);

// Polls `done` until it holds; false when it never did within kPatience.
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The value of `field` in /proc/<pid>/status, or empty.
std::string status_field(pid_t pid, const std::string& field) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  if (!exists(path)) return "";
  for (const std::string& line : test_support::split_lines(read_file(path))) {
    if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
  }
  return "";
}

// `sig` waits, held, for the process; or the process has already ended.
bool pending_or_ended(pid_t pid, int sig) {
  if (test_support::process_ended(pid)) return true;
  const std::string mask = status_field(pid, "ShdPnd");
  const unsigned long long bits = mask.empty() ? 0 : std::strtoull(mask.c_str(), nullptr, 16);
  return (bits >> (sig - 1) & 1) != 0;
}

std::optional<pid_t> pid_in(const std::string& path) {
  if (!exists(path)) return std::nullopt;
  const std::string text = read_file(path);
  if (text.empty() || text.back() != '\n') return std::nullopt;
  return std::stoi(text);
}

// npm whose install blocks while $SANDBOX/install_blocks exists (see
// blocking_npm_install).
const std::string kFakeNpm = R"SH(S="$SANDBOX"
case "$*" in
  --version) echo 10.2.4 ;;
  "install -g @anthropic-ai/claude-code")
)SH" + test_support::blocking_npm_install(R"("$S")") + R"SH( ;;
esac
exit 0)SH";

TEST(QuitSignal, DuringTheInstallEndsInOrderAndLeavesNoProcess) {
  for (const bool at_sudo_question : {false, true}) {
    const std::string context = at_sudo_question ? "at the sudo question" : "while npm install runs";
    SCOPED_TRACE(context);
    Sandbox box;
    box.add_fake("node", "echo v20.11.1");
    box.add_fake("npm", kFakeNpm);
    box.add_fake("sudo", "exit 0");
    box.link_system_tool("mkfifo");
    if (!at_sudo_question) write_file(box.root() + "/install_blocks", "");
    PtySession pty(box.environment());
    ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
    pty.send("\n2\n");
    ASSERT_TRUE(pty.wait_for(kKeyPrompt)) << pty.screen();
    pty.send("sk-test-key\n");
    if (at_sudo_question) {
      ASSERT_TRUE(pty.wait_for(kSudoPrompt)) << pty.screen();
    } else {
      ASSERT_TRUE(test_support::wait_for_pid_file(box.root() + "/child.pid")) << pty.screen();
    }
    pty.send(kCtrlBackslash);
    EXPECT_EQ(pty.wait_exit(), 1) << pty.screen();
    EXPECT_TRUE(pty.echo_enabled());
    EXPECT_TRUE(screen_ends_with(pty.screen(), kInterrupted)) << pty.screen();
    for (const char* name : {"child.pid", "grandchild.pid"}) {
      if (const std::optional<pid_t> pid = pid_in(box.root() + "/" + name)) {
        EXPECT_TRUE(test_support::wait_until_ended(*pid)) << name << " " << *pid << " outlived the run";
      }
    }
  }
}

// The uninstall, held inside the write of the file whose name matches
// `paused_write` when Ctrl+\ comes; released once the signal is pending.
TEST(QuitSignal, DuringTheShellFileWritesLeavesTheFileWholeAndNoTemporaryFile) {
  struct Case {
    std::string name;
    bool with_block;    // ~/.zshrc holds a block to remove
    bool second_name;   // ~/.zshrc has a second hard link (rewritten in place)
    std::string paused_write;
  };
  const Case cases[] = {
      {"backup of a regular file", false, false, ".zshrc.bak.??????"},
      {"rewrite of a regular file", true, false, ".zshrc.??????"},
      {"backup of a file with a second name", true, true, ".zshrc.bak.??????"},
      {"in-place rewrite of a file with a second name", true, true, ".zshrc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    fix_startup_values(box.home());
    const SharedPaths& p = shared_paths();
    test_support::add_working_node(box);
    std::string old_text;
    for (int i = 0; old_text.size() < (size_t{1} << 20); ++i) old_text += "alias l" + std::to_string(i) + "='ls'\n";
    if (c.with_block) old_text += build_env_block(BASE_URL, "sk-secret", p.USER_NPM_BIN);
    const std::string new_text = _remove_env_block_from_text(old_text, false).first;
    write_file(p.ENV_ZSH, old_text, 0600);
    std::set<std::string> names = {".zshrc"};
    if (c.second_name) {
      ASSERT_EQ(link(p.ENV_ZSH.c_str(), (box.home() + "/zshrc-second-name").c_str()), 0);
      names.insert("zshrc-second-name");
    }
    const std::string marker = box.root() + "/write-paused";
    const std::string release = box.root() + "/write-released";
    std::vector<std::string> env = box.environment();
    for (std::string& e : env) {
      if (e.rfind("LD_PRELOAD=", 0) == 0) e += std::string(":") + WRITE_PAUSE_SHIM;
    }
    env.push_back("WRITE_PAUSE_NAME=" + c.paused_write);
    env.push_back("WRITE_PAUSE_MARKER=" + marker);
    env.push_back("WRITE_PAUSE_RELEASE=" + release);

    PtySession pty(env);
    ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
    pty.send("2\n");
    ASSERT_TRUE(eventually([&] { return exists(marker); })) << pty.screen();
    pty.send(kCtrlBackslash);
    const bool held = eventually([&] { return pending_or_ended(pty.pid(), SIGQUIT); });
    write_file(release, "");
    ASSERT_TRUE(held) << "the signal never reached the program";
    EXPECT_EQ(pty.wait_exit(), 1) << pty.screen();
    EXPECT_TRUE(pty.echo_enabled());
    EXPECT_TRUE(screen_ends_with(pty.screen(), kInterrupted)) << pty.screen();

    const std::string now = read_file(p.ENV_ZSH);
    EXPECT_TRUE(now == old_text || now == new_text) << now.size() << " bytes, neither the old nor the new text";
    if (exists(p.ENV_ZSH + ".bak")) {
      names.insert(".zshrc.bak");
      EXPECT_EQ(read_file(p.ENV_ZSH + ".bak"), old_text) << "a backup cut short";
    }
    EXPECT_EQ(names_in(box.home()), names) << "a temporary file was left";
  }
}

}  // namespace
}  // namespace claude_setup
