#include "base/temp_file_registry.h"

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::exists;
using test_support::TempDir;
using test_support::write_file;

TEST(TempFileRegistry, RemovesWhatIsListedAndNothingElse) {
  TempDir dir;
  for (const char* name : {"listed", "forgotten", "never listed"}) write_file(dir / name, "key");
  note_temp_file(dir / "listed");
  note_temp_file(dir / "forgotten");
  forget_temp_file(dir / "forgotten");
  remove_temp_files_from_signal();
  EXPECT_FALSE(exists(dir / "listed"));
  EXPECT_TRUE(exists(dir / "forgotten"));
  EXPECT_TRUE(exists(dir / "never listed"));
  // The list is empty again: a file made later under the same name stays.
  write_file(dir / "listed", "new");
  remove_temp_files_from_signal();
  EXPECT_TRUE(exists(dir / "listed"));
}

}  // namespace
}  // namespace claude_setup
