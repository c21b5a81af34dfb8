#include "exec/interrupt_undo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "test_support/stdout_capture.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::StdoutCapture;
using test_support::TempDir;

// Runs the armed undo as a handler would; returns what it printed.
std::string run_undo() {
  sigset_t none;
  sigemptyset(&none);
  StdoutCapture capture;
  run_interrupt_undo_from_signal(none);
  return capture.finish();
}

TEST(InterruptUndo, RunsTheArmedCommandToItsEndAfterItsNotice) {
  TempDir dir;
  const std::string marker = dir / "undone";
  // The pause shows that the run waits for the command; its output is not shown.
  arm_interrupt_undo({"sh", "-c", "echo noise; echo noise >&2; sleep 0.2; echo \"$0\" > \"$1\"", "done", marker},
                     "undoing");
  EXPECT_TRUE(interrupt_undo_armed());
  EXPECT_EQ(run_undo(), "undoing\n");
  EXPECT_EQ(test_support::read_file(marker), "done\n");
  disarm_interrupt_undo();
}

TEST(InterruptUndo, DisarmedOrReplacedUndoDoesNotRun) {
  TempDir dir;
  arm_interrupt_undo({"sh", "-c", "touch \"$0\"", dir / "first"}, "first");
  arm_interrupt_undo({"sh", "-c", "touch \"$0\"", dir / "second"}, "second");
  EXPECT_EQ(run_undo(), "second\n");
  EXPECT_FALSE(test_support::exists(dir / "first"));
  EXPECT_TRUE(test_support::exists(dir / "second"));

  disarm_interrupt_undo();
  EXPECT_FALSE(interrupt_undo_armed());
  EXPECT_EQ(run_undo(), "");
}

// Like run(), a program that is not on PATH simply does not start.
TEST(InterruptUndo, MissingProgramShowsOnlyTheNotice) {
  arm_interrupt_undo({"no-such-program-4711", "config"}, "undoing");
  EXPECT_EQ(run_undo(), "undoing\n");
  disarm_interrupt_undo();
}

}  // namespace
}  // namespace claude_setup
