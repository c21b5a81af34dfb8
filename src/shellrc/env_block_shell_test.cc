// Real bash and zsh source the written block: the key must come out byte for
// byte, and the PATH guard must add the npm bin directory exactly once.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/startup_values.h"
#include "exec/command_runner.h"
#include "exec/search_path.h"
#include "shellrc/clean_env_file.h"
#include "shellrc/env_block.h"
#include "shellrc/nvm_init.h"
#include "test_support/stdout_capture.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

namespace fs = std::filesystem;

const std::string kPath = "/usr/bin:/bin";

// Sources `file` twice in a clean environment and prints the three variables
// and PATH, each between brackets so that nothing at the ends is lost.
const std::string kScript =
    R"(source "$1"; source "$1"; printf '[%s]\n[%s]\n[%s]\n[%s]' )"
    R"("$ANTHROPIC_API_KEY" "$ANTHROPIC_AUTH_TOKEN" "$ANTHROPIC_BASE_URL" "$PATH")";

struct Shell {
  const char* name;
  std::vector<std::string> argv;  // up to and including -c
};

std::string source_in(const Shell& shell, const std::string& home, const std::string& file) {
  std::vector<std::string> argv = {"/usr/bin/env", "-i", "HOME=" + home, "PATH=" + kPath};
  argv.insert(argv.end(), shell.argv.begin(), shell.argv.end());
  argv.insert(argv.end(), {kScript, shell.name, file});
  const CommandResult r = run(argv);
  EXPECT_EQ(r.code, 0) << shell.name << ": " << r.err;
  EXPECT_EQ(r.err, "") << shell.name;
  return r.out;
}

class EnvBlockShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // A home with a space and non-ASCII text tests the guard's quoting too.
    home_ = dir_ / "home dir 用户";
    fs::create_directory(home_);
    fix_startup_values(home_);
    for (const char* name : {"bash", "zsh"}) {
      if (!which(name)) FAIL() << name << " is not installed";
    }
  }

  void write(const std::string& key) {
    const SharedPaths& p = shared_paths();
    fs::remove(p.ENV_ZSH);
    fs::remove(p.ENV_BASH);
    test_support::StdoutCapture quiet;
    write_env_block(key);
  }

  const std::vector<Shell> shells_ = {
      {"bash", {"bash", "--norc", "--noprofile", "-c"}},
      {"zsh", {"zsh", "-f", "-c"}},
  };
  test_support::TempDir dir_;
  std::string home_;
};

TEST_F(EnvBlockShell, ShellsSeeTheKeyByteForByte) {
  const std::string keys[] = {
      R"(sk\ant)",         R"(say "hi")",     "$HOME",           "$(id)${PATH}",      "`id`",
      "it's 'quoted'",     "bang!!x!$",       "#not a comment",  "a # b",             "inner  two  spaces",
      R"(trailing\)",      R"(\\)",           "中文密钥",         "~/*?[ab]",          R"(all\"$`'! #\)",
      "sk-ant-api03-AbC_dEf-123",
  };
  // The guard adds nothing while the bin directory is missing.
  for (const std::string& key : keys) {
    write(key);
    for (const Shell& shell : shells_) {
      for (const std::string& file : {shared_paths().ENV_ZSH, shared_paths().ENV_BASH}) {
        EXPECT_EQ(source_in(shell, home_, file),
                  "[" + key + "]\n[" + key + "]\n[" + BASE_URL + "]\n[" + kPath + "]")
            << shell.name << " " << file;
      }
    }
  }
}

