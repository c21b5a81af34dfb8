#include "toolchain/homebrew.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace claude_setup {
namespace {

using Paths = std::vector<std::string>;

TEST(BrewLocations, EachPrefixInOrder) {
  struct Case {
    const char* prefixes;
    Paths want;
  };
  const Case cases[] = {
      {"/opt/homebrew:/usr/local", {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}},
      {"/opt/homebrew/", {"/opt/homebrew/bin/brew"}},
      {"::/usr/local:", {"/usr/local/bin/brew"}},
      {"/", {"/bin/brew"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(brew_locations(c.prefixes), c.want) << '"' << c.prefixes << '"';
}

}  // namespace
}  // namespace claude_setup
