// The install and the uninstall against the machine's real node and npm and
// the real package from the registry. HOME, npm's user configuration, its
// cache and its global prefix all live in the sandbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/messages.h"
#include "test_support/sandbox.h"
#include "test_support/temp_dir.h"

namespace {

using claude_setup::csucc;
using claude_setup::cstep;
using test_support::exists;
using test_support::read_file;
using test_support::Sandbox;
using test_support::segment;
using test_support::split_lines;
using test_support::write_file;

// Network settings of the machine that npm needs to reach the registry.
const char* const kPassedThrough[] = {"NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE", "HTTPS_PROXY", "https_proxy",
                                      "HTTP_PROXY",          "http_proxy",    "NO_PROXY",    "no_proxy"};

TEST(RealNpm, GlobalInstallThenUninstall) {
  Sandbox box;
  box.link_system_tool("node");
  box.link_system_tool("npm");
  const std::string prefix = box.root() + "/npm-global";
  const std::string userconfig = box.root() + "/npmrc";
  const std::string npmrc = "fund=false\naudit=false\nupdate-notifier=false\n";
  write_file(userconfig, npmrc);

  std::vector<std::string> env = {
      "NPM_CONFIG_PREFIX=" + prefix,
      "NPM_CONFIG_USERCONFIG=" + userconfig,
      "NPM_CONFIG_CACHE=" + box.root() + "/cache",
  };
  for (const char* name : kPassedThrough) {
    if (const char* v = std::getenv(name); v != nullptr) env.push_back(std::string(name) + "=" + v);
  }
  const std::string path_prefix = prefix + "/bin";

  const auto install = box.run_with_env("\n2\nsk-network-test\n\n", env, path_prefix);
  ASSERT_EQ(install.status, 0) << install.out;
  EXPECT_EQ(split_lines(segment(install.out, cstep(5, "全局安装 Claude Code"))),
            (std::vector<std::string>{cstep(5, "全局安装 Claude Code"), csucc("Claude Code 安装完成")}))
      << install.out;
  const std::string verify = segment(install.out, cstep(7, "验证安装"));
  EXPECT_NE(verify.find(csucc("claude --version => ")), std::string::npos) << install.out;
  EXPECT_NE(install.out.find(csucc("环境就绪！使用方法：")), std::string::npos) << install.out;
  // Global mode leaves npm's registry setting alone.
  EXPECT_EQ(read_file(userconfig), npmrc);
  const std::string package_dir = prefix + "/lib/node_modules/@anthropic-ai/claude-code";
  ASSERT_TRUE(exists(package_dir));

  const auto uninstall = box.run_with_env("2\n\n", env, path_prefix);
  ASSERT_EQ(uninstall.status, 0) << uninstall.out;
  EXPECT_NE(uninstall.out.find(csucc("已卸载 @anthropic-ai/claude-code")), std::string::npos) << uninstall.out;
  EXPECT_NE(uninstall.out.find(csucc("校验通过：系统已不存在 claude 命令")), std::string::npos) << uninstall.out;
  EXPECT_FALSE(exists(package_dir));
  EXPECT_FALSE(exists(prefix + "/bin/claude"));
}

}  // namespace
