// The install path end to end, with fake node, npm, claude and sudo that log
// their arguments. The fake npm keeps the registry and prefix in files; it
// knows no command that writes the registry, so one would show in the log as
// an unexpected call.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/errno_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/steps.h"
#include "package/sudo_npm.h"
#include "test_support/program_lines.h"
#include "test_support/sandbox.h"
#include "test_support/temp_dir.h"

namespace {

using namespace test_support::program_lines;

using claude_setup::cerr;
using claude_setup::cinfo;
using claude_setup::colored;
using claude_setup::csucc;
using claude_setup::cstep;
using claude_setup::cwarn;
using claude_setup::describe_errno;
using claude_setup::NPM_MIRROR_DOMAIN;
using claude_setup::NPM_MIRROR_DOMESTIC;
using claude_setup::SGR_DIM;
using claude_setup::SGR_WARN;
using claude_setup::STEP_ENV_BLOCK;
using claude_setup::STEP_NETWORK_MENU;
using claude_setup::STEP_PACKAGE;
using claude_setup::STEP_VERIFY;
using test_support::exists;
using test_support::logged_option_value;
using test_support::read_file;
using test_support::Sandbox;
using test_support::sh_quote;
using test_support::npm_state;
using test_support::stored_registry;
using test_support::segment;
using test_support::split_lines;
using test_support::write_file;

using Lines = std::vector<std::string>;

// Neither the mirror nor npm's default, so a domestic run has to switch away from it. The test
// writes it to the fake's registry file and reads it back afterwards to show it was only read.
const std::string kSomeRegistry = "https://registry.example.invalid/";
// The fake node prints this, and the verification lines expect it after "node --version =>", so
// both sides must agree.
const std::string kNodeVersion = "v20.11.1";
// Must equal the version hard-coded in kFakeNpm's --version branch, which verify_cases expects on
// the npm line.
const std::string kNpmVersion = "10.2.4";

// Registry state lives in $SANDBOX/npm/registry; no file means npm's own
// default. Attempt n fails with the status on line n of install_codes, and
// writes install_error_n (else "install error n") to standard error.
const char* const kFakeNpm = R"SH(S="$SANDBOX/npm"
case "$*" in
  "--version") echo 10.2.4 ;;
  "config get registry")
    if [ -f "$S/get_fails" ]; then echo "registry query failed" >&2; exit 1; fi
    if [ -f "$S/get_fails_loudly" ]; then echo "https://half-an-answer.invalid/"; exit 1; fi
    if [ -f "$S/registry" ]; then cat "$S/registry"; else echo "builtin-default"; fi ;;
  "config set prefix="*)
    [ $# -eq 3 ] || { echo "prefix split over arguments" >&2; exit 2; }
    if [ -f "$S/prefix_fails" ]; then cat "$S/prefix_fails" >&2; exit 1; fi
    printf '%s\n' "${3#prefix=}" > "$S/prefix" ;;
  "config get prefix")
    if [ -f "$S/prefix" ]; then cat "$S/prefix"; elif [ -f "$S/global" ]; then cat "$S/global"; else echo "$SANDBOX/global"; fi ;;
  "config delete prefix")
    if [ -f "$S/delete_fails" ]; then echo "npm error code EROFS" >&2; exit 1; fi
    rm -f "$S/prefix" ;;
  "install -g @anthropic-ai/claude-code"|"install -g @anthropic-ai/claude-code "--*)
    # As root, npm fills the cache folder it was given.
    for a; do case $a in --cache=*) c=${a#--cache=} ;; esac; done
    if [ -n "$SUDO_USER" ] && [ -n "$c" ]; then
      [ -d "$c" ] && echo "$c" > "$S/sudo_cache_was_there"
      mkdir -p "$c/_logs" && echo "root's log" > "$c/_logs/debug-0.log"
    fi
    n=$(( $(cat "$S/installs" 2>/dev/null || echo 0) + 1 ))
    echo "$n" > "$S/installs"
    code=$(sed -n "${n}p" "$S/install_codes" 2>/dev/null)
    [ -n "$code" ] || code=0
    echo "progress of attempt $n"
    if [ "$code" != 0 ]; then
      if [ -f "$S/install_error_$n" ]; then cat "$S/install_error_$n" >&2; else echo "install error $n" >&2; fi
    fi
    exit "$code" ;;
  *) echo "unexpected npm call: $*" >&2; exit 3 ;;
esac)SH";

// A Mac's sudo; a status in $SANDBOX/npm/sudo_code refuses to run the
// command, as after three wrong passwords.
const std::string kFakeSudo = test_support::mac_sudo_body(R"SH(code=$(cat "$SANDBOX/npm/sudo_code" 2>/dev/null || echo 0)
if [ "$code" != 0 ]; then echo "sudo error" >&2; exit "$code"; fi)SH");

