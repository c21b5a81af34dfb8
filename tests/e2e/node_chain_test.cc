// The Node.js phase through the real binary: every remedy of the chain, with
// fake node, npm, brew, curl and open, and a real login bash for nvm.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "console/messages.h"
#include "console/steps.h"
#include "shellrc/nvm_init.h"
#include "test_support/program_lines.h"
#include "test_support/sandbox.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::Sandbox;
using test_support::sh_quote;

const std::string kScriptHost = settings::kScriptHost;
const std::string kBrewUrl = kScriptHost + "/Homebrew/install/HEAD/install.sh";
const std::string kNvmUrl = kScriptHost + "/nvm-sh/nvm/v0.39.7/install.sh";
const std::string kDownloadPage = std::string(settings::kNodeDownloadHost) + "/en/download/";

// Menu, "global" (no registry switch), the key, then Enter for every later prompt.
const std::string kInput = "\n2\nsk-test\n\n\n\n\n";

const std::string kStepCheck = cstep(STEP_NODE_CHECK);
const std::string kStepBrew = cstep(STEP_HOMEBREW_CHECK);
const std::string kMayAskPassword = cinfo("安装脚本可能要求输入本机登录密码；若之后长时间没有输出，请按回车键继续");
const std::string kStepUpdate = cstep(STEP_HOMEBREW_UPDATE);
const std::string kUpdated = csucc("brew update 完成");
const std::string kUpdateFailed = cwarn("brew update 失败，不影响继续");
const std::string kBrewNodeFailed = cwarn("brew install node 失败，将切换到 NVM 方案");
const std::string kStepNvm = cstep(STEP_NVM);
const std::string kNvmFailed = cerr("NVM 安装失败");
const std::string kNvmLts = cinfo("使用 NVM 安装 Node.js LTS");
const std::string kLtsFailed = cerr("通过 NVM 安装 Node 失败");
const std::string kDownloadWarn =
    cwarn("自动安装失败，将打开 Node.js 官方下载页，请下载 LTS 的 .pkg 并完成安装后继续");
const std::string kPkgPrompt = colored(SGR_WARN, "完成 .pkg 安装后，按回车键继续校验...");
const std::string kStillMissing = cerr("Node.js / npm 仍不可用，请手动排查网络或权限问题后重试");
const std::string kNodeFailedPause = colored(SGR_DIM, "Node.js 安装/校验失败，请排查后再试。按回车退出...");
const std::string kStepPackage = cstep(STEP_PACKAGE);
const std::string kNoUsableNode = cwarn("未检测到可用的 Node.js，将依次尝试 Homebrew、NVM 安装");
const std::string kDownloadAddress = cinfo("若浏览器没有打开，请手动访问：" + kDownloadPage);
const std::string kReady = csucc("环境就绪！使用方法：");
const std::string kNotReady = cwarn("验证有异常，请根据日志逐项修复后再试。");

std::string too_old(const std::string& v) {
  return cwarn("Node.js 版本 " + v + " 过低，Claude Code 需要 " + std::to_string(settings::kNodeMinMajor) +
               " 或更高版本");
}

std::string node_line(const std::string& v) { return csucc("node 版本：" + v); }
std::string npm_line_first(const std::string& v) { return csucc("npm 版本：" + v); }
std::string npm_line_later(const std::string& v) { return csucc("npm  版本：" + v); }

std::string lines(std::initializer_list<std::string> ls) {
  std::string s;
  for (const std::string& l : ls) s += l + "\n";
  return s;
}

std::string staged_dir(const Sandbox& box) { return box.root() + "/staged"; }
std::string served_dir(const Sandbox& box) { return box.root() + "/served"; }

// Moves a fake made by add_fake out of PATH, for a fake installer to copy back.
void stage(Sandbox& box, const std::string& name) {
  mkdir(staged_dir(box).c_str(), 0755);
  const std::string from = box.fake_bin() + "/" + name;
  const std::string to = staged_dir(box) + "/" + name;
  ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << name;
}

void stage_node(Sandbox& box, const std::string& node_version, const std::string& npm_version) {
  test_support::add_working_node(box, node_version, npm_version);
  stage(box, "node");
  stage(box, "npm");
}

