// The program at a real terminal: hidden key entry, input typed ahead and Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/steps.h"
#include "test_support/process_wait.h"
#include "test_support/program_lines.h"
#include "test_support/pty_session.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::PtySession;
using test_support::screen_ends_with;
using test_support::Sandbox;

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
  ASSERT_TRUE(pty.wait_for(cstep(STEP_NODE_CHECK))) << pty.screen();
  const std::string masked = cinfo("已读取密钥：****cret（共 14 个字符）");
  EXPECT_NE(pty.screen().find(kKeyPrompt + "\r\n" + masked + "\r\n\r\n" + cstep(STEP_NODE_CHECK)),
            std::string::npos)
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
      // Sent from outside, the signal must not overtake what was typed.
      ASSERT_TRUE(pty.wait_until_taken_in()) << c.name;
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
  ASSERT_TRUE(pty.wait_for(cstep(STEP_NODE_CHECK), 10000, before_fg)) << pty.screen();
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
    std::string typed;        // answers at the menu and the network prompt
    std::string key;          // typed at the key prompt; empty: not reached
    std::string prompt;       // what is on screen when Ctrl+C comes
  };
  const Case cases[] = {
      {"menu", "", "", kMenuPrompt},
      {"empty key pause", "\n\n", "\n", colored(SGR_DIM, "按回车键退出...")},
      {"final pause", "\n2\n", "key\n", colored(SGR_DIM, "全部完成。按回车键关闭窗口...")},
  };
  for (const Case& c : cases) {
    Sandbox box;
    add_happy_tools(box);
    PtySession pty(box.environment());
    ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << c.name;
    pty.send(c.typed);
    if (!c.key.empty()) {
      ASSERT_TRUE(pty.wait_for(kKeyPrompt)) << c.name << "\n" << pty.screen();
      pty.send(c.key);
    }
    ASSERT_TRUE(pty.wait_for(c.prompt, 30000)) << c.name << "\n" << pty.screen();
    pty.send_interrupt();
    EXPECT_EQ(pty.wait_exit(), 1) << c.name;
    EXPECT_TRUE(screen_ends_with(pty.screen(), c.prompt + kInterrupted)) << c.name << "\n" << pty.screen();
  }
}

// The key is the line typed at its prompt: a line typed ahead before the
// prompt showed is not taken for it, and what follows the key's line does not
// reach the commands that run next (a check by node of the terminal's input).
TEST(Terminal, TheKeyIsTheLineTypedAtItsPrompt) {
  Sandbox box;
  add_happy_tools(box);
  const std::string pending = box.root() + "/pending";
  box.add_fake("node", "bash -c 'read -t 0' && touch " + test_support::sh_quote(pending) + "\necho v20.11.1");
  PtySession pty(box.environment());
  ASSERT_TRUE(pty.wait_for(kMenuPrompt)) << pty.screen();
  pty.send("\n2\nsk-typed-ahead\n");
  ASSERT_TRUE(pty.wait_for(kKeyPrompt)) << pty.screen();
  pty.send("sk-at-the-prompt\nleft-over\n");
  ASSERT_TRUE(pty.wait_for("全部完成。按回车键关闭窗口...", 30000)) << pty.screen();
  pty.send("\n");
  EXPECT_EQ(pty.wait_exit(), 0) << pty.screen();
  EXPECT_NE(test_support::read_file(box.home() + "/.zshrc").find("ANTHROPIC_API_KEY=\"sk-at-the-prompt\""),
            std::string::npos);
  EXPECT_FALSE(test_support::exists(pending)) << "the line after the key waited for the next reader";
}

// A fake's step that goes on only once the test lets it (bounded, 60 s).
const std::string kWaitForGo =
    "i=0; while [ ! -e \"$SANDBOX/go\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n";

// npm whose global install takes until the test lets it go on, then exits `code`.
// A failing install fails for want of permission, so that the fallbacks and
// the sudo question follow.
void add_held_npm_install(Sandbox& box, int code) {
  box.add_fake("npm", "case \"$*\" in\n"
                      "  --version) echo 10.2.4 ;;\n"
                      "  \"config get prefix\") echo /usr/local ;;\n"
                      "  \"install -g @anthropic-ai/claude-code\") " + kWaitForGo +
                          (code != 0 ? "printf 'npm error code EACCES\\nnpm error syscall mkdir\\n' >&2; " : "") + "exit " + std::to_string(code) +
                          " ;;\n"
                      "esac\n"
                      "exit 0");
}