// Sets up node, npm, sudo and (unless told otherwise) claude.
void add_tools(Sandbox& box, bool with_claude = true) {
  // The fakes keep their state under $SANDBOX/npm, which is this folder under the sandbox root. It
  // must exist before any state file is written or the fake npm reads or writes one.
  mkdir((box.root() + "/npm").c_str(), 0755);
  // Answers only --version with a version. Any other call succeeds silently, so a node call made
  // with other arguments still shows in the command log.
  box.add_fake("node", "[ \"$1\" = --version ] && echo " + kNodeVersion + "\nexit 0");
  box.add_fake("npm", kFakeNpm);
  box.add_fake("sudo", kFakeSudo);
  // Prints the version padded with spaces and followed by an empty line. The verification line
  // expects the bare "2.0.0 (Claude Code)", so the program's trimming is covered.
  if (with_claude) box.add_fake("claude", "printf '  2.0.0 (Claude Code)\\n\\n'");
}


// Every occurrence is replaced. The search resumes after the inserted text, so a replacement that
// contains `from` is not expanded again. Example: "{bin}:{bin}" with "{bin}" -> "/b" gives
// "/b:/b". It is only called with non-empty placeholders.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// The lines and commands every install on these fakes begins and ends with.
const Lines kNodeCheckCommands = {"node --version", "npm --version"};
// These run only after a successful install. The parameterized test appends them only when
// installed_ok holds.
const Lines kVerifyCommands = {"node --version", "npm --version", "claude --version"};

// Message lines of the package phase.
std::string step5() { return cstep(STEP_PACKAGE); }
// Printed only on the domestic network when the registry, as queried, is not exactly the mirror. A
// trailing slash or a failed query counts as different.
std::string switch_line() { return cinfo("切换 npm 源到国内镜像：" + NPM_MIRROR_DOMESTIC + "（安装后恢复）"); }
// Printed after a first attempt that failed with a permission error. It begins the user-prefix
// fallback.
std::string first_failed() { return cwarn("npm 全局安装失败，尝试用户级 prefix 修复..."); }
// {prefix} and {bin} are filled in once the sandbox's home is known.
std::string prefix_line() { return cinfo("已设置 npm 前缀到 {prefix}，bin：{bin}"); }
// The sudo question, asked only after the second attempt also fails and the first failure was a
// permission error.
std::string ask_sudo() { return cwarn("仍失败。是否尝试 sudo（可能带来权限隐患）？"); }
// Follows the sudo prompt on the same output line, because the typed answer is not echoed. Only a
// yes answer prints it.
std::string take_back_line() { return cinfo("回退本次设置的 npm 前缀（npm config delete prefix），让 sudo 安装到全局目录"); }
// Printed whenever the mirror was switched to, after the attempts, whatever they returned.
std::string restore_line() { return cinfo("恢复 npm 源为原始设置"); }
std::string installed() { return csucc("Claude Code 安装完成"); }
std::string install_failed() { return cerr("Claude Code 安装失败"); }
std::string failed_pause() { return colored(SGR_DIM, "Claude Code 安装失败，请根据日志排查后再试。按回车退出..."); }
// Both hints say no prefix was changed. Each points to the other network from the one chosen.
std::string hint_domestic() {
  return cwarn("安装失败不是权限问题，未改动 npm 前缀。请检查网络，或重新运行并选择“国外”网络。");
}
std::string hint_global() {
  return cwarn("安装失败不是权限问题，未改动 npm 前缀。请检查网络，或重新运行并选择“国内”网络。");
}

// The only registry command the program may run. The fake npm has no branch that writes the
// registry, so a write would show up as an unexpected call.
const std::string kGet = "npm config get registry";
const std::string kInstall = "npm install -g " + kPackage;
// The mirror is passed to each install as an option and is never written to npm's configuration.
const std::string kMirrorOption = " --registry=" + NPM_MIRROR_DOMESTIC;
const std::string kInstallMirror = kInstall + kMirrorOption;
// sudo runs npm by its absolute path, {npm}, through the shell line that
// removes its cache folder, {cache}, afterwards; npm installs into the global
// prefix, {global}, whatever ~/.npmrc says.
const std::string kSudoShell = std::string("sudo /bin/sh -c ") + claude_setup::SUDO_NPM_SCRIPT + " sh {cache} {npm}";
const std::string kSudoInstall = kSudoShell + " install -g " + kPackage;
// Appended after any mirror option. It matches the fake's `install -g <pkg> --*` branch, where
// --cache is picked out.
const std::string kAsRoot = " --prefix={global} --cache={cache}";
// The {prefix} placeholder is filled with the sandbox's user prefix.
const std::string kSetPrefix = "npm config set prefix={prefix}";
// The user prefix taken back before sudo runs.
const Lines kTakeBack = {"npm config get prefix", "npm config delete prefix", "npm config get prefix"};

// Errors as npm prints them.
const std::string kEaccesOld =
    "npm ERR! code EACCES\nnpm ERR! syscall mkdir\nnpm ERR! path /usr/local/lib/node_modules/@anthropic-ai";
// A permission error in newer npm's "npm error" form, from a rename.
const std::string kEpermNew = "npm error code EPERM\nnpm error syscall rename\nnpm error errno -1";
// Node's own form of a permission error, without npm's code lines.
const std::string kEaccesNode = "Error: EACCES: permission denied, mkdir '/usr/local/lib/node_modules'";
// A network failure. It must end the phase with the hint, not with the prefix fallback.
const std::string kNotFound =
    "npm error code ENOTFOUND\nnpm error syscall getaddrinfo\nnpm error errno ENOTFOUND\n"
    "npm error network request failed, reason: getaddrinfo ENOTFOUND mirror.invalid";