// An old system node, as an old .pkg leaves in /usr/local/bin: a folder in
// front of the whole PATH, ahead of where Homebrew puts its node.
std::string old_node_dir(const Sandbox& box) { return box.root() + "/oldnode"; }
const std::string kOldNode = "v16.20.2";
void add_old_node(const Sandbox& box) {
  mkdir(old_node_dir(box).c_str(), 0755);
  for (const auto& [name, version] : {std::pair<std::string, std::string>{"node", kOldNode}, {"npm", "8.19.4"}}) {
    test_support::write_file(old_node_dir(box) + "/" + name,
                             "#!/bin/sh\necho \"" + name + " $*\" >> \"$FAKE_LOG\"\n"
                             "[ \"$1\" = --version ] && echo " + version + "\nexit 0\n",
                             0755);
  }
}

// sh code that copies staged fakes into the directory the shell word `dir` names.
std::string copy_staged(const Sandbox& box, std::initializer_list<std::string> names, const std::string& dir) {
  std::string cmd = "mkdir -p " + dir + " && cp";
  for (const std::string& n : names) cmd += " " + sh_quote(staged_dir(box) + "/" + n);
  return cmd + " " + dir;
}
std::string fake_bin_word(const Sandbox& box) { return sh_quote(box.fake_bin()); }
const std::string kNvmBinWord = "\"$HOME/.nvm/bin\"";

// What the fake curl hands out for the Homebrew ("brew") or nvm ("nvm") address.
void serve(Sandbox& box, const std::string& which, const std::string& script) {
  mkdir(served_dir(box).c_str(), 0755);
  test_support::write_file(served_dir(box) + "/" + which + "-install.sh", script);
}

// An nvm install script that leaves ~/.nvm/nvm.sh behind. Sourcing it logs a
// line, puts ~/.nvm/bin in front of PATH (a login bash has reset PATH, and the
// system may have a node of its own) and defines `nvm` with `nvm_body`.
std::string nvm_script(const std::string& bin_setup, const std::string& nvm_body) {
  return "mkdir -p \"$HOME/.nvm/bin\"\n" + bin_setup + "\n" +
         "cat > \"$HOME/.nvm/nvm.sh\" <<'NVM'\n"
         "echo 'source nvm.sh' >> \"$FAKE_LOG\"\n"
         "PATH=\"$HOME/.nvm/bin:$PATH\"\n"
         "nvm() {\n  echo \"nvm $*\" >> \"$FAKE_LOG\"\n" +
         nvm_body + "\n}\nNVM\n";
}

