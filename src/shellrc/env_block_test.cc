#include "shellrc/env_block.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "base/errno_text.h"
#include "base/regular_file.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/steps.h"
#include "shellrc/nvm_init.h"
#include "shellrc/shell_file.h"
#include "test_support/stdout_capture.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::file_mode;
using test_support::read_file;
using test_support::write_file;

TEST(EnvBlockText, MarkersAreExactUtf8) {
  EXPECT_EQ(MARKER_START,
            "# ==== Claude Code \xE7\x8E\xAF\xE5\xA2\x83\xE5\x8F\x98\xE9\x87\x8F\xEF\xBC\x88"
            "\xE8\x87\xAA\xE5\x8A\xA8\xE5\x86\x99\xE5\x85\xA5\xEF\xBC\x89 START ====");
  EXPECT_EQ(MARKER_END,
            "# ==== Claude Code \xE7\x8E\xAF\xE5\xA2\x83\xE5\x8F\x98\xE9\x87\x8F\xEF\xBC\x88"
            "\xE8\x87\xAA\xE5\x8A\xA8\xE5\x86\x99\xE5\x85\xA5\xEF\xBC\x89 END ====");
}

TEST(EnvBlockText, EscapesOnlyTheFourShellCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"sk-plain", "sk-plain"},
      {R"(a\b)", R"(a\\b)"},
      {R"(a"b)", R"(a\"b)"},
      {"a$b", R"(a\$b)"},
      {"a`b`", R"(a\`b\`)"},
      {R"(\"$`)", R"(\\\"\$\`)"},
      {R"(trail\)", R"(trail\\)"},
      // Left alone: the shell takes them literally inside double quotes.
      {"it's !x #y  z ~/* 中文", "it's !x #y  z ~/* 中文"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(escape_for_double_quotes(in), want) << in;
}

TEST(EnvBlockText, BlockIsTenElementsAfterALineFeed) {
  struct Case {
    std::string base, key, bin, want;
  };
  const Case cases[] = {
      {"https://relay.test/api", "k$1", "/h/.npm_packages/bin",
       "\n"
       "# ==== Claude Code 环境变量（自动写入） START ====\n"
       "export ANTHROPIC_BASE_URL=\"https://relay.test/api\"\n"
       "export ANTHROPIC_API_KEY=\"k\\$1\"\n"
       "export ANTHROPIC_AUTH_TOKEN=\"k\\$1\"\n"
       "# 若使用 npm 用户级前缀，请确保其 bin 在 PATH 中（如 ~/.npm_packages/bin）\n"
       "if [ -d \"/h/.npm_packages/bin\" ] && [[ \":$PATH:\" != *\":/h/.npm_packages/bin:\"* ]]; then\n"
       "  export PATH=\"/h/.npm_packages/bin:$PATH\"\n"
       "fi\n"
       "# ==== Claude Code 环境变量（自动写入） END ====\n"},
      // Non-ASCII values go in unchanged; only the key is escaped.
      {"https://中转.test", "密钥\"$", "/Users/用户/.npm_packages/bin",
       "\n"
       "# ==== Claude Code 环境变量（自动写入） START ====\n"
       "export ANTHROPIC_BASE_URL=\"https://中转.test\"\n"
       "export ANTHROPIC_API_KEY=\"密钥\\\"\\$\"\n"
       "export ANTHROPIC_AUTH_TOKEN=\"密钥\\\"\\$\"\n"
       "# 若使用 npm 用户级前缀，请确保其 bin 在 PATH 中（如 ~/.npm_packages/bin）\n"
       "if [ -d \"/Users/用户/.npm_packages/bin\" ] && [[ \":$PATH:\" != *\":/Users/用户/.npm_packages/bin:\"* ]]; "
       "then\n"
       "  export PATH=\"/Users/用户/.npm_packages/bin:$PATH\"\n"
       "fi\n"
       "# ==== Claude Code 环境变量（自动写入） END ====\n"},
      // A home that double quotes would not hold literally: the guard's path
      // is escaped like the key.
      {"https://relay.test", "k", "/Users/a$b`c`\"d\\e/.npm_packages/bin",
       "\n"
       "# ==== Claude Code 环境变量（自动写入） START ====\n"
       "export ANTHROPIC_BASE_URL=\"https://relay.test\"\n"
       "export ANTHROPIC_API_KEY=\"k\"\n"
       "export ANTHROPIC_AUTH_TOKEN=\"k\"\n"
       "# 若使用 npm 用户级前缀，请确保其 bin 在 PATH 中（如 ~/.npm_packages/bin）\n"
       "if [ -d \"/Users/a\\$b\\`c\\`\\\"d\\\\e/.npm_packages/bin\" ] && "
       "[[ \":$PATH:\" != *\":/Users/a\\$b\\`c\\`\\\"d\\\\e/.npm_packages/bin:\"* ]]; then\n"
       "  export PATH=\"/Users/a\\$b\\`c\\`\\\"d\\\\e/.npm_packages/bin:$PATH\"\n"
       "fi\n"
       "# ==== Claude Code 环境变量（自动写入） END ====\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_env_block(c.base, c.key, c.bin), c.want) << c.key;
}

class EnvBlockWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_ / "home";
    std::filesystem::create_directory(home_);
    fix_startup_values(home_);
  }

  // Runs write_env_block and returns what it printed.
  std::string write(const std::string& key) {
    test_support::StdoutCapture capture;
    write_env_block(key);
    return capture.finish();
  }

  static std::string closing_lines() {
    const SharedPaths& p = shared_paths();
    return cinfo("请重新打开一个新的终端窗口，或手动执行：") + "\n" +
           cinfo("  source " + p.ENV_ZSH + "    或    source " + p.ENV_BASH) + "\n";
  }

  static std::string both_ok() {
    const SharedPaths& p = shared_paths();
    return cstep(STEP_ENV_BLOCK) + "\n" + csucc("已写入 " + p.ENV_ZSH) + "\n" +
           csucc("已写入 " + p.ENV_BASH) + "\n";
  }

  static std::string block(const std::string& key) {
    return build_env_block(BASE_URL, key, shared_paths().USER_NPM_BIN);
  }

  test_support::TempDir dir_;
  std::string home_;
};

