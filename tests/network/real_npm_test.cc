// The install and the uninstall against the machine's real node and npm and
// the real package from the registry. HOME, npm's user configuration, its
// cache and its global prefix all live in the sandbox; the cache is shared by
// the tests here, so the package is downloaded once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/startup_values.h"
#include "console/messages.h"
#include "console/steps.h"
#include "test_support/sandbox.h"
#include "test_support/temp_dir.h"

namespace {

using claude_setup::cinfo;
using claude_setup::csucc;
using claude_setup::cstep;
using claude_setup::NPM_MIRROR_DOMESTIC;
using claude_setup::STEP_PACKAGE;
using claude_setup::STEP_VERIFY;
using test_support::exists;
using test_support::file_mode;
using test_support::read_file;
using test_support::Sandbox;
using test_support::segment;
using test_support::split_lines;
using test_support::write_file;

// Network settings of the machine that npm needs to reach the registry.
const char* const kPassedThrough[] = {"NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE", "HTTPS_PROXY", "https_proxy",
                                      "HTTP_PROXY",          "http_proxy",    "NO_PROXY",    "no_proxy"};

class RealNpm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cache_ = std::make_unique<test_support::TempDir>(); }
  static void TearDownTestSuite() { cache_.reset(); }
  static std::string cache() { return cache_->path(); }

 private:
  static std::unique_ptr<test_support::TempDir> cache_;
};
std::unique_ptr<test_support::TempDir> RealNpm::cache_;

TEST_F(RealNpm, GlobalInstallThenUninstall) {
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
      "NPM_CONFIG_CACHE=" + cache(),
  };
  for (const char* name : kPassedThrough) {
    if (const char* v = std::getenv(name); v != nullptr) env.push_back(std::string(name) + "=" + v);
  }
  const std::string path_prefix = prefix + "/bin";

  const auto install = box.run_with_env("\n2\nsk-network-test\n\n", env, path_prefix);
  ASSERT_EQ(install.status, 0) << install.out;
  EXPECT_EQ(split_lines(segment(install.out, cstep(STEP_PACKAGE))),
            (std::vector<std::string>{cstep(STEP_PACKAGE), csucc("Claude Code 安装完成")}))
      << install.out;
  const std::string verify = segment(install.out, cstep(STEP_VERIFY));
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

// The registry this machine's npm uses when nothing configures one.
std::string default_registry(const Sandbox& box) {
  const std::string cmd = "NPM_CONFIG_USERCONFIG=" + test_support::sh_quote(box.root() + "/no-npmrc") +
                          " npm config get registry 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    (void)pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Domestic mode puts the mirror on npm's command line. The user's ~/.npmrc
// takes the package's scope from the registry this machine reaches (a scope's
// registry wins over the command line's for that scope, and the tarballs are
// fetched from where the metadata named them), so the real install goes
// through; the file stays byte for byte as it was, mode included.
TEST_F(RealNpm, DomesticInstallLeavesNpmrcAsItWas) {
  Sandbox box;
  box.link_system_tool("node");
  box.link_system_tool("npm");
  const std::string registry = default_registry(box);
  ASSERT_FALSE(registry.empty());
  const std::string prefix = box.root() + "/npm-global";
  const std::string npmrc_path = box.home() + "/.npmrc";
  const std::string npmrc = "# the package's scope comes from the registry this machine reaches\n\n"
                            "@anthropic-ai:registry=" + registry + "\n"
                            "# tarballs from where their metadata came, not from --registry\n"
                            "replace-registry-host=never\n"
                            "fund=false\naudit=false\nupdate-notifier=false\n";
  write_file(npmrc_path, npmrc, 0644);

  std::vector<std::string> env = {"NPM_CONFIG_PREFIX=" + prefix, "NPM_CONFIG_CACHE=" + cache()};
  for (const char* name : kPassedThrough) {
    if (const char* v = std::getenv(name); v != nullptr) env.push_back(std::string(name) + "=" + v);
  }
  const auto install = box.run_with_env("\n\nsk-network-test\n\n", env, prefix + "/bin");
  ASSERT_EQ(install.status, 0) << install.out;
  const std::string step5 = cstep(STEP_PACKAGE);
  EXPECT_EQ(split_lines(segment(install.out, step5)),
            (std::vector<std::string>{step5, cinfo("切换 npm 源到国内镜像：" + NPM_MIRROR_DOMESTIC + "（安装后恢复）"),
                                      cinfo("恢复 npm 源为原始设置"), csucc("Claude Code 安装完成")}))
      << install.out;
  EXPECT_TRUE(exists(prefix + "/lib/node_modules/@anthropic-ai/claude-code"));
  EXPECT_EQ(read_file(npmrc_path), npmrc);
  EXPECT_EQ(file_mode(npmrc_path), 0644u);
}

}  // namespace