TEST_F(EnvBlockShell, PathGuardAddsTheBinDirectoryOnce) {
  // The guard's path is the home's: characters that double quotes do not
  // hold literally must still come out as they are.
  const char* homes[] = {"home dir 用户", "a$HOME b", "tick`id`", "say \"hi\"", R"(back\slash\)", R"(all $(id)`"\)"};
  for (const char* name : homes) {
    SCOPED_TRACE(name);
    const std::string home = dir_ / name;
    fs::create_directory(home);
    fix_startup_values(home);
    const std::string bin = shared_paths().USER_NPM_BIN;
    for (const bool bin_exists : {false, true}) {
      if (bin_exists) fs::create_directories(bin);
      write("k");
      for (const Shell& shell : shells_) {
        for (const std::string& file : {shared_paths().ENV_ZSH, shared_paths().ENV_BASH}) {
          // Sourced twice: the bin joins PATH once, and only once it exists.
          const std::string path = bin_exists ? bin + ":" + kPath : kPath;
          EXPECT_EQ(source_in(shell, home, file), "[k]\n[k]\n[" + BASE_URL + "]\n[" + path + "]")
              << shell.name << " " << file;
        }
      }
    }
    // Guard lines left without their markers still go with the uninstall.
    std::string lines = build_env_block(BASE_URL, "k", bin);
    for (const std::string& marker : {MARKER_START, MARKER_END}) lines.erase(lines.find(marker), marker.size() + 1);
    test_support::write_file(shared_paths().ENV_ZSH, "echo mine\n" + lines);
    {
      test_support::StdoutCapture quiet;
      (void)_clean_env_file(shared_paths().ENV_ZSH);
    }
    const std::string after = test_support::read_file(shared_paths().ENV_ZSH);
    for (const char* left : {"export ", "if [", "\nfi\n"}) EXPECT_EQ(after.find(left), std::string::npos) << after;
    EXPECT_EQ(after.rfind("echo mine\n", 0), 0u) << after;
  }
}

// Syntax as the shells see it: true when `shell -n` accepts the file.
bool syntax_ok(const std::string& shell, const std::string& file) {
  return run({shell, "-n", file}).code == 0;
}

TEST_F(EnvBlockShell, CleaningKeepsValidShellFilesValid) {
  const SharedPaths& p = shared_paths();
  const std::string block = build_env_block(BASE_URL, "sk-\"$`\\", p.USER_NPM_BIN);
  const std::string bin = p.USER_NPM_BIN;
  const std::string guard_if = "if [ -d \"" + bin + "\" ] && [[ \":$PATH:\" != *\":" + bin + ":\"* ]]; then\n";
  const std::string guard_export = "  export PATH=\"" + bin + ":$PATH\"\n";
  const std::string mine = "alias ll='ls -l'\nexport GOPATH=\"$HOME/go\"\nif [ -f ~/.x ]; then\n  . ~/.x\nfi\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"one block", mine + block},
      {"two blocks around the NVM lines", mine + block + nvm_init_text() + block},
      {"stray start marker, user lines, then a block", MARKER_START + "\n" + mine + block + "echo end\n"},
      {"block lines without markers", mine + "export ANTHROPIC_API_KEY=\"k\"\n" + guard_if + guard_export + "fi\n"},
      {"key set in a function of the user's", "claude_env() {\n  export ANTHROPIC_API_KEY=\"k\"\n}\n" + mine},
      {"guard inside an if of the user's", "if true; then\n" + guard_if + guard_export + "fi\nfi\n"},
      {"one-line guard", guard_if.substr(0, guard_if.size() - 1) + " " + guard_export.substr(2, guard_export.size() - 3) +
                             "; fi\n" + mine},
      {"separators inside a quoted string", "export GREETING=\"one\u2028two\fthree\"\n"
                                            "export ANTHROPIC_AUTH_TOKEN=\"k\"\n" + mine},
      {"Latin-1 comment", "# caf\xe9\n" + mine + block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::write_file(p.ENV_ZSH, c.text);
    for (const char* shell : {"bash", "zsh"}) ASSERT_TRUE(syntax_ok(shell, p.ENV_ZSH)) << shell << " rejects the input";
    std::optional<int> count;
    {
      test_support::StdoutCapture quiet;
      count = _clean_env_file(p.ENV_ZSH);
    }
    EXPECT_GT(count.value_or(0), 0);
    const std::string after = test_support::read_file(p.ENV_ZSH);
    EXPECT_EQ(after.find("sk-"), std::string::npos) << after;
    for (const char* shell : {"bash", "zsh"}) EXPECT_TRUE(syntax_ok(shell, p.ENV_ZSH)) << shell << ":\n" << after;
  }
}

}  // namespace
}  // namespace claude_setup