struct NodeCase {
  std::string name;
  std::function<void(Sandbox&)> arrange;
  std::function<std::string(const Sandbox&)> phase;  // the phase's exact output
  std::vector<std::string> commands;                  // the phase's commands
  bool succeeds;
  bool old_node_first = false;                        // add_old_node, in front of PATH
  std::vector<std::string> later_lines = {};          // lines the rest of the run must show
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

// Splits the run's output into the phase (from its STEP header to the first
// empty line, which only the driver prints after a success) and what follows.
struct Split {
  std::string phase;
  std::string after;
};
Split split_phase(const std::string& out) {
  const size_t start = out.find(kStepCheck);
  if (start == std::string::npos) return {"", out};
  const size_t blank = out.find("\n\n", start);
  if (blank == std::string::npos) return {out.substr(start), ""};
  return {out.substr(start, blank + 1 - start), out.substr(blank + 2)};
}

// The log up to the package phase, whose first npm command ends the phase.
std::vector<std::string> phase_commands(const Sandbox& box) {
  std::vector<std::string> cmds;
  for (const std::string& c : box.commands()) {
    if (c.rfind("npm ", 0) == 0 && c != "npm --version") break;
    cmds.push_back(c);
  }
  return cmds;
}

const std::string kCurlBrew = "curl -fsSL " + kBrewUrl;
const std::string kCurlNvm = "curl -fsSL " + kNvmUrl;
const std::string kOpenPage = "open " + kDownloadPage;

std::vector<NodeCase> cases() {
  return {
      {"NodeAndNpmPresent",
       [](Sandbox& box) {
         test_support::add_working_node(box, "v20.11.1", "10.2.4");
         box.add_fake("claude", "echo 2.0.0");
       },
       [](const Sandbox&) { return lines({kStepCheck, node_line("v20.11.1"), npm_line_first("10.2.4")}); },
       {"node --version", "npm --version"},
       true},

      {"NpmFailingThenBrewNodeFailsAndNvmFails",
       [](Sandbox& box) {
         box.add_fake("node", "echo v18.0.0");
         box.add_fake("npm", "echo 'npm: cannot find module' >&2\nexit 1");
         box.add_fake("brew", R"(case "$1" in
  install) echo 'Error: node: Failed to download resource' >&2; exit 1 ;;
esac
exit 0)");
         serve(box, "nvm", "exit 1");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, node_line("v18.0.0"), cwarn("npm 不可用，将尝试重新安装 Node"), kStepBrew, kBrewFound,
                       kStepUpdate, kUpdated, kBrewNode, kBrewNodeFailed,
                       cwarn("Error: node: Failed to download resource"), kStepNvm, kNvmFailed, kDownloadWarn,
                       kDownloadAddress}) +
                kPkgPrompt + lines({kStillMissing}) + kNodeFailedPause;
       },
       {"node --version", "npm --version", "brew update", "brew install node", kCurlNvm, kOpenPage, "node --version",
        "npm --version"},
       false},

      {"NodeMissingBrewPresentInstallsNode",
       [](Sandbox& box) {
         stage_node(box, "v22.3.0", "10.8.1");
         box.add_fake("brew", "[ \"$1\" = install ] && " + copy_staged(box, {"node", "npm"}, fake_bin_word(box)) +
                                  "\nexit 0");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, kNoUsableNode, kStepBrew, kBrewFound, kStepUpdate, kUpdated, kBrewNode,
                       node_line("v22.3.0"), npm_line_later("10.8.1")});
       },
       {"brew update", "brew install node", "node --version", "npm --version"},
       true},

      // brew comes from its install script; `brew install node` passes but puts
      // node where PATH does not lead. nvm is already there and reinstalled.
      {"BrewNodeStillNotFoundGoesOnToNvm",
       [](Sandbox& box) {
         box.add_fake("brew", R"(case "$1" in
  update) echo 'Error: Fetching /opt/homebrew failed!' >&2; exit 1 ;;
esac
exit 0)");
         stage(box, "brew");
         serve(box, "brew", copy_staged(box, {"brew"}, fake_bin_word(box)));
         mkdir((box.home() + "/.nvm").c_str(), 0755);
         test_support::write_file(box.home() + "/.nvm/nvm.sh", "");
         serve(box, "nvm", "echo '=> Failed to clone nvm repo' >&2\nexit 2");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword, kBrewInstalled,
                       kStepUpdate, kUpdateFailed, cwarn("Error: Fetching /opt/homebrew failed!"), kBrewNode, kStepNvm,
                       kNvmFailed, cwarn("=> Failed to clone nvm repo"), kDownloadWarn, kDownloadAddress}) +
                kPkgPrompt + lines({kStillMissing}) + kNodeFailedPause;
       },
       {kCurlBrew, "brew update", "brew install node", kCurlNvm, kOpenPage},
       false},

      // npm alone: not run while node fails first, but run by the final check.
      {"BrewScriptFailsSilently",
       [](Sandbox& box) {
         box.add_fake("npm", "echo 10.0.0");
         serve(box, "brew", "exit 1");
         serve(box, "nvm", "exit 1");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword, kBrewInstallFailed,
                       kStepNvm, kNvmFailed, kDownloadWarn, kDownloadAddress}) +
                kPkgPrompt + lines({kStillMissing}) + kNodeFailedPause;
       },
       {kCurlBrew, kCurlNvm, kOpenPage, "npm --version"},
       false},

      // The nvm download fails, so bash runs an empty script and exits 0;
      // without ~/.nvm/nvm.sh afterwards that is a failed nvm install.
      {"NvmDownloadFailingUnderBashStatusZero",
       [](Sandbox& box) { serve(box, "brew", "exit 1"); },
       [](const Sandbox&) {
         return lines({kStepCheck, kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword, kBrewInstallFailed,
                       kStepNvm, kNvmFailed, cwarn("curl: (7) Failed to connect to host port 443"), kDownloadWarn,
                       kDownloadAddress}) +
                kPkgPrompt + lines({kStillMissing}) + kNodeFailedPause;
       },
       {kCurlBrew, kCurlNvm, kOpenPage},
       false},

      // An install script that ends well but leaves no nvm behind.
      {"NvmScriptLeavingNoNvm",
       [](Sandbox& box) {
         serve(box, "brew", "exit 1");
         serve(box, "nvm", "mkdir -p \"$HOME/.nvm\"\necho '=> Downloading nvm as script to ~/.nvm'\nexit 0");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword, kBrewInstallFailed,
                       kStepNvm, kNvmFailed, kDownloadWarn, kDownloadAddress}) +
                kPkgPrompt + lines({kStillMissing}) + kNodeFailedPause;
       },
       {kCurlBrew, kCurlNvm, kOpenPage},
       false},

      // nvm.sh as a folder: nothing the init lines could load.
      {"NvmScriptLeavingAFolderNamedNvmSh",
       [](Sandbox& box) {
         serve(box, "brew", "exit 1");
         serve(box, "nvm", "mkdir -p \"$HOME/.nvm/nvm.sh\"\nexit 0");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword, kBrewInstallFailed,
                       kStepNvm, kNvmFailed, kDownloadWarn, kDownloadAddress}) +
                kPkgPrompt + lines({kStillMissing}) + kNodeFailedPause;
       },
       {kCurlBrew, kCurlNvm, kOpenPage},
       false},

      // curl fails, so bash runs an empty script and exits 0, yet no brew
      // appears. nvm installs but its Node LTS line fails; the user then
      // installs the .pkg while the prompt waits.
      {"NoBrewLeftBehindLtsFailsDownloadPageSucceeds",
       [](Sandbox& box) {
         stage_node(box, "v20.14.0", "10.7.0");
         serve(box, "nvm",
               nvm_script("printf '#!/bin/sh\\nexit 1\\n' > \"$HOME/.nvm/bin/node\"; chmod +x \"$HOME/.nvm/bin/node\"",
                          "  echo 'Version lts/* not found' >&2\n  return 3"));
         box.add_fake("open", copy_staged(box, {"node", "npm"}, fake_bin_word(box)));
       },
       [](const Sandbox& box) {
         return lines({kStepCheck, kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword, kBrewInstallFailed,
                       cwarn("curl: (7) Failed to connect to host port 443"), kStepNvm,
                       cinfo("已追加 NVM 初始化到 " + box.home() + "/.zshrc"),
                       cinfo("已追加 NVM 初始化到 " + box.home() + "/.bash_profile"), kNvmLts, kLtsFailed,
                       cwarn("Version lts/* not found"), kDownloadWarn, kDownloadAddress}) +
                kPkgPrompt + lines({node_line("v20.14.0"), npm_line_later("10.7.0")});
       },
       {kCurlBrew, kCurlNvm, "source nvm.sh", "nvm install --lts", kOpenPage, "node --version",
        "npm --version"},
       true},

      // The system shell expands $NVM_DIR in the Node LTS line before bash
      // sees it, so that line loads nvm only through the init lines already in
      // ~/.bash_profile. The query for nvm's node (it names none here) and the
      // version checks load it twice: profile and source.
      {"NvmInstallsNodeLts",
       [](Sandbox& box) {
         stage_node(box, "v20.12.2", "10.5.0");
         serve(box, "brew", "echo 'Need sudo access on macOS' >&2\nexit 1");
         serve(box, "nvm", nvm_script(copy_staged(box, {"node", "npm"}, kNvmBinWord), "  :"));
       },
       [](const Sandbox& box) {
         return lines({kStepCheck, kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword, kBrewInstallFailed,
                       cwarn("Need sudo access on macOS"), kStepNvm,
                       cinfo("已追加 NVM 初始化到 " + box.home() + "/.zshrc"),
                       cinfo("已追加 NVM 初始化到 " + box.home() + "/.bash_profile"), kNvmLts, kLtsDone,
                       cinfo("v20.12.2\n10.5.0"), node_line("v20.12.2"), npm_line_later("10.5.0")});
       },
       {kCurlBrew, kCurlNvm, "source nvm.sh", "nvm install --lts", "nvm alias default lts/*",
        "nvm use default", "node --version", "npm --version", "source nvm.sh", "source nvm.sh",
        "nvm which current", "source nvm.sh", "source nvm.sh", "node --version", "source nvm.sh", "source nvm.sh",
        "npm --version"},
       true},

      // An old system node comes first on PATH; Homebrew's node lies further
      // back, beside brew, and must come first once brew installed it.
      {"OldNodeReplacedByHomebrew",
       [](Sandbox& box) {
         stage_node(box, "v22.3.0", "10.8.1");
         box.add_fake("brew", "[ \"$1\" = install ] && " + copy_staged(box, {"node", "npm"}, fake_bin_word(box)) +
                                  "\nexit 0");
         box.add_fake("claude", "echo 2.0.0");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, too_old(kOldNode), kNoUsableNode, kStepBrew, kBrewFound, kStepUpdate, kUpdated,
                       kBrewNode, node_line("v22.3.0"), npm_line_later("10.8.1")});
       },
       {"node --version", "brew update", "brew install node", "node --version", "npm --version"},
       true,
       true,
       {csucc("node --version => v22.3.0"), kReady}},

      // nvm's node joins the front of the program's PATH.
      {"OldNodeReplacedByNvm",
       [](Sandbox& box) {
         stage_node(box, "v20.12.2", "10.5.0");
         serve(box, "brew", "exit 1");
         serve(box, "nvm", nvm_script(copy_staged(box, {"node", "npm"}, kNvmBinWord),
                                      "  [ \"$1\" = which ] && echo \"$HOME/.nvm/bin/node\"\n  :"));
         box.add_fake("claude", "echo 2.0.0");
       },
       [](const Sandbox& box) {
         return lines({kStepCheck, too_old(kOldNode), kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword,
                       kBrewInstallFailed, kStepNvm, cinfo("已追加 NVM 初始化到 " + box.home() + "/.zshrc"),
                       cinfo("已追加 NVM 初始化到 " + box.home() + "/.bash_profile"), kNvmLts, kLtsDone,
                       cinfo("v20.12.2\n10.5.0"), node_line("v20.12.2"), npm_line_later("10.5.0")});
       },
       {"node --version", kCurlBrew, kCurlNvm, "source nvm.sh", "nvm install --lts", "nvm alias default lts/*",
        "nvm use default", "node --version", "npm --version", "source nvm.sh", "source nvm.sh",
        "nvm which current", "source nvm.sh", "source nvm.sh", "node --version", "source nvm.sh", "source nvm.sh",
        "npm --version"},
       true,
       true,
       {csucc("node --version => v20.12.2"), kReady}},

      // nvm says nothing of where its node is: the login shells see the new
      // one, the program still finds the old one, and the verdict says so.
      {"OldNodeLeftFirstAfterNvm",
       [](Sandbox& box) {
         stage_node(box, "v20.12.2", "10.5.0");
         serve(box, "brew", "exit 1");
         serve(box, "nvm", nvm_script(copy_staged(box, {"node", "npm"}, kNvmBinWord), "  :"));
         box.add_fake("claude", "echo 2.0.0");
       },
       [](const Sandbox& box) {
         return lines({kStepCheck, too_old(kOldNode), kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword,
                       kBrewInstallFailed, kStepNvm, cinfo("已追加 NVM 初始化到 " + box.home() + "/.zshrc"),
                       cinfo("已追加 NVM 初始化到 " + box.home() + "/.bash_profile"), kNvmLts, kLtsDone,
                       cinfo("v20.12.2\n10.5.0"), node_line("v20.12.2"), npm_line_later("10.5.0")});
       },
       {"node --version", kCurlBrew, kCurlNvm, "source nvm.sh", "nvm install --lts", "nvm alias default lts/*",
        "nvm use default", "node --version", "npm --version", "source nvm.sh", "source nvm.sh",
        "nvm which current", "source nvm.sh", "source nvm.sh", "node --version", "source nvm.sh", "source nvm.sh",
        "npm --version"},
       true,
       true,
       {lines({cstep(STEP_VERIFY), too_old(kOldNode), csucc("npm  --version => 8.19.4"),
               csucc("claude --version => 2.0.0")}),
        kNotReady}},

      // The .pkg puts its node where the old one was.
      {"OldNodeReplacedByThePkg",
       [](Sandbox& box) {
         stage_node(box, "v20.14.0", "10.7.0");
         serve(box, "brew", "exit 1");
         box.add_fake("open", copy_staged(box, {"node", "npm"}, sh_quote(old_node_dir(box))));
         box.add_fake("claude", "echo 2.0.0");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, too_old(kOldNode), kNoUsableNode, kStepBrew, kBrewMissing, kMayAskPassword,
                       kBrewInstallFailed, kStepNvm, kNvmFailed, cwarn("curl: (7) Failed to connect to host port 443"),
                       kDownloadWarn, kDownloadAddress}) +
                kPkgPrompt + lines({node_line("v20.14.0"), npm_line_later("10.7.0")});
       },
       {"node --version", kCurlBrew, kCurlNvm, kOpenPage, "node --version", "npm --version"},
       true,
       true,
       {csucc("node --version => v20.14.0"), kReady}},

      // Nothing replaces it: every check of the chain says why it goes on.
      {"OldNodeStaysOld",
       [](Sandbox& box) {
         box.add_fake("brew", "exit 0");
         serve(box, "nvm", "exit 1");
       },
       [](const Sandbox&) {
         return lines({kStepCheck, too_old(kOldNode), kNoUsableNode, kStepBrew, kBrewFound, kStepUpdate, kUpdated,
                       kBrewNode, too_old(kOldNode), kStepNvm, kNvmFailed, kDownloadWarn, kDownloadAddress}) +
                kPkgPrompt + lines({too_old(kOldNode), kStillMissing}) + kNodeFailedPause;
       },
       {"node --version", "brew update", "brew install node", "node --version", "npm --version", kCurlNvm,
        kOpenPage, "node --version", "npm --version"},
       false,
       true},
  };
}

