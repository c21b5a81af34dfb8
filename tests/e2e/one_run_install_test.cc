// A Mac without a usable Node.js ends the install in one run. Each remedy puts
// its tools where the real one does, in a directory that the PATH the program
// started with does not hold: Homebrew under its standard prefixes (inside the
// build tree for the tests, see test_support/homebrew_root.h), nvm under
// ~/.nvm/versions, the package under the user prefix. The fake tools log the
// path they were started by, so the log shows which npm ran.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "config/startup_values.h"
#include "console/messages.h"
#include "console/steps.h"
#include "package/sudo_npm.h"
#include "shellrc/env_block.h"
#include "shellrc/nvm_init.h"
#include "test_support/program_lines.h"
#include "test_support/homebrew_root.h"
#include "test_support/sandbox.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using namespace test_support::program_lines;

using test_support::HomebrewRoot;
using test_support::Sandbox;
using test_support::sh_quote;
using Lines = std::vector<std::string>;

const std::string kLtsBin = "/.nvm/versions/node/v20.12.2/bin";  // under HOME

// A tool that logs "<its path> arg1 arg2 ..." and then runs `body`.
std::string tool_script(const std::string& body) {
  return "#!/bin/sh\n"
         "{ printf '%s' \"$0\"; for a in \"$@\"; do printf ' %s' \"$a\"; done; printf '\\n'; } >> \"$FAKE_LOG\"\n" +
         body + "\n";
}

void put_tool(const std::string& dir, const std::string& name, const std::string& body) {
  std::filesystem::create_directories(dir);
  test_support::write_file(dir + "/" + name, tool_script(body), 0755);
}

std::string staged(const Sandbox& box) { return box.root() + "/staged"; }

