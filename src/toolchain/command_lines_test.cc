#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "config/startup_values.h"
#include "toolchain/homebrew.h"
#include "toolchain/node_check.h"
#include "toolchain/nvm_bootstrap.h"

namespace claude_setup {
namespace {

// The whole lines, shell wrappers included. The end-to-end fakes log only
// their own arguments (the URL that curl fetched, `nvm install --lts`, the
// page that `open` shows), so the text around them is checked here.

// The host is an operator setting; everything around it is fixed.
const std::string kHost = settings::kScriptHost;

TEST(CommandLines, HomebrewInstallLine) {
  EXPECT_EQ(BREW_INSTALL_SH, "/bin/bash -c \"$(curl -fsSL " + kHost + "/Homebrew/install/HEAD/install.sh)\"");
}

TEST(CommandLines, NvmInstallLine) {
  EXPECT_EQ(NVM_INSTALL_SH, "curl -fsSL " + kHost + "/nvm-sh/nvm/v0.39.7/install.sh | bash");
}

TEST(CommandLines, NodeLtsLine) {
  const std::string want =
      R"(bash -lc "export NVM_DIR=\"$HOME/.nvm\"; [ -s \"$NVM_DIR/nvm.sh\" ] && . \"$NVM_DIR/nvm.sh\"; nvm install --lts && nvm alias default \"lts/*\" && nvm use default; node --version && npm --version")";
  EXPECT_EQ(NODE_LTS_CMD, want);
}

TEST(CommandLines, LoginBashChecks) {
  const Argv node = {"bash", "-lc", "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; node --version"};
  const Argv npm = {"bash", "-lc", "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; npm --version"};
  EXPECT_EQ(LOGIN_BASH_NODE_VERSION_CMD, node);
  EXPECT_EQ(LOGIN_BASH_NPM_VERSION_CMD, npm);
  const Argv node_path = {"bash", "-lc", "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; nvm which current"};
  EXPECT_EQ(LOGIN_BASH_NODE_PATH_CMD, node_path);
}

}  // namespace
}  // namespace claude_setup