// An Enter typed while a step runs, or a key pasted with a line end and
// followed by Enter, answers none of the questions that come after: each still
// waits when it shows (Ctrl+C there ends the run with the question on screen).
TEST(Terminal, InputTypedAheadAnswersNoLaterQuestion) {
  struct Case {
    const char* name;
    std::function<void(Sandbox&)> tools;
    std::string key;      // typed at the key prompt
    std::string running;  // the line after which a held step runs and Enter is typed; empty: none
    std::string question;
  };
  const std::string package_step = cstep(STEP_PACKAGE);
  const Case cases[] = {
      {"Enter during the install, final pause",
       [](Sandbox& box) {
         add_happy_tools(box);
         add_held_npm_install(box, 0);
       },
       "sk-test\n", package_step, colored(SGR_DIM, "全部完成。按回车键关闭窗口...")},
      {"Enter during the failing install, sudo question",
       [](Sandbox& box) {
         add_happy_tools(box);
         add_held_npm_install(box, 1);
       },
       "sk-test\n", package_step, kSudoPrompt},
      {"key with two line ends, sudo question",
       [](Sandbox& box) {
         add_happy_tools(box);
         box.add_fake("npm", "[ \"$1\" = --version ] && echo 10.2.4 && exit 0\n"
                             "[ \"$1\" = install ] && printf 'npm error code EACCES\\nnpm error syscall mkdir\\n' >&2 && exit 1\n"
                             "[ \"$*\" = 'config get prefix' ] && echo /usr/local\nexit 0");
       },
       "sk-test\n\n", "", kSudoPrompt},
      {"Enter while the download page opens, the wait after it",
       [](Sandbox& box) {
         test_support::add_serving_curl(box);
         mkdir((box.root() + "/served").c_str(), 0755);
         test_support::write_file(box.root() + "/served/brew-install.sh", "exit 1");
         test_support::write_file(box.root() + "/served/nvm-install.sh", "exit 1");
         box.add_fake("open", kWaitForGo);
       },
       "sk-test\n", cwarn("自动安装失败，将打开 Node.js 官方下载页，请下载 LTS 的 .pkg 并完成安装后继续"),
       colored(SGR_WARN, "完成 .pkg 安装后，按回车键继续校验...")},
  };
  for (const Case& c : cases) {
    Sandbox box;
    c.tools(box);
    PtySession pty(box.environment());
    reach_key_prompt(pty);
    pty.send(c.key);
    if (!c.running.empty()) {
      ASSERT_TRUE(pty.wait_for(c.running + "\r\n", 20000)) << c.name << "\n" << pty.screen();
      pty.send("\n");
      // The Enter now waits in the terminal's input (unechoed while the step runs).
      ASSERT_TRUE(pty.wait_until_taken_in()) << c.name;
      test_support::write_file(box.root() + "/go", "");
    }
    ASSERT_TRUE(pty.wait_for(c.question, 30000)) << c.name << "\n" << pty.screen();
    pty.send_interrupt();
    EXPECT_EQ(pty.wait_exit(), 1) << c.name << "\n" << pty.screen();
    EXPECT_TRUE(screen_ends_with(pty.screen(), c.question + kInterrupted)) << c.name << "\n" << pty.screen();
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
    reach_key_prompt(pty);
    pty.send("key\n");
    ASSERT_TRUE(pty.wait_for(cstep(STEP_NODE_CHECK))) << c.name;
    // Wait until the fake has really started.
    const std::optional<pid_t> child = test_support::wait_for_pid_file(box.root() + "/child.pid");
    ASSERT_TRUE(child) << c.name;
    pty.send_interrupt();
    EXPECT_EQ(pty.wait_exit(10000), 1) << c.name;
    EXPECT_TRUE(screen_ends_with(pty.screen(), kInterrupted)) << c.name << "\n" << pty.screen();
    EXPECT_TRUE(test_support::wait_until_ended(*child)) << c.name << ": child " << *child << " outlived the program";
  }
}

}  // namespace
}  // namespace claude_setup
