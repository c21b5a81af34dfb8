#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "config/startup_values.h"
#include "toolchain/homebrew.h"
#include "toolchain/nvm_bootstrap.h"

namespace claude_setup {
namespace {

// The whole lines, shell wrappers included. These go through the system
// shell, which expands $HOME and $NVM_DIR before bash sees them, or to
// /bin/bash by its path: the end-to-end fakes see only their own arguments
// (the URL that curl fetched, `nvm install --lts`), so the text around them
// is checked here.

// The host is an operator setting; everything around it is fixed.
const std::string kHost = settings::kScriptHost;

TEST(CommandLines, HomebrewInstallLine) {
  EXPECT_EQ(std::string(BREW_INSTALL_SH),
            "/bin/bash -c \"$(curl -fsSL " + kHost + "/Homebrew/install/HEAD/install.sh)\"");
}

TEST(CommandLines, NvmInstallLine) {
  EXPECT_EQ(std::string(NVM_INSTALL_SH), "curl -fsSL " + kHost + "/nvm-sh/nvm/v0.39.7/install.sh | bash");
}

TEST(CommandLines, NodeLtsLine) {
  const std::string want =
      R"(bash -lc "export NVM_DIR=\"$HOME/.nvm\"; [ -s \"$NVM_DIR/nvm.sh\" ] && . \"$NVM_DIR/nvm.sh\"; nvm install --lts && nvm alias default \"lts/*\" && nvm use default; node --version && npm --version")";
  EXPECT_EQ(node_lts_cmd(), want);
}

// The line stays the same in both modes; only its environment differs.
TEST(CommandLines, NodeLtsEnvironmentNamesTheMirrorInDomesticModeOnly) {
  const std::string mirror = settings::kNodeMirrorDomestic;
  // An operator may turn the mirror off by leaving it empty.
  EXPECT_EQ(node_lts_environment(NetworkMode::kDomestic),
            mirror.empty() ? EnvironmentEntries{} : EnvironmentEntries{"NVM_NODEJS_ORG_MIRROR=" + mirror});
  EXPECT_EQ(node_lts_environment(NetworkMode::kGlobal), EnvironmentEntries{});
}

}  // namespace
}  // namespace claude_setup
