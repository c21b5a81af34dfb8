#include "base/shell_quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace claude_setup {
namespace {

// Each quoted word, read back by sh, must give the word itself.
TEST(ShellQuote, ShReadsTheWordBack) {
  const std::string words[] = {
      "/var/folders/x1/T/claude-setup-npm-cache.Ab3dE9",
      "/tmp/with space/cache",
      "/tmp/it's",
      "/tmp/$HOME`id`\"x\"\\n",
      "/tmp/star*?[a]~#!;&|<>(){}",
      "/tmp/\xe4\xb8\xad\xe6\x96\x87",
      "-rf",
      "",
  };
  for (const std::string& word : words) {
    const std::string quoted = shell_quote(word);
    std::string command = "printf '%s' " + quoted;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string back;
    char buf[256];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) back.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << quoted;
    EXPECT_EQ(back, word) << quoted;
  }
}

TEST(ShellQuote, PlainPathsStayAsTheyAre) {
  EXPECT_EQ(shell_quote("/var/folders/x1/T/claude-setup-npm-cache.Ab3dE9"),
            "/var/folders/x1/T/claude-setup-npm-cache.Ab3dE9");
  EXPECT_EQ(shell_quote("/tmp/with space"), "'/tmp/with space'");
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
}

}  // namespace
}  // namespace claude_setup
