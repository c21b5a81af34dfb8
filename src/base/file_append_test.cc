/*
 * Checks that append_whole writes lead_if_created only when the call creates the file. The first
 * append creates the file and adds lead and text; the second adds only its text.
 */
#include "base/file_append.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::read_file;
using test_support::TempDir;

TEST(AppendWhole, TheLeadGoesOnlyIntoAFileTheAppendCreates) {
  TempDir dir;
  AppendOptions options;
  options.lead_if_created = "lead\n";
  std::string error;
  ASSERT_TRUE(append_whole(dir / "f", "one\n", options, &error)) << error;
  ASSERT_TRUE(append_whole(dir / "f", "two\n", options, &error)) << error;
  EXPECT_EQ(read_file(dir / "f"), "lead\none\ntwo\n");
}

}  // namespace
}  // namespace claude_setup
