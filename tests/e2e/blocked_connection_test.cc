// A Mac whose firewall, content filter or Screen Time blocks npm: connect()
// fails with EPERM, and the machine's real npm reports it as it does there.
// That is no permission problem: no user prefix, no sudo question, the hint
// about the network instead. Nothing here reaches the network.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "config/startup_values.h"
#include "console/messages.h"
#include "console/steps.h"
#include "test_support/program_lines.h"
#include "test_support/sandbox.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::exists;
using test_support::read_file;
using test_support::Sandbox;
using test_support::segment;
using test_support::sh_quote;
using test_support::write_file;

std::string system_tool(const std::string& name) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

TEST(BlockedConnection, RealNpmsEpermFromConnectGetsTheNetworkHint) {
  const std::string npm = system_tool("npm");
  const std::string node = system_tool("node");
  if (npm.empty() || node.empty()) GTEST_SKIP() << "no node and npm on this machine";
  Sandbox box;
  // node runs with the blocked connections alone (npm starts it through
  // `env node`, so PATH leads to this one); the uname shim is the program's.
  box.add_silent_fake("node", "LD_PRELOAD=" + sh_quote(CONNECT_EPERM_SHIM) + " exec " + sh_quote(node) + " \"$@\"");
  box.add_fake("npm", "unset LD_PRELOAD\nexec " + sh_quote(npm) + " \"$@\"");
  // An address needs no name lookup, so connect() is the first call to fail;
  // one try is enough. The global prefix lies in the sandbox.
  const std::string npmrc = box.home() + "/.npmrc";
  const std::string npmrc_text =
      "registry=http://127.0.0.1:9/\nfetch-retries=0\nupdate-notifier=false\naudit=false\nfund=false\n";
  write_file(npmrc, npmrc_text);
  const std::string globalrc = box.root() + "/npmrc";
  write_file(globalrc, "prefix=" + box.root() + "/global\n");

  const auto r = box.run_with_env("\n2\nsk-test-key\nn\n\n", {"npm_config_globalconfig=" + globalrc});
  ASSERT_EQ(r.status, 0) << r.out;

  const std::string step5 = cstep(STEP_PACKAGE);
  const std::string phase = segment(r.out, step5);
  const std::string head = step5 + "\n" + cerr("Claude Code 安装失败") + "\n" + cwarn("npm error code EPERM");
  EXPECT_EQ(phase.substr(0, head.size()), head) << phase;
  EXPECT_NE(phase.find("npm error syscall connect"), std::string::npos) << phase;
  const std::string hint =
      cwarn("安装失败不是权限问题，未改动 npm 前缀。请检查网络，或重新运行并选择“国内”网络。") + "\n";
  EXPECT_NE(phase.find(hint), std::string::npos) << phase;
  EXPECT_EQ(phase.find("尝试用户级 prefix"), std::string::npos) << phase;
  EXPECT_EQ(r.out.find(kSudoPrompt), std::string::npos) << r.out;

  EXPECT_EQ(box.commands(), (std::vector<std::string>{"npm --version", "npm config get registry",
                                                       "npm install -g " + kPackage}));
  EXPECT_EQ(read_file(npmrc), npmrc_text);
  fix_startup_values(box.home());
  EXPECT_FALSE(exists(shared_paths().USER_NPM_PREFIX));
}

}  // namespace
}  // namespace claude_setup