// npm keeps its prefix in ~/.npmrc, as the real one does. Its global prefix
// is the parent of its own directory, whose commands land in that directory
// (so with Homebrew, nvm and the .pkg), or what $SANDBOX/npm/global_prefix
// names. An install goes to the --prefix given, else the prefix in ~/.npmrc,
// else the global one. Files in $SANDBOX/npm deny the global prefix, or one in
// the home, to anyone but root, and refuse the prefix setting; npm run by
// sudo notes the prefix it installed into.
std::string npm_body(const std::string& version) {
  return R"SH(S="$SANDBOX/npm"
rc="$HOME/.npmrc"
setting() { [ -f "$rc" ] && sed -n "s/^$1=//p" "$rc" | tail -n 1; }
without_prefix() { [ -f "$rc" ] && grep -v '^prefix=' "$rc"; }
own_bin=$(dirname "$0")
if [ -f "$S/global_prefix" ]; then global=$(cat "$S/global_prefix"); global_bin="$global/bin"
else global=$(dirname "$own_bin"); global_bin=$own_bin; fi
denied() { echo "npm error code EACCES" >&2; echo "npm error syscall mkdir" >&2; echo "npm error path $1" >&2; exit 243; }
case "$*" in
  --version) echo )SH" + version + R"SH( ;;
  "config get registry") echo https://registry.example.invalid/ ;;
  "config get prefix") p=$(setting prefix); echo "${p:-$global}" ;;
  "config delete prefix") without_prefix > "$rc.new"; mv "$rc.new" "$rc" ;;
  "config set prefix="*)
    if [ -f "$S/prefix_refused" ]; then echo "npm error EPERM: operation not permitted, open '~/.npmrc'" >&2; exit 1; fi
    { without_prefix; echo "prefix=${3#prefix=}"; } > "$rc.new"; mv "$rc.new" "$rc" ;;
  "install -g @anthropic-ai/claude-code"|"install -g @anthropic-ai/claude-code "--*)
    prefix=$(setting prefix); prefix=${prefix:-$global}
    for a; do case $a in --prefix=*) prefix=${a#--prefix=} ;; esac; done
    if [ "$prefix" = "$global" ]; then bin=$global_bin; else bin="$prefix/bin"; fi
    if [ -n "$SUDO_USER" ]; then
      echo "$prefix" > "$S/root_prefix"
    else
      [ -f "$S/global_denied" ] && [ "$prefix" = "$global" ] && denied "$prefix"
      case $prefix in "$HOME"/*) [ -f "$S/home_prefix_denied" ] && denied "$prefix" ;; esac
    fi
    mkdir -p "$bin" && cp "$SANDBOX/staged/claude" "$bin/claude" ;;
  *) echo "unexpected npm call: $*" >&2; exit 3 ;;
esac)SH";
}

// node and npm of one version, plus the package's command, made ready for an
// installer to copy; brew installs node next to itself.
void stage_tools(Sandbox& box, const std::string& node_version, const std::string& npm_version) {
  put_tool(staged(box), "node", "[ \"$1\" = --version ] && echo " + node_version);
  put_tool(staged(box), "npm", npm_body(npm_version));
  put_tool(staged(box), "claude", "echo '2.0.0 (Claude Code)'");
  put_tool(staged(box), "brew", R"SH(case "$1" in
  install) [ "$2" = node ] && cp "$SANDBOX/staged/node" "$SANDBOX/staged/npm" "$(dirname "$0")" ;;
esac
exit 0)SH");
}

void copy_staged(Sandbox& box, const std::string& dir, const Lines& names) {
  for (const std::string& n : names) {
    put_tool(dir, n, "");  // creates the directory
    test_support::write_file(dir + "/" + n, test_support::read_file(staged(box) + "/" + n), 0755);
  }
}

void npm_flag(Sandbox& box, const std::string& name, const std::string& text = "") {
  mkdir((box.root() + "/npm").c_str(), 0755);
  test_support::write_file(box.root() + "/npm/" + name, text);
}

// What the fake curl hands out: $SANDBOX/served/<brew|nvm>-install.sh, else it
// fails like an unreachable host.
void serve(Sandbox& box, const std::string& which, const std::string& script) {
  mkdir((box.root() + "/served").c_str(), 0755);
  test_support::write_file(box.root() + "/served/" + which + "-install.sh", script);
}

// An nvm that installs the LTS release into ~/.nvm/versions. Loading nvm.sh
// puts the default release's bin in front of PATH, as the real one does.
// `which_dir` (under HOME) is where `nvm which current` says node is; a
// directory other than the LTS bin gets a node of its own, without npm.
std::string nvm_install_script(const Sandbox& box, const std::string& which_dir = kLtsBin) {
  const std::string bin = "\"$HOME" + kLtsBin + "\"";
  const std::string lone = "\"$HOME" + which_dir + "\"";
  return "mkdir -p " + bin + " && cp " + sh_quote(staged(box) + "/node") + " " + sh_quote(staged(box) + "/npm") +
         " " + bin + "\n" +
         (which_dir == kLtsBin ? "" : "mkdir -p " + lone + " && cp " + sh_quote(staged(box) + "/node") + " " + lone + "\n") +
         "cat > \"$HOME/.nvm/nvm.sh\" <<'NVM'\n"
         "PATH=\"$HOME" + kLtsBin + ":$PATH\"\n"
         "nvm() {\n"
         "  echo \"nvm $*\" >> \"$FAKE_LOG\"\n"
         "  if [ \"$1\" = which ]; then echo \"$HOME" + which_dir + "/node\"; fi\n"
         "}\n"
         "NVM\n";
}

std::string npm_install(const std::string& npm) { return npm + " install -g " + kPackage; }

struct Machine {
  std::string name;
  std::function<void(Sandbox&)> arrange;
  std::string sudo_answer;  // typed at the sudo question, when it comes
  // Lines that must show, in this order; {home} stands for HOME.
  Lines milestones;
  // The whole command log; {home} stands for HOME, {cache} for the cache
  // folder that sudo's npm was given, {fakebin} for the
  // directory on the starting PATH, {apple} and {intel} for the bin
  // directories of the two standard Homebrew prefixes.
  Lines commands;
  std::string node_version;
  std::string npm_version;
  // Checks of the sandbox after the run, if any.
  std::function<void(const Sandbox&)> afterwards = {};
};

void PrintTo(const Machine& m, std::ostream* os) { *os << m.name; }

const std::string kApple = "{apple}";
const std::string kIntel = "{intel}";
const std::string kNvmBin = "{home}" + kLtsBin;

Lines verify(const std::string& node_dir, const std::string& claude_dir) {
  return {node_dir + "/node --version", node_dir + "/npm --version", claude_dir + "/claude --version"};
}

Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// sudo runs the shell line that removes npm's cache folder, {cache}, after npm.
const std::string kSudo = std::string("sudo /bin/sh -c ") + SUDO_NPM_SCRIPT + " sh {cache} ";
const std::string kFirstFailed = cwarn("npm 全局安装失败，尝试用户级 prefix 修复...");
const std::string kInstalled = csucc("Claude Code 安装完成");

std::vector<Machine> machines() {
  const std::string apple_npm = kApple + "/npm";
  return {
      {"NoNodeNoBrewHomebrewScriptInstallsIt",
       [](Sandbox& box) {
         stage_tools(box, "v22.3.0", "10.8.1");
         const std::string bin = HomebrewRoot::apple_silicon_prefix() + "/bin";
         serve(box, "brew", "mkdir -p " + sh_quote(bin) + " && cp " + sh_quote(staged(box) + "/brew") + " " +
                                sh_quote(bin));
       },
       "",
       {kBrewMissing, kBrewInstalled, kBrewNode, csucc("node 版本：v22.3.0"), csucc("npm  版本：10.8.1"), kInstalled},
       join({{"curl -fsSL " + std::string(settings::kScriptHost) + "/Homebrew/install/HEAD/install.sh",
              kApple + "/brew update", kApple + "/brew install node", kApple + "/node --version",
              apple_npm + " --version", apple_npm + " config get registry", npm_install(apple_npm)},
             verify(kApple, kApple)}),
       "v22.3.0", "10.8.1"},

      {"BrewAtStandardLocationNotOnPath",
       [](Sandbox& box) {
         stage_tools(box, "v22.3.0", "10.8.1");
         copy_staged(box, HomebrewRoot::intel_prefix() + "/bin", {"brew"});
       },
       "",
       {kBrewFound, kBrewNode, csucc("node 版本：v22.3.0"), csucc("npm  版本：10.8.1"), kInstalled},
       join({{kIntel + "/brew update", kIntel + "/brew install node", kIntel + "/node --version",
              kIntel + "/npm --version", kIntel + "/npm config get registry", npm_install(kIntel + "/npm")},
             verify(kIntel, kIntel)}),
       "v22.3.0", "10.8.1"},

      // The login bash of the Node LTS line, of the query for nvm's node and
      // of the version checks finds node through nvm.sh; afterwards the
      // program finds it itself.
      {"HomebrewScriptFailsNvmInstallsNode",
       [](Sandbox& box) {
         stage_tools(box, "v20.12.2", "10.5.0");
         serve(box, "brew", "echo 'Need sudo access on macOS' >&2\nexit 1");
         serve(box, "nvm", nvm_install_script(box));
       },
       "",
       {kBrewMissing, kBrewInstallFailed, kLtsDone, csucc("node 版本：v20.12.2"), csucc("npm  版本：10.5.0"), kInstalled},
       join({{"curl -fsSL " + std::string(settings::kScriptHost) + "/Homebrew/install/HEAD/install.sh",
              "curl -fsSL " + std::string(settings::kScriptHost) + "/nvm-sh/nvm/v0.39.7/install.sh",
              "nvm install --lts", "nvm alias default lts/*", "nvm use default", kNvmBin + "/node --version",
              kNvmBin + "/npm --version", "nvm which current", kNvmBin + "/node --version",
              kNvmBin + "/npm --version", kNvmBin + "/npm config get registry", npm_install(kNvmBin + "/npm")},
             verify(kNvmBin, kNvmBin)}),
       "v20.12.2", "10.5.0"},

      {"GlobalInstallDeniedUserPrefixHoldsClaude",
       [](Sandbox& box) {
         stage_tools(box, "v20.11.1", "10.2.4");
         copy_staged(box, box.fake_bin(), {"node", "npm"});
         npm_flag(box, "global_denied");
       },
       "",
       {kFirstFailed, cinfo("已设置 npm 前缀到 {home}/.npm_packages，bin：{home}/.npm_packages/bin"), kInstalled},
       join({{"{fakebin}/node --version", "{fakebin}/npm --version", "{fakebin}/npm config get registry",
              npm_install("{fakebin}/npm"), "{fakebin}/npm config set prefix={home}/.npm_packages",
              npm_install("{fakebin}/npm")},
             verify("{fakebin}", "{home}/.npm_packages/bin")}),
       "v20.11.1", "10.2.4"},

      // sudo searches only its own path: npm reaches it by its absolute path.
      // The prefix setting was refused, so there is nothing to take back.
      {"SudoFallbackGetsNpmByItsPath",
       [](Sandbox& box) {
         stage_tools(box, "v22.3.0", "10.8.1");
         copy_staged(box, HomebrewRoot::apple_silicon_prefix() + "/bin", {"brew", "node", "npm"});
         npm_flag(box, "global_denied");
         npm_flag(box, "prefix_refused");
         box.add_fake("sudo", test_support::mac_sudo_body("PATH=\"$SANDBOX/sysbin\""));
       },
       "y",
       {kBrewFound, kFirstFailed, cwarn("设置 npm 前缀失败"),
        cwarn("npm error EPERM: operation not permitted, open '~/.npmrc'"),
        cwarn("仍失败。是否尝试 sudo（可能带来权限隐患）？"), kInstalled},
       join({{kApple + "/brew update", kApple + "/brew install node", kApple + "/node --version",
              apple_npm + " --version", apple_npm + " config get registry", npm_install(apple_npm),
              apple_npm + " config set prefix={home}/.npm_packages", npm_install(apple_npm),
              apple_npm + " config get prefix",
              kSudo + apple_npm + " install -g " + kPackage + " --prefix={appleprefix} --cache={cache}",
              npm_install(apple_npm) + " --prefix={appleprefix} --cache={cache}"},
             verify(kApple, kApple)}),
       "v22.3.0", "10.8.1"},

      // macOS's sudo keeps HOME, so npm as root reads ~/.npmrc, where the
      // fallback has just put the user prefix: it is taken back, and npm as
      // root gets the global prefix, whose bin then joins the program's PATH.
      {"SudoAfterTheUserPrefixInstallsIntoTheGlobalPrefix",
       [](Sandbox& box) {
         stage_tools(box, "v20.11.1", "10.2.4");
         copy_staged(box, box.fake_bin(), {"node", "npm"});
         npm_flag(box, "global_denied");
         npm_flag(box, "home_prefix_denied");
         npm_flag(box, "global_prefix", box.root() + "/global");
         box.add_fake("sudo", test_support::mac_sudo_body());
       },
       "y",
       {kFirstFailed, cinfo("已设置 npm 前缀到 {home}/.npm_packages，bin：{home}/.npm_packages/bin"),
        cwarn("仍失败。是否尝试 sudo（可能带来权限隐患）？"),
        kSudoPrompt + cinfo("回退本次设置的 npm 前缀（npm config delete prefix），让 sudo 安装到全局目录"), kInstalled},
       join({{"{fakebin}/node --version", "{fakebin}/npm --version", "{fakebin}/npm config get registry",
              npm_install("{fakebin}/npm"), "{fakebin}/npm config set prefix={home}/.npm_packages",
              npm_install("{fakebin}/npm"), "{fakebin}/npm config get prefix", "{fakebin}/npm config delete prefix",
              "{fakebin}/npm config get prefix",
              kSudo + "{fakebin}/npm install -g " + kPackage + " --prefix={global} --cache={cache}",
              npm_install("{fakebin}/npm") + " --prefix={global} --cache={cache}"},
             verify("{fakebin}", "{global}/bin")}),
       "v20.11.1", "10.2.4",
       [](const Sandbox& box) {
         EXPECT_EQ(test_support::read_file(box.root() + "/npm/root_prefix"), box.root() + "/global\n");
         EXPECT_FALSE(test_support::exists(box.home() + "/.npm_packages/bin"));
         EXPECT_EQ(test_support::read_file(box.home() + "/.npmrc").find("prefix="), std::string::npos);
       }},
  };
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

class OneRun : public testing::TestWithParam<Machine> {};

TEST_P(OneRun, EndsWithTheEnvironmentReady) {
  const Machine& m = GetParam();
  const HomebrewRoot homebrew;
  Sandbox box;
  add_serving_curl(box);
  box.add_fake("open");
  m.arrange(box);
  auto fill = [&box](const std::string& s) {
    std::string t = replace_all(s, "{apple}", HomebrewRoot::apple_silicon_prefix() + "/bin");
    t = replace_all(t, "{intel}", HomebrewRoot::intel_prefix() + "/bin");
    t = replace_all(t, "{fakebin}", box.fake_bin());
    t = replace_all(t, "{appleprefix}", HomebrewRoot::apple_silicon_prefix());
    t = replace_all(t, "{global}", box.root() + "/global");
    t = replace_all(t, "{cache}", test_support::logged_option_value(box, "--cache="));
    return replace_all(t, "{home}", box.home());
  };

  const auto r = box.run("\n2\nsk-test\n" + (m.sudo_answer.empty() ? "" : m.sudo_answer + "\n") + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");

  size_t at = 0;
  for (const std::string& line : m.milestones) {
    const size_t found = r.out.find(fill(line) + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << fill(line) << "\n" << r.out;
    at = found + fill(line).size();
  }
  const Lines want_verify = {cstep(STEP_VERIFY), csucc("node --version => " + m.node_version),
                             csucc("npm  --version => " + m.npm_version),
                             csucc("claude --version => 2.0.0 (Claude Code)")};
  EXPECT_EQ(test_support::split_lines(test_support::segment(r.out, cstep(STEP_VERIFY))), want_verify) << r.out;
  EXPECT_NE(r.out.find(csucc("环境就绪！使用方法：")), std::string::npos) << r.out;

  Lines want_commands;
  for (const std::string& c : m.commands) want_commands.push_back(fill(c));
  EXPECT_EQ(box.commands(), want_commands);
  if (m.afterwards) m.afterwards(box);
}

INSTANTIATE_TEST_SUITE_P(Machines, OneRun, testing::ValuesIn(machines()),
                         [](const testing::TestParamInfo<Machine>& info) { return info.param.name; });

// An nvm directory that holds node without npm stays off the program's
// PATH: node from there and npm from elsewhere would not belong together.
TEST(OneRunNvm, DirectoryWithoutNpmDoesNotJoinThePath) {
  const HomebrewRoot homebrew;
  Sandbox box;
  add_serving_curl(box);
  box.add_fake("open");
  stage_tools(box, "v20.12.2", "10.5.0");
  copy_staged(box, box.fake_bin(), {"npm"});  // an npm without its node
  serve(box, "brew", "exit 1");
  const std::string lone = "/.nvm/lone";  // nvm's node, as nvm names it, alone
  serve(box, "nvm", nvm_install_script(box, lone));

  const auto r = box.run("\n2\nsk-test\n\n");
  ASSERT_EQ(r.status, 0);
  const Lines log = box.commands();
  const auto asked = std::find(log.begin(), log.end(), "nvm which current");
  ASSERT_NE(asked, log.end()) << r.out;
  for (auto it = asked; it != log.end(); ++it) {
    EXPECT_NE(it->rfind(box.home() + lone + "/", 0), 0u) << "the directory without npm joined PATH: " << *it;
  }
  EXPECT_NE(r.out.find(cerr("node 不可用")), std::string::npos) << r.out;
}

// The shell files get exactly what they got before: new terminals rely on the
// PATH guard and the NVM init lines, not on the program's own PATH.
TEST(OneRunFiles, ShellFilesAsBefore) {
  const HomebrewRoot homebrew;
  Sandbox box;
  add_serving_curl(box);
  stage_tools(box, "v20.12.2", "10.5.0");
  serve(box, "brew", "exit 1");
  serve(box, "nvm", nvm_install_script(box));
  npm_flag(box, "global_denied");

  const auto r = box.run("\n2\nsk-test\n\n");
  ASSERT_EQ(r.status, 0);
  ASSERT_NE(r.out.find(csucc("环境就绪！使用方法：")), std::string::npos) << r.out;
  fix_startup_values(box.home());
  const SharedPaths& paths = shared_paths();
  const std::string want = nvm_init_text() + build_env_block(BASE_URL, "sk-test", paths.USER_NPM_BIN);
  EXPECT_EQ(test_support::read_file(paths.ENV_ZSH), want);
  EXPECT_EQ(test_support::read_file(paths.ENV_BASH), want);
}

}  // namespace
}  // namespace claude_setup