// EPERM, but from connect(). The syscall makes it a blocked connection, not a file permission
// error, so no fallback is tried.
const std::string kBlockedNew =
    "npm error code EPERM\nnpm error syscall connect\nnpm error errno EPERM\n"
    "npm error FetchError: request to https://registry.example.invalid/x failed, reason: connect EPERM "
    "104.16.0.35:443 - Local (0.0.0.0:0)";
// The same blocked connection in older npm's "npm ERR!" form, where errno comes before syscall.
const std::string kBlockedOld =
    "npm ERR! code EPERM\nnpm ERR! errno EPERM\nnpm ERR! syscall connect\n"
    "npm ERR! request to https://registry.example.invalid/x failed, reason: connect EPERM 104.16.0.35:443";
// A timeout, the network failure used for the global run.
const std::string kTimedOut = "npm error code ETIMEDOUT\nnpm error network request failed, reason: timed out";

// One run of the package phase: what the fakes are told to do, the lines the phase must print, and
// the commands it must run.
struct InstallCase {
  std::string name;
  std::string network_answer;                // "" is domestic, "2" global
  std::optional<std::string> registry;       // nullopt: the query fails
  std::vector<int> install_codes;            // first, second attempt
  std::optional<std::string> first_error;    // the first attempt's standard error; nullopt: "install error 1"
  // The line typed at the sudo question. An empty answer and "n" skip sudo; "y" with spaces, "Y"
  // and "yes" accept it.
  std::string sudo_answer;
  // Written to the fake sudo's sudo_code file. A non-zero value makes sudo exit with it before
  // running npm.
  int sudo_code = 0;
  Lines phase;                               // the package phase's output lines (one may hold several)
  Lines commands;                            // what the phase runs
  // The user prefix directory must exist afterwards, and npm's prefix must be set unless
  // taken_back.
  bool prefix_set = false;
  bool failed_query_prints = false;          // the failed query still writes to stdout
  bool taken_back = false;                   // the user prefix was deleted again
};

