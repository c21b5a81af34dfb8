#include "shellrc/nvm_init.h"

#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "base/errno_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "shellrc/shell_file.h"
#include "test_support/scoped_locale.h"
#include "test_support/stdout_capture.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

const std::string kLine1 = R"(export NVM_DIR="$HOME/.nvm")";
const std::string kLine2 = R"([ -s "$NVM_DIR/nvm.sh" ] && . "$NVM_DIR/nvm.sh"  # This loads nvm)";
const std::string kLine3 =
    R"([ -s "$NVM_DIR/bash_completion" ] && . "$NVM_DIR/bash_completion"  # This loads nvm bash_completion)";

TEST(NvmInitText, IsTheHeaderAndThreeLinesAfterALineFeed) {
  EXPECT_EQ(nvm_init_text(), "\n# ==== NVM 初始化（自动写入） ====\n" + kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n");
}

TEST(NvmInitText, LacksLinesUnlessAllThreeOccurAnywhere) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n", false},
      {kLine2 + "\n" + kLine3 + "\n", true},
      {kLine1 + "\n" + kLine3 + "\n", true},
      {kLine1 + "\n" + kLine2 + "\n", true},
      {std::string(NVM_INIT_HEADER) + "\n", true},
      // Behind comment signs and inside longer lines still counts.
      {"# " + kLine1 + "\nif true; then " + kLine2 + "; fi\n#" + kLine3 + " # old", false},
      // All on one line, no line feed at all.
      {kLine3 + kLine2 + kLine1, false},
      // One blank too few before the comment is another line.
      {kLine1 + "\n" + kLine2 + "\n" +
           R"([ -s "$NVM_DIR/bash_completion" ] && . "$NVM_DIR/bash_completion" # This loads nvm bash_completion)",
       true},
  };
  for (const auto& [text, lacks] : cases) EXPECT_EQ(lacks_nvm_init(text), lacks) << text;
}

class NvmInit : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_ / "home";
    fs::create_directory(home_);
    fix_startup_values(home_);
  }

  static std::string ensure() {
    test_support::StdoutCapture capture;
    ensure_nvm_init_in_shell();
    return capture.finish();
  }

  static std::string appended(const std::string& path) { return cinfo("已追加 NVM 初始化到 " + path) + "\n"; }
  static std::string present(const std::string& path) { return cinfo(path + " 已包含 NVM 初始化，跳过") + "\n"; }

  test_support::TempDir dir_;
  std::string home_;
};

TEST_F(NvmInit, HasNvmWhenNvmShExistsInNvmDir) {
  struct Case {
    const char* name;
    void (*setup)(const std::string& nvm_dir);
    bool want;
  };
  const Case cases[] = {
      {"no directory", [](const std::string&) {}, false},
      {"directory without nvm.sh", [](const std::string& d) { fs::create_directory(d); }, false},
      {"nvm.sh file",
       [](const std::string& d) {
         fs::create_directory(d);
         write_file(d + "/nvm.sh", "");
       },
       true},
      {"nvm.sh directory",
       [](const std::string& d) {
         fs::create_directories(d + "/nvm.sh");
       },
       false},
      {"nvm.sh symlink to a file",
       [](const std::string& d) {
         fs::create_directory(d);
         write_file(d + "/real.sh", "");
         fs::create_symlink(d + "/real.sh", d + "/nvm.sh");
       },
       true},
      {"nvm.sh symlink to nothing",
       [](const std::string& d) {
         fs::create_directory(d);
         fs::create_symlink(d + "/gone.sh", d + "/nvm.sh");
       },
       false},
      {"NVM_DIR is a file", [](const std::string& d) { write_file(d, ""); }, false},
  };
  for (const Case& c : cases) {
    const std::string nvm_dir = shared_paths().NVM_DIR;
    fs::remove_all(nvm_dir);
    c.setup(nvm_dir);
    EXPECT_EQ(has_nvm(), c.want) << c.name;
  }
}

TEST_F(NvmInit, MissingFilesAreCreatedAndASecondCallAddsNothing) {
  const SharedPaths& p = shared_paths();
  const mode_t old = umask(022);
  const std::string first = ensure();
  umask(old);
  EXPECT_EQ(first, appended(p.ENV_ZSH) + appended(p.ENV_BASH));
  for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) {
    EXPECT_EQ(read_file(path), nvm_init_text());
    EXPECT_EQ(test_support::file_mode(path), 0644u);  // the umask's default, not 0600
  }

  EXPECT_EQ(ensure(), present(p.ENV_ZSH) + present(p.ENV_BASH));
  for (const std::string& path : {p.ENV_ZSH, p.ENV_BASH}) EXPECT_EQ(read_file(path), nvm_init_text());
}

