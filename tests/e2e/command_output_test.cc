// What a command prints never decides its outcome, through the real binary:
// bytes that are not text, and a process left behind that holds the output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/messages.h"
#include "console/steps.h"
#include "test_support/sandbox.h"

namespace claude_setup {
namespace {

using test_support::exists;
using test_support::read_file;
using test_support::Sandbox;
using test_support::segment;
using test_support::split_lines;
using test_support::write_file;

const std::string kInstallAnswers = "\n2\nsk-test-key\n\n";
const std::vector<std::string> kPackageLines = {cstep(STEP_PACKAGE), csucc("Claude Code 安装完成")};
const std::vector<std::string> kCommands = {
    "node --version", "npm --version", "npm config get registry", "npm install -g @anthropic-ai/claude-code",
    "node --version", "npm --version", "claude --version"};

// node, claude, and an npm whose global install runs `install_body`.
void add_tools(Sandbox& box, const std::string& install_body) {
  test_support::add_working_node(box);
  box.add_fake("npm", "case \"$*\" in\n"
                      "  --version) echo 10.2.4 ;;\n"
                      "  \"config get registry\") echo https://registry.example.invalid/ ;;\n"
                      "  \"install -g @anthropic-ai/claude-code\")\n" +
                          install_body + "\n ;;\n"
                      "  *) echo \"unexpected: $*\" >&2; exit 3 ;;\n"
                      "esac\n");
  box.add_fake("sudo", "exit 0");
  box.add_fake("claude", "echo 2.0.0");
}

// The install passes at once: no fallback prefix, no sudo question, and the key is written.
void expect_plain_install(const Sandbox& box, const test_support::RunOutput& result) {
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(split_lines(segment(result.out, kPackageLines[0])), kPackageLines) << result.out;
  EXPECT_EQ(box.commands(), kCommands);
  EXPECT_NE(read_file(box.home() + "/.zshrc").find("sk-test-key"), std::string::npos);
}

TEST(CommandOutput, InstallThatPrintsAByteThatIsNotTextPasses) {
  Sandbox box;
  add_tools(box, "printf 'added 3 packages \\377\\n'; exit 0");
  expect_plain_install(box, box.run(kInstallAnswers));
}

TEST(CommandOutput, InstallGoesOnWhileAProcessThatNpmLeftHoldsItsOutput) {
  Sandbox box;
  // Held until the test lets go, or half a minute at most, so that a runner
  // that waits for the pipes fails here instead of hanging.
  add_tools(box,
            "( i=0; while [ ! -e \"$SANDBOX/release\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; "
            "touch \"$SANDBOX/background-ended\" ) &\n"
            "echo 'added 1 package'; exit 0");
  const test_support::RunOutput result = box.run(kInstallAnswers);
  const bool background_was_running = !exists(box.root() + "/background-ended");
  write_file(box.root() + "/release", "");
  for (int i = 0; i < 100 && !exists(box.root() + "/background-ended"); ++i) usleep(50000);

  EXPECT_TRUE(background_was_running) << "the install waited for the process npm left behind";
  expect_plain_install(box, result);
}

// One that keeps printing after npm has ended: what comes after the end is
// read for a moment only, and the run goes on.
TEST(CommandOutput, InstallGoesOnWhileAProcessThatNpmLeftKeepsPrinting) {
  Sandbox box;
  add_tools(box,
            "( i=0; while [ ! -e \"$SANDBOX/release\" ] && [ $i -lt 3000 ]; do echo still here; sleep 0.01; "
            "i=$((i+1)); done; touch \"$SANDBOX/background-ended\" ) &\n"
            "echo 'added 1 package'; exit 0");
  const test_support::RunOutput result = box.run(kInstallAnswers);
  const bool background_was_running = !exists(box.root() + "/background-ended");
  write_file(box.root() + "/release", "");
  for (int i = 0; i < 100 && !exists(box.root() + "/background-ended"); ++i) usleep(50000);

  EXPECT_TRUE(background_was_running) << "the install read on until the process npm left behind stopped printing";
  expect_plain_install(box, result);
}

}  // namespace
}  // namespace claude_setup
