// A domestic install leaves npm's configuration byte for byte as it was,
// judged by the machine's real npm: its `config` commands run for real, only
// the install itself is played by the fake (it succeeds, fails on the
// network, or is interrupted). Nothing here goes on the network.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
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
using test_support::file_mode;
using test_support::read_file;
using test_support::Sandbox;
using test_support::segment;
using test_support::sh_quote;
using test_support::split_lines;
using test_support::write_file;

using Lines = std::vector<std::string>;

std::string system_tool(const std::string& name) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// The uname shim is the program's alone: node runs as itself (a sanitizer
// build's shim would not even load into it).
std::string as_itself(const std::string& tool) { return "unset LD_PRELOAD\nexec " + sh_quote(tool) + " \"$@\""; }

const std::string kNotFound =
    "npm error code ENOTFOUND\nnpm error syscall getaddrinfo\n"
    "npm error network request failed, reason: getaddrinfo ENOTFOUND mirror.invalid";

enum class Outcome { kInstalled, kNetworkFailure, kInterrupted };

// The fake's install; everything else goes to the real npm.
std::string npm_wrapper(const std::string& npm, Outcome outcome) {
  std::string install;
  switch (outcome) {
    case Outcome::kInstalled:
      install = "exit 0";
      break;
    case Outcome::kNetworkFailure:
      install = "printf '%s\\n' " + sh_quote(kNotFound) + " >&2; exit 1";
      break;
    case Outcome::kInterrupted:
      // As the terminal would, while npm works.
      install = "kill -INT \"$PPID\"; exit 130";
      break;
  }
  return "if [ \"$1\" = install ]; then " + install + "; fi\n" + as_itself(npm);
}

struct NpmrcSetup {
  std::string name;
  std::optional<std::string> npmrc;  // ~/.npmrc; nullopt: none
  mode_t mode = 0644;
  std::vector<std::string> env;      // set for the run
  std::string project_npmrc;         // the current folder's .npmrc; empty: none
};

std::vector<NpmrcSetup> setups() {
  return {
      {"CommentsBlankLinesAndMode0644",
       "# company settings\n\nregistry=https://corp.example.invalid/npm/\n; old-style comment\nfund=false\n", 0644, {},
       ""},
      {"ProtectedRegistryWithLogin", "registry=https://user:secret@corp.example.invalid/npm/\nfund=false\n", 0600, {},
       ""},
      {"RegistryFromAVariable", "registry=${CORP_REG}\n", 0644, {"CORP_REG=https://corp.example.invalid/npm/"}, ""},
      {"NoRegistryLine", "fund=false\n", 0644, {}, ""},
      {"NoFileAtAll", std::nullopt, 0644, {}, ""},
      {"ProjectNpmrcInTheCurrentFolder", "fund=false\n", 0644, {}, "registry=https://project.example.invalid/\n"},
      {"RegistryFromTheEnvironment", "fund=false\n", 0644, {"npm_config_registry=https://env.example.invalid/"}, ""},
  };
}

const char* name_of(Outcome o) {
  switch (o) {
    case Outcome::kInstalled:
      return "installed";
    case Outcome::kNetworkFailure:
      return "network failure";
    case Outcome::kInterrupted:
      return "interrupted";
  }
  return "?";
}

TEST(RealNpmConfig, DomesticInstallLeavesNpmrcAsItWas) {
  const std::string npm = system_tool("npm");
  const std::string node = system_tool("node");
  if (npm.empty() || node.empty()) GTEST_SKIP() << "no node and npm on this machine";
  const std::string mirror_install = "npm install -g " + kPackage + " --registry=" + NPM_MIRROR_DOMESTIC;
  const std::string step5 = cstep(STEP_PACKAGE);
  const std::string switch_line = cinfo("切换 npm 源到国内镜像：" + NPM_MIRROR_DOMESTIC + "（安装后恢复）");
  const std::string restore_line = cinfo("恢复 npm 源为原始设置");

  for (const NpmrcSetup& setup : setups()) {
    for (const Outcome outcome : {Outcome::kInstalled, Outcome::kNetworkFailure, Outcome::kInterrupted}) {
      SCOPED_TRACE(setup.name + ", " + name_of(outcome));
      Sandbox box;
      box.add_silent_fake("node", as_itself(node));
      box.add_fake("npm", npm_wrapper(npm, outcome));
      const std::string npmrc = box.home() + "/.npmrc";
      if (setup.npmrc) write_file(npmrc, *setup.npmrc, setup.mode);
      const std::string project = box.root() + "/project";
      if (!setup.project_npmrc.empty()) {
        ASSERT_EQ(mkdir(project.c_str(), 0755), 0);
        write_file(project + "/package.json", "{}\n");
        write_file(project + "/.npmrc", setup.project_npmrc);
        box.set_working_directory(project);
      }
      std::vector<std::string> env = setup.env;
      env.push_back("npm_config_update_notifier=false");

      const auto r = box.run_with_env("\n\nsk-test-key\n\n", env);

      // The files first: what this is about.
      if (setup.npmrc) {
        EXPECT_EQ(read_file(npmrc), *setup.npmrc);
        EXPECT_EQ(file_mode(npmrc), setup.mode);
      } else {
        EXPECT_FALSE(exists(npmrc));
      }
      if (!setup.project_npmrc.empty()) {
        EXPECT_EQ(read_file(project + "/.npmrc"), setup.project_npmrc);
      }
      Lines want_commands = {"npm --version", "npm config get registry", mirror_install};
      if (outcome == Outcome::kInstalled) want_commands.push_back("npm --version");  // the verification
      EXPECT_EQ(box.commands(), want_commands);

      if (outcome == Outcome::kInterrupted) {
        EXPECT_EQ(r.status, 1);
        // Nothing to put back: the run ends right after the switch line.
        const std::string end = switch_line + "\n\n" + kInterruptedWarn + "\n" + kWhatStays + "\n";
        EXPECT_TRUE(r.out.size() >= end.size() && r.out.compare(r.out.size() - end.size(), end.size(), end) == 0)
            << r.out;
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.out;
      const std::string phase = segment(r.out, step5);
      if (outcome == Outcome::kInstalled) {
        EXPECT_EQ(split_lines(phase), (Lines{step5, switch_line, restore_line, csucc("Claude Code 安装完成")}));
      } else {
        const std::string want =
            step5 + "\n" + switch_line + "\n" + restore_line + "\n" + cerr("Claude Code 安装失败") + "\n" +
            cwarn(kNotFound) + "\n" +
            cwarn("安装失败不是权限问题，未改动 npm 前缀。请检查网络，或重新运行并选择“国外”网络。") + "\n" +
            colored(SGR_DIM, "Claude Code 安装失败，请根据日志排查后再试。按回车退出...");
        EXPECT_EQ(phase, want);
        EXPECT_FALSE(exists(box.home() + "/.npm_packages"));
      }
    }
  }
}

}  // namespace
}  // namespace claude_setup
