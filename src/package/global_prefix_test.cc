/*
 * Checks lies_within on home-directory cases: the directory itself, trailing slashes on either
 * side, a sibling sharing a name prefix, a parent, unrelated system paths, and the root as
 * container.
 */
#include "package/global_prefix.h"

#include <gtest/gtest.h>

namespace claude_setup {
namespace {

TEST(LiesWithin, TheDirectoryAndWhatIsBelowIt) {
  struct Case {
    const char* path;
    const char* dir;
    bool within;
  };
  const Case cases[] = {
      {"/Users/ann", "/Users/ann", true},
      {"/Users/ann/.npm_packages", "/Users/ann", true},
      {"/Users/ann/.nvm/versions/node/v20.11.1", "/Users/ann/", true},
      {"/Users/ann/", "/Users/ann", true},
      {"/Users/anna/.npm_packages", "/Users/ann", false},
      {"/Users", "/Users/ann", false},
      {"/usr/local", "/Users/ann", false},
      {"/opt/homebrew", "/Users/ann", false},
      {"/usr/local", "/", true},
  };
  for (const Case& c : cases) {
    // The streamed text names the failing case.
    EXPECT_EQ(lies_within(c.path, c.dir), c.within) << c.path << " in " << c.dir;
  }
}

}  // namespace
}  // namespace claude_setup
