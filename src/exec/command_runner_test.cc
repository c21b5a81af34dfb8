#include "exec/command_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::TempDir;
using test_support::write_file;

TEST(Run, ExitStatusAndTrimmedStreams) {
  const CommandResult r = run({"sh", "-c", "printf '  out line \\n\\n'; printf '\\t err \\r\\n' >&2; exit 3"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "out line");
  EXPECT_EQ(r.err, "err");
}

TEST(Run, LineEndsBecomeLineFeeds) {
  const CommandResult r = run({"printf", "a\\r\\nb\\rc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "a\nb\nc");
}

TEST(Run, ArgumentsArriveUnchanged) {
  const std::vector<std::string> args = {"a b", "\"q'uote", "$HOME", "`id`", "*", ""};
  std::vector<std::string> cmd = {"printf", "[%s]"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  EXPECT_EQ(run(cmd).out, "[a b][\"q'uote][$HOME][`id`][*][]");
}

TEST(Run, MissingProgramIsCodeOneNamingIt) {
  const CommandResult r = run({"no-such-program-4711", "--version"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no-such-program-4711"), std::string::npos);
  EXPECT_EQ(r.err.find('\n'), std::string::npos);
}

TEST(Run, ProgramThatCannotStartIsCodeOne) {
  TempDir dir;
  write_file(dir / "not-exec", "#!/bin/sh\necho hi\n", 0644);
  const CommandResult r = run({dir / "not-exec"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not-exec"), std::string::npos);
}

TEST(Run, ChildKilledBySignalCountsAsFailed) {
  EXPECT_NE(run_shell("kill -TERM $$").code, 0);
  EXPECT_NE(run_shell("kill -KILL $$").code, 0);
}

TEST(Run, InvalidUtf8OutputFailsWithCodeOne) {
  for (const char* stream : {"", ">&2"}) {
    const CommandResult r = run_shell(std::string("echo fine; printf '\\377' ") + stream + "; exit 0");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("/bin/sh"), std::string::npos);
  }
}

TEST(Run, NonAsciiOutputDecodesInPlainLocale) {
  // The test process never calls setlocale, so this is the C locale.
  const CommandResult r = run({"printf", "版本 v1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "版本 v1");
}

TEST(Run, LargeOutputOnBothStreamsDoesNotBlock) {
  constexpr size_t kSize = 64u << 20;
  const CommandResult r = run_shell(
      "head -c 67108864 /dev/zero | tr '\\0' a & head -c 67108864 /dev/zero | tr '\\0' b >&2; wait");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out.size(), kSize);
  EXPECT_EQ(r.err.size(), kSize);
  EXPECT_EQ(r.out.find_first_not_of('a'), std::string::npos);
  EXPECT_EQ(r.err.find_first_not_of('b'), std::string::npos);
}

TEST(RunShell, InterpretsTheLine) {
  EXPECT_EQ(run_shell("x=world; echo \"hello $x\" | tr h H && echo \"$(echo sub)\"").out, "Hello world\nsub");
  const CommandResult missing = run_shell("no-such-program-4711 --flag");
  EXPECT_EQ(missing.code, 127);
  EXPECT_NE(missing.err.find("no-such-program-4711"), std::string::npos);
}

class WhichTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* p = std::getenv("PATH")) saved_ = p;
    mkdir((dir_ / "a").c_str(), 0755);
    mkdir((dir_ / "b").c_str(), 0755);
    mkdir((dir_ / "a/tool-dir").c_str(), 0755);            // a directory is skipped
    write_file(dir_ / "a/tool-plain", "x", 0644);          // not executable: skipped
    write_file(dir_ / "b/tool-dir", "#!/bin/sh\n", 0755);
    write_file(dir_ / "b/tool-plain", "#!/bin/sh\n", 0755);
    write_file(dir_ / "a/tool-first", "#!/bin/sh\n", 0755);
    write_file(dir_ / "b/tool-first", "#!/bin/sh\n", 0755);
    setenv("PATH", (dir_.path() + "/a:" + dir_.path() + "/b").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_.c_str(), 1); }
  TempDir dir_;
  std::string saved_;
};

TEST_F(WhichTest, FirstExecutableNonDirectoryInPathOrder) {
  EXPECT_EQ(which("tool-first"), dir_ / "a/tool-first");
  EXPECT_EQ(which("tool-dir"), dir_ / "b/tool-dir");
  // access(X_OK) refuses a file without any execute bit to root as well.
  EXPECT_EQ(which("tool-plain"), dir_ / "b/tool-plain");
  EXPECT_EQ(which("tool-missing"), std::nullopt);
}

TEST_F(WhichTest, RunUsesTheSameLookup) {
  write_file(dir_ / "a/hello", "#!/bin/sh\necho from-a\n", 0755);
  EXPECT_EQ(run({"hello"}).out, "from-a");
}

}  // namespace
}  // namespace claude_setup