class NodeChain : public testing::TestWithParam<NodeCase> {};

TEST_P(NodeChain, PrintsAndRunsExactly) {
  const NodeCase& c = GetParam();
  Sandbox box;
  add_serving_curl(box);
  box.add_fake("open");
  c.arrange(box);
  if (c.old_node_first) add_old_node(box);

  const auto r = c.old_node_first ? box.run_with_env(kInput, {}, old_node_dir(box)) : box.run(kInput);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const Split split = split_phase(r.out);
  EXPECT_EQ(split.phase, c.phase(box)) << r.out;
  if (c.succeeds) {
    EXPECT_EQ(split.after.rfind(kStepPackage, 0), 0u) << split.after;
    EXPECT_EQ(phase_commands(box), c.commands);
    for (const std::string& l : c.later_lines) EXPECT_NE(split.after.find(l), std::string::npos) << l << "\nin:\n" << split.after;
  } else {
    // The failure pause ends the run: nothing of the package phase ran.
    EXPECT_EQ(split.after, "");
    EXPECT_EQ(box.commands(), c.commands);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, NodeChain, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<NodeCase>& info) { return info.param.name; });

TEST(NodeChainFiles, NvmAppendsInitLinesToBothFiles) {
  Sandbox box;
  add_serving_curl(box);
  stage_node(box, "v20.12.2", "10.5.0");
  serve(box, "brew", "exit 1");
  serve(box, "nvm", nvm_script(copy_staged(box, {"node", "npm"}, kNvmBinWord), "  :"));
  test_support::write_file(box.home() + "/.bash_profile", "export FOO=1\n");

  const auto r = box.run(kInput);
  ASSERT_EQ(r.status, 0);
  std::string init = "\n" + std::string(NVM_INIT_HEADER) + "\n";
  for (const std::string_view l : NVM_INIT_SNIPPET) init += std::string(l) + "\n";
  // Later phases may append more; the init lines come first.
  EXPECT_EQ(test_support::read_file(box.home() + "/.zshrc").rfind(init, 0), 0u);
  EXPECT_EQ(test_support::read_file(box.home() + "/.bash_profile").rfind("export FOO=1\n" + init, 0), 0u);
}

