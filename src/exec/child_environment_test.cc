#include "exec/child_environment.h"

#include <gtest/gtest.h>

namespace claude_setup {
namespace {

TEST(ChildEnvironment, OverridesReplaceTheirNameOnlyAndJoinTheEnd) {
  const char* const base[] = {"PATH=/usr/bin", "NVM_NODEJS_ORG_MIRROR=https://old", "NVM_DIR=/h/.nvm",
                              "NVM_NODEJS_ORG_MIRROR=https://twice", "HOME=/h", nullptr};
  EXPECT_EQ(environment_with(base, {"NVM_NODEJS_ORG_MIRROR=https://mirror"}),
            (EnvironmentEntries{"PATH=/usr/bin", "NVM_DIR=/h/.nvm", "HOME=/h", "NVM_NODEJS_ORG_MIRROR=https://mirror"}));
  // A name that only begins like another is another name.
  EXPECT_EQ(environment_with(base, {"NVM=1", "HOME="}),
            (EnvironmentEntries{"PATH=/usr/bin", "NVM_NODEJS_ORG_MIRROR=https://old", "NVM_DIR=/h/.nvm",
                                "NVM_NODEJS_ORG_MIRROR=https://twice", "NVM=1", "HOME="}));
  EXPECT_EQ(environment_with(base, {}),
            (EnvironmentEntries{"PATH=/usr/bin", "NVM_NODEJS_ORG_MIRROR=https://old", "NVM_DIR=/h/.nvm",
                                "NVM_NODEJS_ORG_MIRROR=https://twice", "HOME=/h"}));
  const char* const empty[] = {nullptr};
  EXPECT_EQ(environment_with(empty, {"A=b"}), (EnvironmentEntries{"A=b"}));
}

}  // namespace
}  // namespace claude_setup
