#include "toolchain/node_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace claude_setup {
namespace {

TEST(NodeVersion, MajorOnlyFromVMajorDot) {
  struct Case {
    const char* version;
    std::optional<int> major;
  };
  const Case cases[] = {
      {"v20.11.1", 20},
      {"v16.20.2", 16},
      {"v18.0.0", 18},
      {"v0.10.48", 0},
      {"v8.", 8},
      {"v100.1.0", 100},
      {"v016.1.0", 16},
      {"", std::nullopt},
      {"20.11.1", std::nullopt},
      {"v", std::nullopt},
      {"v.1.0", std::nullopt},
      {"v16", std::nullopt},
      {"V16.1.0", std::nullopt},
      {" v16.1.0", std::nullopt},
      {"v16-nightly", std::nullopt},
      {"vx16.1", std::nullopt},
      {"v99999999999999999999.0.0", std::nullopt},
      {"node: bad option", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(node_major_version(c.version), c.major) << c.version;
}

TEST(NodeVersion, TooOldOnlyWhenReadAndBelowTheMinimum) {
  EXPECT_TRUE(is_node_too_old("v16.20.2", 18));
  EXPECT_TRUE(is_node_too_old("v17.9.1", 18));
  EXPECT_TRUE(is_node_too_old("v0.12.0", 18));
  EXPECT_FALSE(is_node_too_old("v18.0.0", 18));
  EXPECT_FALSE(is_node_too_old("v22.3.0", 18));
  // What cannot be read counts as usable.
  EXPECT_FALSE(is_node_too_old("16.20.2", 18));
  EXPECT_FALSE(is_node_too_old("", 18));
  EXPECT_FALSE(is_node_too_old("v16.20.2", 16));
}

TEST(NodeVersion, WarningNamesTheVersionAndTheMinimum) {
  EXPECT_EQ(node_too_old_text("v16.20.2", 18), "Node.js 版本 v16.20.2 过低，Claude Code 需要 18 或更高版本");
}

}  // namespace
}  // namespace claude_setup