// The login shells that look for node, npm and nvm's node get these exact
// scripts: a bash in front of the real one records each call's arguments.
TEST(NodeChainFiles, LoginShellsRunTheseLines) {
  Sandbox box;
  add_serving_curl(box);
  stage_node(box, "v20.12.2", "10.5.0");
  serve(box, "brew", "exit 1");
  serve(box, "nvm", nvm_script(copy_staged(box, {"node", "npm"}, kNvmBinWord), "  :"));
  box.add_silent_fake("bash", "printf '%s\\n' \"$*\" >> \"$SANDBOX/bash-calls\"\nexec /bin/bash \"$@\"");

  const auto r = box.run(kInput);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string calls = "\n" + test_support::read_file(box.root() + "/bash-calls");
  for (const char* script : {"source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; node --version",
                                    "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; npm --version",
                                    "source ~/.nvm/nvm.sh >/dev/null 2>&1 || true; nvm which current"}) {
    EXPECT_NE(calls.find("\n-lc " + std::string(script) + "\n"), std::string::npos) << script << "\nin:\n" << calls;
  }
}

// In domestic mode nvm downloads Node.js from the mirror; the setting is the
// Node LTS line's alone, so that no later command sees it. Global mode
// leaves the environment as it was.
TEST(NodeChainFiles, DomesticModeGivesTheNodeLtsLineTheNodeMirror) {
  const std::string mirror = settings::kNodeMirrorDomestic;
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> extra_env;
    std::string nvm_sees;
  };
  const Case cases[] = {
      {"domestic", "\n1\nsk-test\n\n\n\n\n", {}, mirror.empty() ? "unset" : mirror},
      {"global", kInput, {}, "unset"},
      {"global, the user's own mirror", kInput, {"NVM_NODEJS_ORG_MIRROR=https://own.example/node"},
       "https://own.example/node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    add_serving_curl(box);
    stage_node(box, "v20.12.2", "10.5.0");
    serve(box, "brew", "exit 1");
    const std::string log_mirror = "echo \"mirror=${NVM_NODEJS_ORG_MIRROR-unset}\" >> \"$FAKE_LOG\"";
    serve(box, "nvm", nvm_script(copy_staged(box, {"node", "npm"}, kNvmBinWord),
                                 "  " + log_mirror + "\n  [ \"$1\" = which ] && echo \"$HOME/.nvm/bin/node\"\n  :"));
    box.add_fake("claude", log_mirror + "\necho 2.0.0");

    const auto r = box.run_with_env(c.input, c.extra_env);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> cmds = box.commands();
    // What each nvm call, and the claude of the verification, saw.
    auto seen_after = [&cmds](const std::string& command) {
      for (size_t i = 0; i + 1 < cmds.size(); ++i) {
        if (cmds[i] == command) return cmds[i + 1];
      }
      return "<" + command + " not run>";
    };
    EXPECT_EQ(seen_after("nvm install --lts"), "mirror=" + c.nvm_sees);
    EXPECT_EQ(seen_after("nvm use default"), "mirror=" + c.nvm_sees);
    const std::string outside = c.extra_env.empty() ? "unset" : c.nvm_sees;
    EXPECT_EQ(seen_after("nvm which current"), "mirror=" + outside);
    EXPECT_EQ(seen_after("claude --version"), "mirror=" + outside) << r.out;
  }
}

// nvm that is not there after its install counts as not installed: neither
// shell file gets the init lines that would load it.
TEST(NodeChainFiles, NvmNotThereWritesNoInitLines) {
  const std::string nvm_scripts[] = {"", "mkdir -p \"$HOME/.nvm\"\nexit 0"};
  for (const std::string& nvm_script : nvm_scripts) {
    SCOPED_TRACE(nvm_script.empty() ? "download failed" : "script left no nvm.sh");
    Sandbox box;
    add_serving_curl(box);
    box.add_fake("open");
    serve(box, "brew", "exit 1");
    if (!nvm_script.empty()) serve(box, "nvm", nvm_script);
    test_support::write_file(box.home() + "/.bash_profile", "export FOO=1\n");

    const auto r = box.run(kInput);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(kNvmFailed), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kNvmLts), std::string::npos) << r.out;
    EXPECT_FALSE(test_support::exists(box.home() + "/.zshrc"));
    EXPECT_EQ(test_support::read_file(box.home() + "/.bash_profile"), "export FOO=1\n");
  }
}

}  // namespace
}  // namespace claude_setup
