#include "base/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace claude_setup {
namespace {

TEST(PathText, SplitListKeepsEveryEntryInOrder) {
  struct Case {
    std::string_view list;
    std::vector<std::string_view> entries;
  };
  const Case cases[] = {
      {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
      {"/usr/bin", {"/usr/bin"}},
      {"", {""}},
      {":", {"", ""}},
      {"/a::/b:", {"/a", "", "/b", ""}},
      {":/a", {"", "/a"}},
      {"/opt/homebrew/:/usr/local", {"/opt/homebrew/", "/usr/local"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_list(c.list, ':'), c.entries) << c.list;
  }
  EXPECT_EQ(split_list("/a//b/", '/'), (std::vector<std::string_view>{"", "a", "", "b", ""}));
}

TEST(PathText, FolderAndLastPart) {
  struct Case {
    std::string_view path;
    std::string_view folder;
    std::string_view last;
  };
  const Case cases[] = {
      {"/Users/me/.zshrc", "/Users/me", ".zshrc"},
      {"/.zshrc", "/", ".zshrc"},
      {"/", "/", ""},
      {".zshrc", ".", ".zshrc"},
      {"", ".", ""},
      {"dir/name", "dir", "name"},
      {"/Users/me/", "/Users/me", ""},
      {"/opt/homebrew/bin/brew", "/opt/homebrew/bin", "brew"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(last_part(c.path), c.last) << c.path;
  }
}

TEST(PathText, JoinPathPutsOneSlashBetween) {
  struct Case {
    std::string_view folder;
    std::string_view name;
    std::string_view joined;
  };
  const Case cases[] = {
      {"/Users/me", ".zshrc", "/Users/me/.zshrc"},
      {"/Users/me/", ".zshrc", "/Users/me/.zshrc"},
      {"/", ".zshrc", "/.zshrc"},
      {"", ".zshrc", "/.zshrc"},
      {".", "node", "./node"},
      {"/opt/homebrew", "bin/brew", "/opt/homebrew/bin/brew"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join_path(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
  }
}

TEST(PathText, TrailingSlashesGoButTheRootStays) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/Users/me/", "/Users/me"}, {"/Users/me///", "/Users/me"}, {"/Users/me", "/Users/me"},
      {"/", "/"},                  {"///", "/"},                  {"", ""},
      {"relative/", "relative"},
  };
  for (const auto& [path, bare] : cases) {
    EXPECT_EQ(without_trailing_slashes(path), bare) << path;
  }
}

}  // namespace
}  // namespace claude_setup
