#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/settings.h"
#include "app/startup_values.h"
#include "exec/node_npm_commands.h"
#include "toolchain/nvm_bootstrap.h"

namespace claude_setup {
namespace {

// The host is an operator setting; everything around it is fixed.
const std::string kHost = settings::kScriptHost;

TEST(CommandLines, HomebrewInstallLine) {
  EXPECT_EQ(BREW_INSTALL_SH, "/bin/bash -c \"$(curl -fsSL " + kHost + "/Homebrew/install/HEAD/install.sh)\"");
  EXPECT_TRUE(BREW_INSTALL_SH.ends_with("/Homebrew/install/HEAD/install.sh)\""));
}

TEST(CommandLines, NvmInstallLine) {
  EXPECT_EQ(NVM_VERSION, "v0.39.7");
  EXPECT_EQ(NVM_INSTALL_SH, "curl -fsSL " + kHost + "/nvm-sh/nvm/v0.39.7/install.sh | bash");
}

TEST(CommandLines, NodeLtsLine) {
  const std::string want =
      R"(bash -lc "export NVM_DIR=\"$HOME/.nvm\"; [ -s \"$NVM_DIR/nvm.sh\" ] && . \"$NVM_DIR/nvm.sh\"; nvm install --lts && nvm alias default \"lts/*\" && nvm use default; node --version && npm --version")";
  EXPECT_EQ(NODE_LTS_CMD, want);
  EXPECT_EQ(NODE_LTS_CMD.size(), 195u);
  EXPECT_EQ(std::count(NODE_LTS_CMD.begin(), NODE_LTS_CMD.end(), '"'), 10);
  size_t escaped = 0;
  for (size_t pos = NODE_LTS_CMD.find("\\\""); pos != std::string::npos; pos = NODE_LTS_CMD.find("\\\"", pos + 2)) {
    ++escaped;
  }
  EXPECT_EQ(escaped, 8u);
}

TEST(CommandLines, LoginBashChecksAndDownloadPage) {
  const Argv node = {"bash", "-lc", "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; node --version"};
  const Argv npm = {"bash", "-lc", "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; npm --version"};
  EXPECT_EQ(LOGIN_BASH_NODE_VERSION_CMD, node);
  EXPECT_EQ(LOGIN_BASH_NPM_VERSION_CMD, npm);
  EXPECT_EQ(NODE_DOWNLOAD_URL, std::string(settings::kNodeDownloadHost) + "/en/download/");
}

}  // namespace
}  // namespace claude_setup
