#include "exec/search_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "exec/command_runner.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::TempDir;
using test_support::write_file;

TEST(PathWithFront, DirectoryComesFirstOnce) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"/usr/bin:/bin", "/new/bin:/usr/bin:/bin"},
      {"/new/bin:/usr/bin", "/new/bin:/usr/bin"},                  // already first: unchanged
      {"/usr/bin:/new/bin:/bin", "/new/bin:/usr/bin:/bin"},        // moved, the rest keeps its order
      {"/new/bin:/usr/bin:/new/bin", "/new/bin:/usr/bin"},         // every copy goes
      {"/new/bin/:/usr/bin", "/new/bin:/new/bin/:/usr/bin"},       // only exact copies count
      {"/usr/bin::/bin:", "/new/bin:/usr/bin::/bin:"},             // empty entries (the current directory) stay
      {"", "/new/bin:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_with_front(c.path, "/new/bin"), c.want) << '"' << c.path << '"';
  }
}

TEST(PathHolds, OnlyAnExactEntryCounts) {
  struct Case {
    const char* path;
    bool holds;
  };
  const Case cases[] = {
      {"/g/bin", true},          {"/usr/bin:/g/bin", true}, {"/g/bin:/usr/bin", true},
      {"/usr/bin:/g/bin:/bin", true}, {"/g/bin/:/usr/bin", false}, {"/g/bin/x:/g", false},
      {"/usr/g/bin", false},     {"", false},               {"::", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_holds(c.path, "/g/bin"), c.holds) << '"' << c.path << '"';
  }
}

TEST(PrependToPath, LaterLookupsAndCommandsFindTheTool) {
  const test_support::ScopedEnv scope("PATH");
  TempDir dir;
  const std::string bin = dir / "bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  write_file(bin + "/joined-tool-4711", "#!/bin/sh\necho \"$0 ran\"\n", 0755);
  ASSERT_FALSE(which("joined-tool-4711").has_value());

  prepend_to_path(bin);
  EXPECT_EQ(which("joined-tool-4711"), bin + "/joined-tool-4711");
  const CommandResult r = run({"joined-tool-4711"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, bin + "/joined-tool-4711 ran");
  // Children inherit it, so a shell finds the tool as well.
  EXPECT_EQ(run_shell("joined-tool-4711").out, bin + "/joined-tool-4711 ran");

  // A second join of the same directory leaves one copy.
  const std::string once = std::getenv("PATH");
  prepend_to_path(bin);
  EXPECT_EQ(std::string(std::getenv("PATH")), once);
}

TEST(PrependToPath, UnsetPathKeepsTheDefaultSearch) {
  const test_support::ScopedEnv scope("PATH");
  unsetenv("PATH");
  prepend_to_path("/new/bin");
  EXPECT_EQ(std::string(std::getenv("PATH")), std::string("/new/bin:") + DEFAULT_SEARCH_PATH);
}

TEST(ProgramPath, PathsAsTheyAreNamesThroughThePath) {
  const test_support::ScopedEnv scope("PATH");
  TempDir dir;
  write_file(dir / "named-tool-4712", "#!/bin/sh\n", 0755);
  setenv("PATH", dir.path().c_str(), 1);
  EXPECT_EQ(program_path("named-tool-4712"), dir / "named-tool-4712");
  EXPECT_EQ(program_path("missing-tool-4712"), std::nullopt);
  // A name with a slash is a path, even one that PATH would also reach.
  EXPECT_EQ(program_path("./named-tool-4712"), "./named-tool-4712");
  EXPECT_EQ(program_path("/no/such/tool"), "/no/such/tool");
}

TEST(IsExecutableFile, OnlyExecutableNonDirectories) {
  TempDir dir;
  write_file(dir / "tool", "#!/bin/sh\n", 0755);
  write_file(dir / "plain", "text\n", 0644);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  EXPECT_TRUE(is_executable_file(dir / "tool"));
  EXPECT_FALSE(is_executable_file(dir / "plain"));
  EXPECT_FALSE(is_executable_file(dir / "sub"));
  EXPECT_FALSE(is_executable_file(dir / "missing"));
}

}  // namespace
}  // namespace claude_setup
