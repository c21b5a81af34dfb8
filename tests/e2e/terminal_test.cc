// The program at a real terminal: hidden key entry and Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/messages.h"
#include "test_support/program_lines.h"
#include "test_support/pty_session.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::PtySession;
using test_support::screen_ends_with;
using test_support::Sandbox;

const std::string kKeyPrompt = "请输入你的 API 密钥（将写入 shell 配置文件，明文保存）：";
const std::string kNetworkPrompt = colored(SGR_WARN, "请选择 [1/2]：");

// A sandbox whose install runs through to the end with fake tools.
void add_happy_tools(Sandbox& box) {
  test_support::add_working_node(box);
  box.add_fake("claude", "echo 2.0.0");
}

void reach_key_prompt(PtySession& pty) {
  ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
  pty.send("\n");
  ASSERT_TRUE(pty.wait_for(kNetworkPrompt)) << pty.screen();
  pty.send("2\n");
  ASSERT_TRUE(pty.wait_for(kKeyPrompt)) << pty.screen();
}

TEST(Terminal, KeyIsNotEchoedAndOutputGoesOnOnANewLine) {
  Sandbox box;
  add_happy_tools(box);
  PtySession pty(box.environment());
  reach_key_prompt(pty);
  EXPECT_FALSE(pty.echo_enabled());
  pty.send("sk-very-secret\n");
  ASSERT_TRUE(pty.wait_for(cstep(3, "检查 Node.js / npm"))) << pty.screen();
  EXPECT_NE(pty.screen().find(kKeyPrompt + "\r\n\r\n" + cstep(3, "检查 Node.js / npm")), std::string::npos)
      << pty.screen();
  ASSERT_TRUE(pty.wait_for("全部完成。按回车键关闭窗口...", 30000)) << pty.screen();
  EXPECT_TRUE(pty.echo_enabled());
  pty.send("\n");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(pty.screen().find("sk-very-secret"), std::string::npos);
}

TEST(Terminal, InterruptDuringKeyEntryRestoresEcho) {
  Sandbox box;
  add_happy_tools(box);
  PtySession pty(box.environment());
  reach_key_prompt(pty);
  ASSERT_FALSE(pty.echo_enabled());
  pty.send("half-typed");
  pty.send_interrupt();
  EXPECT_EQ(pty.wait_exit(), 1);
  EXPECT_TRUE(pty.echo_enabled());
  EXPECT_TRUE(screen_ends_with(pty.screen(), kKeyPrompt + kInterrupted)) << pty.screen();
  EXPECT_TRUE(box.commands().empty());
}

// However the program is told to end at the hidden prompt, the terminal is
// left echoing.
TEST(Terminal, EndingSignalsAtTheHiddenPromptLeaveEchoOn) {
  struct Case {
    const char* name;
    int sig;            // sent with kill() when `typed` is empty
    std::string typed;  // a key that makes the terminal send the signal
    int status;
  };
  const Case cases[] = {
      {"Ctrl+C", SIGINT, "\x03", 1},
      {"SIGTERM", SIGTERM, "", 1},
      {"SIGHUP", SIGHUP, "", 1},
      {"Ctrl+\\", SIGQUIT, "\x1c", 1},
  };
  for (const Case& c : cases) {
    Sandbox box;
    add_happy_tools(box);
    PtySession pty(box.environment());
    reach_key_prompt(pty);
    ASSERT_FALSE(pty.echo_enabled()) << c.name;
    pty.send("half-typed");
    if (c.typed.empty()) {
      ASSERT_EQ(kill(pty.pid(), c.sig), 0);
    } else {
      pty.send(c.typed);
    }
    EXPECT_EQ(pty.wait_exit(), c.status) << c.name;
    EXPECT_TRUE(pty.echo_enabled()) << c.name;
    if (c.status == 1) {
      EXPECT_TRUE(screen_ends_with(pty.screen(), kKeyPrompt + kInterrupted)) << c.name << "\n" << pty.screen();
    }
    EXPECT_EQ(pty.screen().find("half-typed"), std::string::npos) << c.name;
    EXPECT_TRUE(box.commands().empty()) << c.name;
  }
}