TEST_F(EnvBlockWrite, AppendsToEachFileAndMakesItOwnerOnly) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: the file does not exist
    mode_t mode;
  };
  const Case cases[] = {
      {"ends with a line feed", "alias ll='ls -l'\n", 0600},
      {"last line open", "alias ll='ls -l'", 0600},
      {"world-readable", "x=1\n", 0644},
      {"missing", std::nullopt, 0},
      {"empty", "", 0664},
  };
  const std::string key = "sk-ant-$ecret";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedPaths& p = shared_paths();
    for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) {
      std::filesystem::remove(path);
      if (c.before) write_file(path, *c.before, c.mode);
    }
    const std::string out = write(key);
    EXPECT_EQ(out, both_ok() + closing_lines());
    EXPECT_EQ(out.find("ecret"), std::string::npos);
    for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) {
      EXPECT_EQ(read_file(path), c.before.value_or("") + block(key)) << path;
      EXPECT_EQ(file_mode(path), 0600u) << path;
    }
  }
}

TEST_F(EnvBlockWrite, NewFileIsOwnerOnlyWhateverTheUmask) {
  const mode_t old = umask(0277);
  const std::string out = write("k");
  umask(old);
  EXPECT_EQ(out, both_ok() + closing_lines());
  EXPECT_EQ(file_mode(shared_paths().ENV_ZSH), 0600u);
  EXPECT_EQ(file_mode(shared_paths().ENV_BASH), 0600u);
}

TEST_F(EnvBlockWrite, SecondRunAddsASecondBlock) {
  const SharedPaths& p = shared_paths();
  write_file(p.ENV_ZSH, "a\n", 0644);
  write("first");
  EXPECT_EQ(write("second"), both_ok() + closing_lines());
  EXPECT_EQ(read_file(p.ENV_ZSH), "a\n" + block("first") + block("second"));
  EXPECT_EQ(read_file(p.ENV_BASH), block("first") + block("second"));
}

TEST_F(EnvBlockWrite, FileThatCannotBeWrittenGetsItsErrLineAndTheOtherIsStillWritten) {
  const SharedPaths& p = shared_paths();
  std::filesystem::create_directory(p.ENV_ZSH);
  const std::string out = write("k");
  EXPECT_EQ(out, cstep(STEP_ENV_BLOCK) + "\n" +
                     cerr("写入 " + p.ENV_ZSH + " 失败：" + describe_errno(EISDIR)) + "\n" +
                     csucc("已写入 " + p.ENV_BASH) + "\n" + closing_lines());
  EXPECT_EQ(read_file(p.ENV_BASH), block("k"));
}

TEST_F(EnvBlockWrite, FileWhoseModeCannotBeSetGetsItsErrLine) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  // Writable by everyone but owned by root: the unprivileged writer's
  // fchmod must refuse, and nothing is written.
  const SharedPaths& p = shared_paths();
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(home_.c_str(), 0777), 0);
  write_file(p.ENV_ZSH, "x=1\n", 0666);
  test_support::StdoutCapture capture;
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    write_env_block("k");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string out = capture.finish();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(out, cstep(STEP_ENV_BLOCK) + "\n" +
                     cerr("写入 " + p.ENV_ZSH + " 失败：" + describe_errno(EPERM)) + "\n" +
                     csucc("已写入 " + p.ENV_BASH) + "\n" + closing_lines());
  EXPECT_EQ(read_file(p.ENV_ZSH), "x=1\n");
  EXPECT_EQ(file_mode(p.ENV_ZSH), 0666u);
}