TEST_F(NvmInit, AppendsHeaderAndAllThreeLinesToEachFileThatLacksOne) {
  const SharedPaths& p = shared_paths();
  struct Case {
    const char* name;
    std::string before;
    bool appends;
  };
  const Case cases[] = {
      {"two of three lines", kLine1 + "\n" + kLine3 + "\n", true},
      {"last line open", "alias x=y", true},
      {"lines inside comments and longer lines", "# " + kLine1 + "\n  " + kLine2 + " ;\n#" + kLine3, false},
      {"carriage-return line ends", kLine1 + "\r\n" + kLine2 + "\r" + kLine3 + "\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The zsh file holds the case; the bash file has the lines, so each file
    // is seen to be decided on its own.
    const std::string complete = kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n";
    write_file(p.ENV_ZSH, c.before);
    write_file(p.ENV_BASH, complete);
    EXPECT_EQ(ensure(), (c.appends ? appended(p.ENV_ZSH) : present(p.ENV_ZSH)) + present(p.ENV_BASH));
    EXPECT_EQ(read_file(p.ENV_ZSH), c.appends ? c.before + nvm_init_text() : c.before);
    EXPECT_EQ(read_file(p.ENV_BASH), complete);
  }
  // An open last line is completed by the leading line feed: no empty line.
  write_file(p.ENV_ZSH, "alias x=y");
  ensure();
  const std::string header = NVM_INIT_HEADER;
  EXPECT_EQ(read_file(p.ENV_ZSH).substr(0, 10 + header.size()), "alias x=y\n" + header);
}

TEST_F(NvmInit, FileThatCannotBeReadOrWrittenIsSkippedWithAWarning) {
  const SharedPaths& p = shared_paths();
  struct Case {
    const char* name;
    void (*setup)(const SharedPaths& p);
    std::string (*warning)(const SharedPaths& p);
  };
  const Case cases[] = {
      {"a directory",
       [](const SharedPaths& p) { fs::create_directory(p.ENV_ZSH); },
       [](const SharedPaths& p) {
         return cwarn("无法读取 " + p.ENV_ZSH + "：" + describe_errno(EISDIR) + "，跳过");
       }},
      {"neither UTF-8 nor the locale's encoding",
       [](const SharedPaths& p) { write_file(p.ENV_ZSH, "caf\xE9\n"); },
       [](const SharedPaths& p) {
         std::string text;
         std::string error;
         EXPECT_FALSE(read_shell_file(p.ENV_ZSH, &text, &error));
         return cwarn("无法读取 " + p.ENV_ZSH + "：" + error + "，跳过");
       }},
      {"a dangling symlink into a missing directory",
       [](const SharedPaths& p) { fs::create_symlink(p.HOME + "/no/such/dir/zshrc", p.ENV_ZSH); },
       [](const SharedPaths& p) {
         return cwarn("无法写入 " + p.ENV_ZSH + "：" + describe_errno(ENOENT) + "，跳过");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(p.ENV_ZSH);
    fs::remove_all(p.ENV_BASH);
    c.setup(p);
    EXPECT_EQ(ensure(), c.warning(p) + "\n" + appended(p.ENV_BASH));
    EXPECT_EQ(read_file(p.ENV_BASH), nvm_init_text());
  }
}

TEST_F(NvmInit, FileInTheLocaleEncodingIsTestedAndGetsUtf8Appended) {
  test_support::ScopedLocale locale(test_support::kGb18030Locale);
  if (!locale.ok()) GTEST_SKIP() << "locale zh_CN.GB18030 is not installed";
  const SharedPaths& p = shared_paths();
  const std::string comment = "# \xD6\xD0\xCE\xC4\n";  // "# 中文" in GB18030, not UTF-8
  write_file(p.ENV_ZSH, comment + kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n");
  write_file(p.ENV_BASH, comment + kLine1 + "\n");
  std::string text;
  std::string error;
  ASSERT_TRUE(read_shell_file(p.ENV_ZSH, &text, &error)) << "the locale's decoder must take GB18030";
  EXPECT_EQ(ensure(), present(p.ENV_ZSH) + appended(p.ENV_BASH));
  EXPECT_EQ(read_file(p.ENV_ZSH), comment + kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n");
  EXPECT_EQ(read_file(p.ENV_BASH), comment + kLine1 + "\n" + nvm_init_text());
}

}  // namespace
}  // namespace claude_setup
