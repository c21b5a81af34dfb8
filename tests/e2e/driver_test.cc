// The start screen, the menu, the key prompt and the exit statuses, seen
// from outside through the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "config/startup_values.h"
#include "console/messages.h"
#include "console/steps.h"
#include "shellrc/env_block.h"
#include "test_support/program_lines.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::Sandbox;


std::string start_screen() {
  return rule_line() + "\n" + banner_text() + colored(SGR_TITLE, "请选择操作：") + "\n" + "1) 全新安装\n" +
         "2) 卸载并清理（含环境变量自动移除）\n" + kMenuPrompt;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(Driver, NotMacosPrintsOnlyTheErrorLine) {
  Sandbox box;
  const auto r = box.run("\n\n", /*darwin=*/false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, cerr("检测到当前系统非 macOS，脚本退出。") + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(Driver, StartScreenOpensWithTwoRuleLines) {
  Sandbox box;
  const auto r = box.run("");
  EXPECT_TRUE(starts_with(r.out, start_screen())) << r.out;
  EXPECT_TRUE(starts_with(r.out, rule_line() + "\n" + rule_line() + "\n"));
  EXPECT_EQ(r.err, "");
}

TEST(Driver, MenuAnswerSelectsTheOperation) {
  struct Case {
    std::string answer;
    bool uninstall;
  };
  const Case cases[] = {
      {"2", true},     {" 2 ", true},  {"\u30002\u3000", true}, {"1", false}, {"", false},
      {"02", false},   {"3", false},   {"\uff12", false} /* full-width two */, {"x", false},
  };
  const std::string install_next = kMenuPrompt + "\n" + cstep(STEP_NETWORK) + "\n";
  const std::string uninstall_next = kMenuPrompt + cstep(STEP_UNINSTALL) + "\n";
  for (const Case& c : cases) {
    Sandbox box;
    // Only the menu answer is given: every later prompt then sees the end of input.
    const auto r = box.run(c.answer + "\n");
    EXPECT_EQ(r.status, 0) << c.answer;
    const std::string& want = c.uninstall ? uninstall_next : install_next;
    EXPECT_NE(r.out.find(want), std::string::npos) << "answer [" << c.answer << "]\n" << r.out;
  }
}

// Keys that stop the install before anything runs or is written: none at
// all, keys that could not have been meant (escape sequences of arrow keys,
// other control characters, bytes that are not UTF-8, invisible characters
// that come with a paste) and keys that hold the markers' text.
TEST(Driver, KeysThatStopTheInstallBeforeAnythingIsChanged) {
  const std::string kEmpty = "未输入密钥，安装中止";
  const std::string kInvalid = "密钥包含不可见字符或无效字符，安装中止";
  const std::pair<std::string, std::string> cases[] = {
      {"", kEmpty},
      {"   ", kEmpty},
      {"\u3000", kEmpty},
      {" \t\u3000 ", kEmpty},
      {"sk-abc\x1b[Ddef", kInvalid},           // left arrow
      {"\x1b[A", kInvalid},                    // only an up arrow
      {std::string("sk-\0abc", 7), kInvalid},  // NUL
      {"sk-abc\x7f", kInvalid},                // DEL
      {"sk-\x01\x1f-abc", kInvalid},
      {"sk-a\tb", kInvalid},                   // a tab inside (around it, it is trimmed)
      {"sk-\xff\xfe-abc", kInvalid},           // not UTF-8
      {"  sk-\xe4\xb8  ", kInvalid},           // a cut-off character
      {"sk-\u009b[D-abc", kInvalid},           // C1: eight-bit CSI
      {"sk-\u0085abc", kInvalid},              // C1: next line
      {"sk-\u00adabc", kInvalid},              // soft hyphen
      {"sk-\u200babc", kInvalid},              // zero-width space
      {"sk-\u200eabc", kInvalid},              // left-to-right mark
      {"sk-\u202eabc", kInvalid},              // right-to-left override
      {"sk-\u2060abc", kInvalid},              // word joiner
      {"sk-\u2066abc", kInvalid},              // left-to-right isolate
      {"\ufeffsk-abc", kInvalid},              // byte order mark at the start
      {"sk-abc\ufeff", kInvalid},              // and at the end: not white space
      {"sk-\u2028abc", kInvalid},              // line separator
      {"sk-\u2029abc", kInvalid},              // paragraph separator
      {"sk-\u00a0no-break", kInvalid},         // spaces other than U+0020
      {"sk-\u3000abc", kInvalid},              // (at the ends they are trimmed)
      {"sk-\u061cabc", kInvalid},              // Arabic letter mark
      {"sk-abc\U000e0041\U000e007f", kInvalid},  // tag characters
      {"sk-abc# ==== Claude Code 环境变量（自动写入） END ====", kInvalid},
      {"# ==== Claude Code 环境变量（自动写入）", kInvalid},
  };
  for (const auto& [key, error] : cases) {
    Sandbox box;
    test_support::add_working_node(box);
    box.add_fake("claude", "echo 1.0.0");
    const auto r = box.run("\n\n" + key + "\n\n");
    EXPECT_EQ(r.status, 0);
    const std::string want_tail = cstep(STEP_KEY) + "\n" +
                                  "请输入你的 API 密钥（将写入 shell 配置文件，明文保存）：\n" + cerr(error) + "\n" +
                                  colored(SGR_DIM, "按回车键退出...");
    EXPECT_TRUE(ends_with(r.out, want_tail)) << r.out;
    EXPECT_TRUE(box.commands().empty());
    EXPECT_FALSE(test_support::exists(box.home() + "/.zshrc"));
    EXPECT_FALSE(test_support::exists(box.home() + "/.bash_profile"));
  }
}

TEST(Driver, NetworkChoiceIsEchoed) {
  struct Case {
    std::string answer;
    std::string label;
  };
  for (const Case& c : {Case{"", "国内"}, Case{"1", "国内"}, Case{"2", "国外"}}) {
    Sandbox box;
    const auto r = box.run("\n" + c.answer + "\n");
    EXPECT_NE(r.out.find(colored(SGR_WARN, "请选择 [1/2]：") + cinfo("已选择：" + c.label + " 网络") + "\n\n" +
                         cstep(STEP_KEY)),
              std::string::npos)
        << r.out;
  }
}

// The hidden key is confirmed by its last four characters and its length,
// so that a key pasted twice shows; a short key only by its length. Nothing
// else of it reaches the screen.
TEST(Driver, AcceptedKeyIsConfirmedMasked) {
  struct Case {
    std::string typed;
    std::string shown;
    std::string hidden;  // a part of the key that must not show
  };
  const Case cases[] = {
      {"sk-ant-abc123sk-ant-abc123", "****c123（共 26 个字符）", "sk-ant-abc123sk"},
      {"  sk-ant-xyz  ", "****-xyz（共 10 个字符）", "sk-ant"},
      {"　sk-12345　", "****（共 8 个字符）", "sk-12345"},
      {"中文密钥-测试一二", "****测试一二（共 9 个字符）", "中文密钥"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    test_support::add_working_node(box);
    box.add_fake("claude", "echo 1.0.0");
    const auto r = box.run("\n2\n" + c.typed + "\n\n");
    EXPECT_EQ(r.status, 0) << c.typed;
    const std::string want = kKeyPrompt + "\n" + cinfo("已读取密钥：" + c.shown) + "\n\n" +
                             cstep(STEP_NODE_CHECK) + "\n";
    EXPECT_NE(r.out.find(want), std::string::npos) << c.typed << "\n" << r.out;
    EXPECT_EQ(r.out.find(c.hidden), std::string::npos) << c.typed << "\n" << r.out;
  }
}

// Keys that look unusual but show as typed go into both files literally,
// plain spaces inside them included.
TEST(Driver, KeysThatStayAsTyped) {
  const std::string keys[] = {
      "sk-ant inner  spaces",
      "中文密钥-测试",
      R"(sk-"double"'single')",
      "sk-$HOME-$(id)-${PATH}",
      R"(sk-back\slash\)",
      "sk-\u00a9\U0001f600-emoji",
      "sk-# ==== Claude Code",
  };
  for (const std::string& key : keys) {
    Sandbox box;
    test_support::add_working_node(box);
    box.add_fake("claude", "echo 1.0.0");
    const auto r = box.run("\n2\n " + key + " \n\n");
    EXPECT_EQ(r.status, 0) << key;
    EXPECT_EQ(r.out.find("密钥包含不可见字符或无效字符"), std::string::npos) << key << "\n" << r.out;
    EXPECT_NE(r.out.find(csucc("环境就绪！使用方法：")), std::string::npos) << key << "\n" << r.out;
    for (const std::string file : {"/.zshrc", "/.bash_profile"}) {
      const std::string text = test_support::read_file(box.home() + file);
      EXPECT_NE(text.find("export ANTHROPIC_API_KEY=\"" + escape_for_double_quotes(key) + "\"\n"), std::string::npos)
          << key << " in " << file << ":\n" << text;
    }
  }
}

// The key goes into the two shell files and nowhere else: not on the screen,
// not into any command's arguments or environment.
TEST(Driver, KeyReachesOnlyTheShellFiles) {
  const std::string key = "sk-ant-Secret 42";
  Sandbox box;
  const std::string env_dump = box.root() + "/environments.log";
  const std::string dump = "env >> \"$SANDBOX/environments.log\"\n";
  box.add_fake("node", dump + "echo v20.11.1");
  box.add_fake("npm", dump + "[ \"$1\" = --version ] && echo 10.2.4\nexit 0");
  box.add_fake("claude", dump + "echo 2.0.0");
  const auto r = box.run("\n1\n  " + key + "  \n\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Secret"), std::string::npos);
  EXPECT_EQ(test_support::read_file(box.command_log_path()).find("Secret"), std::string::npos);
  EXPECT_EQ(test_support::read_file(env_dump).find("Secret"), std::string::npos);
  for (const std::string file : {"/.zshrc", "/.bash_profile"}) {
    const std::string text = test_support::read_file(box.home() + file);
    // Trimmed at both ends, inner space kept.
    EXPECT_NE(text.find("export ANTHROPIC_API_KEY=\"" + key + "\"\n"), std::string::npos) << file;
  }
}

// Piped answers are shared with the commands we start: a prompt takes its own
// line and nothing after it, so a child that reads a line gets the next one
// and the prompt after the child gets the line after that.
TEST(Driver, PipedAnswersAreReadWithoutReadAhead) {
  Sandbox box;
  box.add_fake("node", "echo v20.11.1");
  box.add_fake("npm", "case \"$1\" in\n"
                      "  --version) echo 10.2.4 ;;\n"
                      "  config) [ \"$2 $3\" = 'get prefix' ] && echo /usr/local ;;\n"
                      "  install) if [ ! -f \"$SANDBOX/child_line\" ]; then\n"
                      "             read -r line; printf '%s' \"$line\" > \"$SANDBOX/child_line\"\n"
                      "           fi\n"
                      "           printf 'npm error code EACCES\\nnpm error syscall mkdir\\n' >&2; exit 1 ;;\n"
                      "esac");
  box.add_fake("sudo", "exit 0");
  const auto r = box.run("\n2\nsk-key\nfor-the-child\ny\n\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(test_support::read_file(box.root() + "/child_line"), "for-the-child");
  const auto commands = box.commands();
  // sudo gets npm by its absolute path.
  const std::string sudo_install = " " + box.fake_bin() + "/npm install -g @anthropic-ai/claude-code ";
  EXPECT_NE(std::find_if(commands.begin(), commands.end(),
                         [&](const std::string& c) {
                           return c.rfind("sudo ", 0) == 0 && c.find(sudo_install) != std::string::npos;
                         }),
            commands.end())
      << "the sudo question did not get the line after the child's";
}

TEST(Driver, EndOfInputEverywhereStillEndsNormally) {
  Sandbox box;
  const auto r = box.run("");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.out, colored(SGR_DIM, "按回车键退出...")));
}

}  // namespace
}  // namespace claude_setup