TEST_F(EnvBlockWrite, SomethingOtherThanARegularFileGetsItsErrLineAtOnce) {
  const SharedPaths& p = shared_paths();
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    std::string reason;
  };
  const Case cases[] = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, kNotRegularFile},
      {"link to a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); },
       kNotRegularFile},
      {"directory", [](const std::string& path) { std::filesystem::create_directory(path); },
       describe_errno(EISDIR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(p.ENV_ZSH);
    std::filesystem::remove_all(p.ENV_BASH);
    c.make(p.ENV_ZSH);
    EXPECT_EQ(write("k"), cstep(STEP_ENV_BLOCK) + "\n" +
                              cerr("写入 " + p.ENV_ZSH + " 失败：" + c.reason) + "\n" +
                              csucc("已写入 " + p.ENV_BASH) + "\n" + closing_lines());
    EXPECT_EQ(read_file(p.ENV_BASH), block("k"));
  }
}

// bash reads the first of ~/.bash_profile, ~/.bash_login and ~/.profile: a
// new ~/.bash_profile first sources the one that bash read until then.
TEST_F(EnvBlockWrite, NewBashProfileSourcesTheFileBashReadBefore) {
  const SharedPaths& p = shared_paths();
  const std::string source_login = "[ -f \"$HOME/.bash_login\" ] && . \"$HOME/.bash_login\"\n";
  const std::string source_profile = "[ -f \"$HOME/.profile\" ] && . \"$HOME/.profile\"\n";
  struct Case {
    const char* name;
    bool bash_login, profile;
    std::optional<std::string> bash_profile;  // before the run
    bool nvm;
    std::string want_lead;
  };
  const Case cases[] = {
      {"~/.profile only", false, true, std::nullopt, false, source_profile},
      {"~/.bash_login before ~/.profile", true, true, std::nullopt, false, source_login},
      {"~/.bash_login only", true, false, std::nullopt, false, source_login},
      {"neither", false, false, std::nullopt, false, ""},
      {"~/.bash_profile already there", false, true, "# mine\n", false, "# mine\n"},
      {"created by the NVM lines", false, true, std::nullopt, true, source_profile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH, p.BASH_LOGIN, p.PROFILE, p.NVM_DIR}) {
      std::filesystem::remove_all(path);
    }
    if (c.bash_login) write_file(p.BASH_LOGIN, "export FROM_LOGIN=1\n");
    if (c.profile) write_file(p.PROFILE, "export FROM_PROFILE=1\n");
    if (c.bash_profile) write_file(p.ENV_BASH, *c.bash_profile);
    if (c.nvm) {
      std::filesystem::create_directory(p.NVM_DIR);
      write_file(p.NVM_DIR + "/nvm.sh", "");
      test_support::StdoutCapture quiet;
      ensure_nvm_init_in_shell();
    }
    write("k");
    const std::string rest = c.nvm ? nvm_init_text() + block("k") : block("k");
    EXPECT_EQ(read_file(p.ENV_BASH), c.want_lead + rest);
    // ~/.zshrc is no login chain.
    EXPECT_EQ(read_file(p.ENV_ZSH), rest);
  }
}

TEST_F(EnvBlockWrite, WithNvmTheInitLinesFollowTheBlock) {
  const SharedPaths& p = shared_paths();
  std::filesystem::create_directory(p.NVM_DIR);
  write_file(p.NVM_DIR + "/nvm.sh", "");
  const std::string nvm_done = cinfo("已确保 NVM 初始化写入到 shell 配置（重开终端后生效）") + "\n";

  EXPECT_EQ(write("k"), both_ok() + cinfo("已追加 NVM 初始化到 " + p.ENV_ZSH) + "\n" +
                            cinfo("已追加 NVM 初始化到 " + p.ENV_BASH) + "\n" + nvm_done + closing_lines());
  EXPECT_EQ(read_file(p.ENV_ZSH), block("k") + nvm_init_text());

  // Lines already there: the closing NVM line is printed all the same.
  EXPECT_EQ(write("k"), both_ok() + cinfo(p.ENV_ZSH + " 已包含 NVM 初始化，跳过") + "\n" +
                            cinfo(p.ENV_BASH + " 已包含 NVM 初始化，跳过") + "\n" + nvm_done + closing_lines());
  EXPECT_EQ(read_file(p.ENV_BASH), block("k") + nvm_init_text() + block("k"));
}

}  // namespace
}  // namespace claude_setup