// Ctrl+Z at the hidden prompt, then `fg` in a job-control shell: the shell
// gets a normal terminal meanwhile, and what is typed after `fg` stays hidden.
TEST(Terminal, SuspendAndResumeAtTheHiddenPromptKeepTheKeyHidden) {
  Sandbox box;
  add_happy_tools(box);
  std::vector<std::string> env = box.environment();
  env.push_back("PS1=shell$ ");
  const std::string bash = box.root() + "/sysbin/bash";
  PtySession pty(env, {bash, "--norc", "--noprofile", "-i"});
  ASSERT_TRUE(pty.wait_for("shell$ ")) << pty.screen();
  pty.send(std::string(CLAUDE_SETUP_BIN) + "\n");
  reach_key_prompt(pty);
  ASSERT_FALSE(pty.echo_enabled());
  pty.send("sk-before-");
  pty.send("\x1a");
  ASSERT_TRUE(pty.wait_for("Stopped")) << pty.screen();
  ASSERT_TRUE(pty.wait_for("shell$ ", 10000, pty.screen().find("Stopped"))) << pty.screen();

  const size_t before_fg = pty.screen().size();
  pty.send("fg\n");
  // bash names the job it resumes; then the program turns echo off again.
  ASSERT_TRUE(pty.wait_for(CLAUDE_SETUP_BIN, 10000, before_fg)) << pty.screen();
  ASSERT_TRUE(pty.wait_for_echo(false)) << "echo stayed on after fg\n" << pty.screen();
  pty.send("sk-after-fg\n");
  ASSERT_TRUE(pty.wait_for(cstep(3, "检查 Node.js / npm"), 10000, before_fg)) << pty.screen();
  ASSERT_TRUE(pty.wait_for("全部完成。按回车键关闭窗口...", 30000)) << pty.screen();
  const size_t before_end = pty.screen().size();
  pty.send("\n");
  ASSERT_TRUE(pty.wait_for("shell$ ", 10000, before_end)) << pty.screen();
  pty.send("echo \"exit=$?\"\n");  // the status of fg is the program's
  ASSERT_TRUE(pty.wait_for("exit=0")) << pty.screen();
  pty.send("exit\n");
  EXPECT_EQ(pty.wait_exit(), 0);

  EXPECT_EQ(pty.screen().find("sk-before"), std::string::npos) << pty.screen();
  EXPECT_EQ(pty.screen().find("sk-after"), std::string::npos) << pty.screen();
  // The terminal dropped the half line at Ctrl+Z; the key is what came after fg.
  EXPECT_NE(test_support::read_file(box.home() + "/.zshrc").find("ANTHROPIC_API_KEY=\"sk-after-fg\""),
            std::string::npos);
}

TEST(Terminal, InterruptAtMenuAndAtPauses) {
  struct Case {
    const char* name;
    std::string typed;        // answers before the prompt that gets Ctrl+C
    std::string prompt;       // what is on screen when Ctrl+C comes
  };
  const Case cases[] = {
      {"menu", "", kMenuPrompt},
      {"empty key pause", "\n\n\n", colored(SGR_DIM, "按回车键退出...")},
      {"final pause", "\n2\nkey\n", colored(SGR_DIM, "全部完成。按回车键关闭窗口...")},
  };
  for (const Case& c : cases) {
    Sandbox box;
    add_happy_tools(box);
    PtySession pty(box.environment());
    ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << c.name;
    pty.send(c.typed);
    ASSERT_TRUE(pty.wait_for(c.prompt, 30000)) << c.name << "\n" << pty.screen();
    pty.send_interrupt();
    EXPECT_EQ(pty.wait_exit(), 1) << c.name;
    EXPECT_TRUE(screen_ends_with(pty.screen(), c.prompt + kInterrupted)) << c.name << "\n" << pty.screen();
  }
}

// A child that is running when Ctrl+C comes is ended before the program ends,
// also one that ignores the interrupt.
TEST(Terminal, InterruptWhileAChildRunsLeavesNoChild) {
  struct Case {
    const char* name;
    std::string node_body;
  };
  const Case cases[] = {
      {"obeys SIGINT", "echo $$ > \"$SANDBOX/child.pid\"\nexec sleep 60"},
      {"ignores SIGINT", "trap '' INT\necho $$ > \"$SANDBOX/child.pid\"\nexec sleep 60"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.add_fake("node", c.node_body);
    PtySession pty(box.environment());
    ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << c.name;
    pty.send("\n2\nkey\n");
    ASSERT_TRUE(pty.wait_for(cstep(3, "检查 Node.js / npm"))) << c.name;
    // Wait until the fake has really started.
    std::string pid_text;
    for (int i = 0; i < 200 && pid_text.empty(); ++i) {
      if (test_support::exists(box.root() + "/child.pid")) pid_text = test_support::read_file(box.root() + "/child.pid");
      usleep(20000);
    }
    ASSERT_FALSE(pid_text.empty()) << c.name;
    const pid_t child = std::stoi(pid_text);
    pty.send_interrupt();
    EXPECT_EQ(pty.wait_exit(10000), 1) << c.name;
    EXPECT_TRUE(screen_ends_with(pty.screen(), kInterrupted)) << c.name << "\n" << pty.screen();
    errno = 0;
    EXPECT_EQ(kill(child, 0), -1) << c.name << ": child " << child << " outlived the program";
    EXPECT_EQ(errno, ESRCH) << c.name;
  }
}

}  // namespace
}  // namespace claude_setup