// Builds the command list with the three prefix take-back calls between the attempts so far and
// the commands sudo then runs.
Lines with_take_back(Lines before, const Lines& after) {
  before.insert(before.end(), kTakeBack.begin(), kTakeBack.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

std::vector<InstallCase> install_cases() {
  const std::string mirror = NPM_MIRROR_DOMESTIC;
  // The sudo prompt gets no newline from the piped answer, so the next message lands on the same
  // line as the prompt.
  const std::string sudo_answer_then_restore = kSudoPrompt + restore_line();
  // Cases are set up in field order. The trailing booleans are prefix_set, failed_query_prints and
  // taken_back, and any left out stay false.
  return {
      {"DomesticInstallsFromTheMirror", "", kSomeRegistry, {0}, std::nullopt, "", 0,
       {step5(), switch_line(), restore_line(), installed()},
       {kGet, kInstallMirror}},
      {"GlobalRunsWithoutTheMirror", "2", mirror, {0}, std::nullopt, "", 0,
       {step5(), installed()},
       {kGet, kInstall}},
      {"DomesticWithRegistryAlreadyTheMirror", "", mirror, {0}, std::nullopt, "", 0,
       {step5(), installed()},
       {kGet, kInstall}},
      {"MirrorWithTrailingSlashIsAnotherRegistry", "", mirror + "/", {0}, std::nullopt, "", 0,
       {step5(), switch_line(), restore_line(), installed()},
       {kGet, kInstallMirror}},
      {"FailedQueryStillTakesTheMirror", "", std::nullopt, {0}, std::nullopt, "", 0,
       {step5(), switch_line(), restore_line(), installed()},
       {kGet, kInstallMirror}},
      {"FailedQueryThatPrintsStillTakesTheMirror", "", std::nullopt, {0}, std::nullopt, "", 0,
       {step5(), switch_line(), restore_line(), installed()},
       {kGet, kInstallMirror}, false, true},

      // A permission error, in each of npm's forms, takes the fallbacks.
      {"PrefixFallbackSucceeds", "2", kSomeRegistry, {1, 0}, kEaccesOld, "", 0,
       {step5(), first_failed(), prefix_line(), installed()},
       {kGet, kInstall, kSetPrefix, kInstall}, true},
      {"PrefixFallbackKeepsTheMirror", "", kSomeRegistry, {1, 0}, kEpermNew, "", 0,
       {step5(), switch_line(), first_failed(), prefix_line(), restore_line(), installed()},
       {kGet, kInstallMirror, kSetPrefix, kInstallMirror}, true},
      // sudo installs into the global prefix: the user prefix that the run
      // set is taken back first, and npm as root is given the global one.
      {"SudoLowerYWithSpacesRuns", "", kSomeRegistry, {1, 1}, kEaccesNode, " y ", 0,
       {step5(), switch_line(), first_failed(), prefix_line(), ask_sudo(), kSudoPrompt + take_back_line(),
        restore_line(), installed()},
       with_take_back({kGet, kInstallMirror, kSetPrefix, kInstallMirror},
                      {kSudoInstall + kMirrorOption + kAsRoot, kInstallMirror + kAsRoot}),
       true, false, true},
      {"SudoUpperYRuns", "2", kSomeRegistry, {1, 1}, kEaccesOld, "Y", 0,
       {step5(), first_failed(), prefix_line(), ask_sudo(), kSudoPrompt + take_back_line(), installed()},
       with_take_back({kGet, kInstall, kSetPrefix, kInstall}, {kSudoInstall + kAsRoot, kInstall + kAsRoot}), true,
       false, true},
      // The decision is the first attempt's: the second fails otherwise, and
      // the question still comes.
      {"SudoYesSkipsWithSecondError", "", kSomeRegistry, {1, 1}, kEpermNew, "yes", 0,
       {step5(), switch_line(), first_failed(), prefix_line(), ask_sudo(), sudo_answer_then_restore,
        install_failed(), cwarn("install error 2"), failed_pause()},
       {kGet, kInstallMirror, kSetPrefix, kInstallMirror}, true},
      {"SudoNSkips", "2", kSomeRegistry, {1, 1}, kEaccesOld, "n", 0,
       {step5(), first_failed(), prefix_line(), ask_sudo(), kSudoPrompt + install_failed(),
        cwarn("install error 2"), failed_pause()},
       {kGet, kInstall, kSetPrefix, kInstall}, true},
      {"SudoEmptyAnswerSkips", "2", kSomeRegistry, {1, 1}, kEaccesOld, "", 0,
       {step5(), first_failed(), prefix_line(), ask_sudo(), kSudoPrompt + install_failed(),
        cwarn("install error 2"), failed_pause()},
       {kGet, kInstall, kSetPrefix, kInstall}, true},
      {"FailedSudoShowsOnlyItsOwnError", "2", kSomeRegistry, {1, 1}, kEaccesOld, "y", 1,
       {step5(), first_failed(), prefix_line(), ask_sudo(), kSudoPrompt + take_back_line(), install_failed(),
        cwarn("sudo error"), failed_pause()},
       with_take_back({kGet, kInstall, kSetPrefix, kInstall}, {kSudoInstall + kAsRoot}), true, false, true},

      // Any other failure ends the phase with the hint: no prefix, no question.
      {"DomesticNotFoundGivesTheHint", "", kSomeRegistry, {1}, kNotFound, "", 0,
       {step5(), switch_line(), restore_line(), install_failed(), cwarn(kNotFound), hint_domestic(),
        failed_pause()},
       {kGet, kInstallMirror}},
      {"GlobalTimeoutPointsTheOtherWay", "2", kSomeRegistry, {1}, kTimedOut, "", 0,
       {step5(), install_failed(), cwarn(kTimedOut), hint_global(), failed_pause()},
       {kGet, kInstall}},
      {"DomesticOnTheMirrorAlreadyFailsPlainly", "", mirror, {1}, std::nullopt, "", 0,
       {step5(), install_failed(), cwarn("install error 1"), hint_domestic(), failed_pause()},
       {kGet, kInstall}},
      {"SilentFailureGivesOnlyTheHint", "2", kSomeRegistry, {1}, "", "", 0,
       {step5(), install_failed(), hint_global(), failed_pause()},
       {kGet, kInstall}},
      // A firewall or filter that blocks npm: EPERM, but from connect().
      {"BlockedConnectionNewNpmGivesTheHint", "2", kSomeRegistry, {1}, kBlockedNew, "", 0,
       {step5(), install_failed(), cwarn(kBlockedNew), hint_global(), failed_pause()},
       {kGet, kInstall}},
      {"BlockedConnectionOldNpmGivesTheHint", "", kSomeRegistry, {1}, kBlockedOld, "", 0,
       {step5(), switch_line(), restore_line(), install_failed(), cwarn(kBlockedOld), hint_domestic(),
        failed_pause()},
       {kGet, kInstallMirror}},
      {"LookalikeCodeIsNoPermissionError", "2", kSomeRegistry, {1}, "npm error code EACCESSDENIED", "", 0,
       {step5(), install_failed(), cwarn("npm error code EACCESSDENIED"), hint_global(), failed_pause()},
       {kGet, kInstall}},
  };
}

// Makes the test output show a failing case by its name rather than as raw bytes.
void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class InstallPhase : public ::testing::TestWithParam<InstallCase> {};

TEST_P(InstallPhase, PrintsRunsAndLeavesNpmAsExpected) {
  const InstallCase& c = GetParam();
  Sandbox box;
  add_tools(box);
  // A missing registry value stands for a failed query. The query then either prints nothing or
  // prints a partial answer and still fails.
  if (c.registry) {
    write_file(npm_state(box, "registry"), *c.registry + "\n");
  } else {
    write_file(npm_state(box, c.failed_query_prints ? "get_fails_loudly" : "get_fails"), "");
  }
  // Attempt n exits with line n. For example, {1, 0} writes "1\n0\n": attempt 1 fails and attempt
  // 2 succeeds. Missing lines count as 0.
  std::string codes;
  for (int code : c.install_codes) codes += std::to_string(code) + "\n";
  write_file(npm_state(box, "install_codes"), codes);
  // An empty error gives an empty file, so that attempt prints nothing to standard error. Without
  // a file the fake prints "install error 1".
  if (c.first_error) write_file(npm_state(box, "install_error_1"), *c.first_error);
  // Always written, so the fake sudo reads 0 and runs npm unless the case sets a code.
  write_file(npm_state(box, "sudo_code"), std::to_string(c.sudo_code) + "\n");

  // The answers, in order: menu Enter for install, the network choice, the key, the sudo answer
  // and the closing pause. Every case with a non-empty sudo answer is asked the question.
  const auto result = box.run("\n" + c.network_answer + "\nsk-test-key\n" + c.sudo_answer + "\n\n");
  ASSERT_EQ(result.status, 0) << result.out;

  // Fixes the same startup values in the test process, so the expected paths are derived from this
  // sandbox's home.
  claude_setup::fix_startup_values(box.home());
  const auto& paths = claude_setup::shared_paths();
  // The program chooses the cache folder while it runs, so the test reads it back from the logged
  // commands. The checks below treat an empty result as no sudo run.
  const std::string cache = logged_option_value(box, "--cache=");
  // {global} is the root's global folder, which the fake npm reports as the prefix when neither a
  // user prefix nor a global file is stored.
  auto fill = [&](const std::string& s) {
    std::string t = replace_all(s, "{prefix}", paths.USER_NPM_PREFIX);
    t = replace_all(replace_all(t, "{bin}", paths.USER_NPM_BIN), "{cache}", cache);
    t = replace_all(t, "{global}", box.root() + "/global");
    return replace_all(t, "{npm}", box.fake_bin() + "/npm");
  };

  std::string want_phase;
  for (const std::string& line : c.phase) want_phase += fill(line) + "\n";
  // Only the lines from the package step's header onward are compared, so earlier steps cannot
  // affect this check.
  EXPECT_EQ(split_lines(segment(result.out, step5())), split_lines(want_phase));

  // The verification step's commands run only after a successful phase, so the expected log
  // depends on the phase's last line.
  const bool installed_ok = c.phase.back() != failed_pause();
  Lines want_commands = kNodeCheckCommands;
  for (const std::string& cmd : c.commands) want_commands.push_back(fill(cmd));
  if (installed_ok) want_commands.insert(want_commands.end(), kVerifyCommands.begin(), kVerifyCommands.end());
  EXPECT_EQ(box.commands(), want_commands);

  // The registry is only ever read.
  EXPECT_EQ(stored_registry(box), c.registry);
  // The directory must exist whether or not the prefix was later taken back. Only npm's setting
  // differs.
  if (c.prefix_set) {
    struct stat st {};
    EXPECT_TRUE(stat(paths.USER_NPM_PREFIX.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // The fake's `config delete prefix` removes the prefix file, so a taken-back prefix leaves no
    // file.
    if (c.taken_back) {
      EXPECT_FALSE(exists(npm_state(box, "prefix")));
    } else {
      EXPECT_EQ(read_file(npm_state(box, "prefix")), paths.USER_NPM_PREFIX + "\n");
    }
  } else {
    EXPECT_FALSE(exists(paths.USER_NPM_PREFIX));
    EXPECT_FALSE(exists(npm_state(box, "prefix")));
  }
  // sudo got a cache folder of this run's own, there while it ran and gone after.
  if (!cache.empty()) {
    // The fake records the folder only when it runs under sudo and finds the folder already there.
    // A refused sudo never reaches npm.
    if (c.sudo_code == 0) {
      EXPECT_EQ(read_file(npm_state(box, "sudo_cache_was_there")), cache + "\n");
    }
    // rfind from position 0 is a starts-with test, so the folder must lie inside the sandbox root.
    EXPECT_EQ(cache.rfind(box.root() + "/", 0), 0u) << cache << " is not in the temporary folder";
    EXPECT_FALSE(exists(cache));
  }
}

// Names each instance after its case, so failures and filters use those names.
INSTANTIATE_TEST_SUITE_P(Install, InstallPhase, ::testing::ValuesIn(install_cases()),
                         [](const auto& info) { return info.param.name; });

// A plain file sits where the user prefix directory should be created. The reason is reported and
// the fallback still sets the prefix.
TEST(InstallPhaseSetup, PrefixDirectoryThatCannotBeCreatedIsReportedAndTheFallbackGoesOn) {
  Sandbox box;
  add_tools(box);
  // The first attempt fails with a permission error and the second succeeds, so exactly one
  // fallback runs.
  write_file(npm_state(box, "install_codes"), "1\n0\n");
  write_file(npm_state(box, "install_error_1"), kEaccesOld);
  claude_setup::fix_startup_values(box.home());
  const auto& paths = claude_setup::shared_paths();
  write_file(paths.USER_NPM_PREFIX, "a file in the way\n");

  const auto result = box.run("\n2\nsk-test-key\n\n");
  ASSERT_EQ(result.status, 0) << result.out;

  const Lines lines = split_lines(segment(result.out, step5()));
  // Five lines: the step header, first_failed, the directory warning, the prefix line and the
  // success line.
  ASSERT_EQ(lines.size(), 5u) << result.out;
  EXPECT_EQ(lines[1], first_failed());
  // The reason reads as every other file failure's: the errno text.
  EXPECT_EQ(lines[2], cwarn("无法创建目录 " + paths.USER_NPM_PREFIX + "：" + describe_errno(ENOTDIR)));
  EXPECT_EQ(lines[3], cinfo("已设置 npm 前缀到 " + paths.USER_NPM_PREFIX + "，bin：" + paths.USER_NPM_BIN));
  EXPECT_EQ(lines[4], installed());
  EXPECT_EQ(read_file(npm_state(box, "prefix")), paths.USER_NPM_PREFIX + "\n");
}

// A refused prefix setting is reported with its error text, if any, instead of
// the line that claims it was set; the second attempt runs all the same.
TEST(InstallPhaseSetup, FailedPrefixSettingIsReportedAndTheSecondAttemptRuns) {
  // One case has an error text and one is empty. With the empty one, no extra warning line follows
  // the failure line.
  for (const std::string& error : {std::string("npm error EPERM: operation not permitted, open '~/.npmrc'"),
                                   std::string()}) {
    SCOPED_TRACE(error);
    Sandbox box;
    add_tools(box);
    write_file(npm_state(box, "install_codes"), "1\n0\n");
    write_file(npm_state(box, "install_error_1"), kEpermNew);
    // The fake prints this file's contents to standard error and refuses the setting, so no prefix
    // file is stored.
    write_file(npm_state(box, "prefix_fails"), error);
    claude_setup::fix_startup_values(box.home());
    const auto& paths = claude_setup::shared_paths();

    const auto result = box.run("\n2\nsk-test-key\n\n");
    ASSERT_EQ(result.status, 0) << result.out;

    Lines want = {step5(), first_failed(), cwarn("设置 npm 前缀失败")};
    if (!error.empty()) want.push_back(cwarn(error));
    want.push_back(installed());
    EXPECT_EQ(split_lines(segment(result.out, step5())), want);
    Lines want_commands = kNodeCheckCommands;
    for (const std::string& cmd : {kGet, kInstall, "npm config set prefix=" + paths.USER_NPM_PREFIX, kInstall}) {
      want_commands.push_back(cmd);
    }
    want_commands.insert(want_commands.end(), kVerifyCommands.begin(), kVerifyCommands.end());
    EXPECT_EQ(box.commands(), want_commands);
    // The refused setting leaves npm without a user prefix even though the second attempt ran.
    EXPECT_FALSE(exists(npm_state(box, "prefix")));
  }
}

// sudo never installs into the home: not where npm's global prefix lies there
// (nvm's node), nor while the user prefix could not be taken back.
TEST(InstallPhaseSetup, NoSudoIntoTheHome) {
  // In both cases npm's prefix after the take-back lies inside the home, and sudo must be
  // withheld.
  for (const bool delete_fails : {false, true}) {
    SCOPED_TRACE(delete_fails ? "the user prefix stays" : "nvm's global prefix");
    Sandbox box;
    add_tools(box);
    claude_setup::fix_startup_values(box.home());
    const auto& paths = claude_setup::shared_paths();
    write_file(npm_state(box, "install_codes"), "1\n1\n");
    write_file(npm_state(box, "install_error_1"), kEaccesOld);
    // A prefix inside the home, as a node installed there would report it.
    const std::string nvm_prefix = box.home() + "/.nvm/versions/node/v20.11.1";
    if (delete_fails) {
      // The delete fails, so `config get prefix` still returns the user prefix set by this run.
      write_file(npm_state(box, "delete_fails"), "");
    } else {
      // Once the user prefix is deleted, the fake answers `config get prefix` with this path.
      write_file(npm_state(box, "global"), nvm_prefix + "\n");
    }

    // The "y" accepts sudo, so the refusal comes from the prefix check and not from the answer.
    const auto result = box.run("\n2\nsk-test-key\ny\n\n");
    ASSERT_EQ(result.status, 0) << result.out;

    Lines want = {step5(), first_failed(),
                  cinfo("已设置 npm 前缀到 " + paths.USER_NPM_PREFIX + "，bin：" + paths.USER_NPM_BIN), ask_sudo(),
                  kSudoPrompt + take_back_line()};
    // The warning names whichever in-home prefix npm reported after the take-back.
    const std::string in_home = delete_fails ? paths.USER_NPM_PREFIX : nvm_prefix;
    if (delete_fails) {
      // The failed take-back is reported with npm's own error text before the phase fails.
      want.push_back(cwarn("回退 npm prefix 设置失败"));
      want.push_back(cwarn("npm error code EROFS"));
    }
    want.push_back(install_failed());
    want.push_back(cwarn("npm 全局目录 " + in_home + " 在主目录内，未使用 sudo（root 会在那里留下你无法修改的文件）"));
    want.push_back(failed_pause());
    EXPECT_EQ(split_lines(segment(result.out, step5())), want);
    // No logged command starts with sudo in either case.
    for (const std::string& cmd : box.commands()) EXPECT_NE(cmd.rfind("sudo", 0), 0u) << cmd;
  }
}

// The network menu, read by runs that stop at the empty key.
struct NetworkAnswer {
  std::string name;
  // Without an answer, input ends right after the menu's Enter, so the menu sees end of input.
  std::optional<std::string> answer;  // nullopt: input ends at the prompt
  std::string label;
};

void PrintTo(const NetworkAnswer& a, std::ostream* os) { *os << a.name; }

class NetworkMenu : public ::testing::TestWithParam<NetworkAnswer> {};

TEST_P(NetworkMenu, AnswerSelectsTheNetwork) {
  const NetworkAnswer& a = GetParam();
  Sandbox box;
  add_tools(box);
  // Input ends after the network answer, so the key read gets nothing and the run stops there with
  // status 0.
  const auto result = box.run(a.answer ? "\n" + *a.answer + "\n" : "\n");
  ASSERT_EQ(result.status, 0) << result.out;

  // The chosen network is printed on the prompt's line, because the piped answer is not echoed.
  const Lines want = {
      cstep(STEP_NETWORK_MENU),
      "1) 国内（自动切换 npm 源为 " + NPM_MIRROR_DOMAIN + "，加速安装）",
      "2) 国外（默认 npm 源）",
      colored(SGR_WARN, "请选择 [1/2]：") + cinfo("已选择：" + a.label + " 网络"),
  };
  EXPECT_EQ(split_lines(segment(result.out, cstep(STEP_NETWORK_MENU))), want);
  // An empty log shows that no tool, node check included, runs before the key is given.
  EXPECT_TRUE(box.commands().empty());
}

// Only an empty answer, end of input, or "1" surrounded by ASCII or ideographic spaces selects
// domestic. "01", "3", a letter and a full-width one all select global.
INSTANTIATE_TEST_SUITE_P(Install, NetworkMenu,
                         ::testing::Values(NetworkAnswer{"Empty", "", "国内"},
                                           NetworkAnswer{"EndOfInput", std::nullopt, "国内"},
                                           NetworkAnswer{"OneWithSpaces", "  1\t", "国内"},
                                           NetworkAnswer{"OneWithIdeographicSpaces", "\u30001\u3000", "国内"},
                                           NetworkAnswer{"Two", "2", "国外"},
                                           NetworkAnswer{"Three", "3", "国外"},
                                           NetworkAnswer{"ZeroOne", "01", "国外"},
                                           NetworkAnswer{"Letter", "x", "国外"},
                                           NetworkAnswer{"FullWidthOne", "\uff11", "国外"}),
                         [](const auto& info) { return info.param.name; });

// Verification and the driver's closing lines, from STEP 7 to the last pause.
struct VerifyCase {
  std::string name;
  bool with_claude;
  // Set up by replacing the fake node with one that fails every call after its first.
  bool node_fails_later;  // node answers the Node.js check, then stops working
  Lines tail;
  // Set up by prefixing kFakeNpm with a check that fails npm --version from its second call on.
  // Other npm calls keep working.
  bool npm_fails_later = false;  // the same for npm
};

// Shown when the claude command is not found, with the line at 820, before the failed verdict.
const std::string kHintPrefix = "  - 若使用了用户级 npm 前缀，确认其 bin 已加入 PATH（见环境变量块）";
const std::string kHintNvm = "  - 若通过 NVM 安装，请新开终端或执行 `source ~/.nvm/nvm.sh` 后再试";

std::vector<VerifyCase> verify_cases() {
  const std::string step7 = cstep(STEP_VERIFY);
  const std::string node_ok = csucc("node --version => " + kNodeVersion);
  // Two spaces after "npm" line it up with the node line.
  const std::string npm_ok = csucc("npm  --version => " + kNpmVersion);
  const std::string claude_ok = csucc("claude --version => 2.0.0 (Claude Code)");
  const std::string not_ok = cwarn("验证有异常，请根据日志逐项修复后再试。");
  const std::string done_pause = colored(SGR_DIM, "全部完成。按回车键关闭窗口...");
  // Each tail runs from the verification header to the closing pause. A missing command or a
  // failing node or npm turns the verdict into not_ok, while the other checks still run.
  return {
      {"AllPresent", true, false,
       {step7, node_ok, npm_ok, claude_ok, "", csucc("环境就绪！使用方法："), cinfo("  - 新开一个终端，执行：claude"),
        cinfo("  - 若设置了环境变量但报 401，在 claude 内输入 “/” 呼出 “/config” 启用环境变量 key"),
        cinfo("更换密钥：重新运行本程序并选择 1"), cinfo("卸载：重新运行本程序并选择 2"), "", done_pause}},
      {"ClaudeMissing", false, false,
       {step7, node_ok, npm_ok, cwarn("未检测到 claude 命令："), cinfo(kHintPrefix), cinfo(kHintNvm), "", not_ok, "",
        done_pause}},
      {"NodeFailsStillChecksTheOthers", true, true,
       {step7, cerr("node 不可用"), npm_ok, claude_ok, "", not_ok, "", done_pause}},
      {"NpmFailingAloneFailsTheVerdict", true, false,
       {step7, node_ok, cerr("npm 不可用"), claude_ok, "", not_ok, "", done_pause}, true},
  };
}

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class Verification : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Verification, PrintsVerdictsAndClosingLines) {
  const VerifyCase& c = GetParam();
  Sandbox box;
  add_tools(box, c.with_claude);
  // A marker file in the sandbox tells the first node call from later ones. The first answers the
  // node check, and verification's call fails.
  if (c.node_fails_later) {
    // The first call is the Node.js check; later ones fail.
    box.add_fake("node", "if [ -f \"$SANDBOX/node_seen\" ]; then echo broken >&2; exit 1; fi\n"
                         "touch \"$SANDBOX/node_seen\"; echo " + kNodeVersion);
  }
  // Only --version calls are tracked, so the install and registry calls still reach kFakeNpm's
  // branches below.
  if (c.npm_fails_later) {
    box.add_fake("npm", "if [ \"$1\" = --version ] && [ -f \"$SANDBOX/npm_seen\" ]; then echo broken >&2; exit 1; fi\n"
                        "[ \"$1\" = --version ] && touch \"$SANDBOX/npm_seen\"\n" + std::string(kFakeNpm));
  }
  // The answers are install, the global network, the key and the closing pause. The install
  // succeeds, so verification runs.
  const auto result = box.run("\n2\nsk-test-key\n\n");
  ASSERT_EQ(result.status, 0) << result.out;

  const size_t start = result.out.find(cstep(STEP_VERIFY));
  ASSERT_NE(start, std::string::npos) << result.out;
  EXPECT_EQ(split_lines(result.out.substr(start)), c.tail);
  // A missing claude leaves no trace in the log.
  Lines want_commands = {"node --version", "npm --version", kGet, kInstall, "node --version", "npm --version"};
  if (c.with_claude) want_commands.push_back("claude --version");
  EXPECT_EQ(box.commands(), want_commands);
}

INSTANTIATE_TEST_SUITE_P(Install, Verification, ::testing::ValuesIn(verify_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

// The closing verdict also depends on the environment block: without it in
// either shell file, a new terminal has no key. A shell file that is a
// directory takes no block, also for root.
TEST(ClosingVerdict, NeedsTheBlockInAtLeastOneShellFile) {
  struct Case {
    std::string name;
    bool zsh_blocked;
    bool bash_blocked;
    bool ready;
  };
  // The verdict is ready unless both shell files are blocked.
  const Case cases[] = {
      {"both written", false, false, true},
      {"only bash_profile written", true, false, true},
      {"only zshrc written", false, true, true},
      {"neither written", true, true, false},
  };
  const std::string ready = csucc("环境就绪！使用方法：");
  const std::string not_ok = cwarn("验证有异常，请根据日志逐项修复后再试。");
  for (const Case& c : cases) {
    Sandbox box;
    add_tools(box);
    claude_setup::fix_startup_values(box.home());
    const auto& paths = claude_setup::shared_paths();
    // A directory at a shell file's path makes writing the block there fail.
    if (c.zsh_blocked) mkdir(paths.ENV_ZSH.c_str(), 0755);
    if (c.bash_blocked) mkdir(paths.ENV_BASH.c_str(), 0755);
    const auto result = box.run("\n2\nsk-test-key\n\n");
    ASSERT_EQ(result.status, 0) << c.name << "\n" << result.out;

    // The environment step's header is followed by the zsh result line, then the bash one.
    const Lines step6 = split_lines(segment(result.out, cstep(STEP_ENV_BLOCK)));
    ASSERT_GE(step6.size(), 3u) << c.name << "\n" << result.out;
    const std::string zsh_failed = cerr("写入 " + paths.ENV_ZSH + " 失败：");
    const std::string bash_failed = cerr("写入 " + paths.ENV_BASH + " 失败：");
    // A prefix match, because a failed write's line ends with an errno text that depends on the
    // system.
    EXPECT_EQ(step6[1].rfind(c.zsh_blocked ? zsh_failed : csucc("已写入 " + paths.ENV_ZSH), 0), 0u) << c.name;
    EXPECT_EQ(step6[2].rfind(c.bash_blocked ? bash_failed : csucc("已写入 " + paths.ENV_BASH), 0), 0u) << c.name;

    const size_t verdict = result.out.find(cstep(STEP_VERIFY));
    ASSERT_NE(verdict, std::string::npos) << c.name;
    const std::string tail = result.out.substr(verdict);
    EXPECT_EQ(tail.find(ready) != std::string::npos, c.ready) << c.name << "\n" << tail;
    EXPECT_EQ(tail.find(not_ok) != std::string::npos, !c.ready) << c.name << "\n" << tail;
    // Verification runs all the same.
    EXPECT_NE(tail.find(csucc("claude --version => 2.0.0 (Claude Code)")), std::string::npos) << c.name;
  }
}
