// Runs a file operation under a fault and reports what the home holds before
// and after: a full disk, a file size limit, or a signal in the middle of a
// write held at a chosen byte.
//
// Every case runs in a child process of its own, which may mount a small
// tmpfs over the home in a private mount namespace and, when the tests run
// as root, gives the home to an unprivileged user and becomes that user, so
// that permission bits count. The operation itself runs in a grandchild
// that can be signalled; the child reports what the home holds afterwards.
// A case that hangs is killed once far past what any case needs.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace test_support {

// One entry under the home as the test sees it.
struct Entry {
  char kind = 'f';      // f: regular file, l: link, p: FIFO, d: directory
  std::string content;  // a file's bytes or a link's target
  bool operator==(const Entry& other) const { return kind == other.kind && content == other.content; }
};
// Paths relative to the home.
using Snapshot = std::map<std::string, Entry>;

void PrintTo(const Entry& e, std::ostream* os);

enum class Fault { kNone, kNoSpace, kFileSizeLimit, kSignal };

struct Row {
  std::string name{};
  // Fills the home, as the test's own user, before anything else.
  std::function<void(const std::string& home)> prepare{};
  Fault fault = Fault::kNone;
  size_t limit = 0;  // bytes: the tmpfs size for kNoSpace, RLIMIT_FSIZE for kFileSizeLimit
  int signal = 0;    // for kSignal, sent while the write below is held
  // For kSignal: the write into the file of this name (in the home) is held
  // once `pause_after` bytes of it are written.
  std::function<bool(const std::string& name)> pause_in{};
  size_t pause_after = 0;
  // What the home must hold afterwards, given what it held before.
  std::function<Snapshot(Snapshot)> want{};
  std::string want_out{};  // what the operation printed
};

struct Outcome {
  std::string skipped;  // why the case could not be set up, or empty
  bool hung = false;
  Snapshot before;
  Snapshot after;
  std::string out;
  int killed_by = 0;  // the signal that ended the operation, or 0
};

// A home under a temporary box, with the program's start-up paths fixed to it.
class AllOrNothingFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // The shell file that the cases work on.
  std::string zshrc() const;

  // Runs `operation` for `row` in a fresh, empty home.
  Outcome run(const Row& row, const std::function<void()>& operation);

  // Runs every row and checks what it left, printed and was ended by; a row
  // that cannot be set up here is reported as skipped.
  void check(const std::vector<Row>& rows, const std::function<void()>& operation);

  TempDir box_;
  std::string home_;
};

}  // namespace test_support
