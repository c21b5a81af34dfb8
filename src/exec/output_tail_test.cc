#include "exec/output_tail.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <thread>

#include "base/descriptor_io.h"

namespace claude_setup {
namespace {

// Bytes that differ from position to position, so that a wrong offset shows.
std::string numbered_bytes(size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + i / 251) % 26));
  return s;
}

// Pours `bytes` into `tail` through a pipe, as a child's output reaches it,
// in pieces that fit into the pipe whole.
void pour(OutputTail* tail, std::string_view bytes) {
  constexpr size_t kPipePiece = 4096;
  int fds[2] = {-1, -1};
  ASSERT_EQ(pipe(fds), 0);
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kPipePiece);
    ASSERT_TRUE(write_all(fds[1], piece));
    for (size_t got = 0; got < piece.size();) {
      const ssize_t n = tail->read_from(fds[0]);
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0);
      got += static_cast<size_t>(n);
    }
    bytes.remove_prefix(piece.size());
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(OutputTail, KeepsEverythingUpToTheLimit) {
  OutputTail tail;
  EXPECT_EQ(tail.kept(), "");
  const std::string all = numbered_bytes(OUTPUT_KEEP_BYTES);
  pour(&tail, std::string_view(all).substr(0, 10));
  EXPECT_EQ(tail.kept(), all.substr(0, 10));
  pour(&tail, std::string_view(all).substr(10));
  EXPECT_EQ(tail.kept(), all);
  EXPECT_EQ(tail.dropped(), 0u);
}

TEST(OutputTail, KeepsTheLastPartOfMoreAtEveryPoint) {
  const std::string all = numbered_bytes(5 * OUTPUT_KEEP_BYTES + 12345);
  OutputTail tail;
  size_t fed = 0;
  // Pieces of an odd size, so that the buffer's moves fall at odd places.
  constexpr size_t kPiece = 7919;
  size_t next_check = 0;
  while (fed < all.size()) {
    const size_t n = std::min(kPiece, all.size() - fed);
    pour(&tail, std::string_view(all).substr(fed, n));
    fed += n;
    if (fed >= next_check || fed == all.size()) {
      const size_t keep = std::min(fed, OUTPUT_KEEP_BYTES);
      ASSERT_EQ(tail.dropped(), fed - keep) << "after " << fed;
      ASSERT_TRUE(tail.kept() == std::string_view(all).substr(fed - keep, keep)) << "after " << fed;
      next_check += OUTPUT_KEEP_BYTES / 3;
    }
  }
}

// A stream of exactly twice the kept size fills the buffer to the brim;
// the read that then finds the end moves it first. Either way the cut line
// names the first half.
TEST(OutputTail, StreamOfExactlyTwiceTheKeptSize) {
  const std::string all = numbered_bytes(2 * OUTPUT_KEEP_BYTES);
  const std::string want_cut = "…（已省略前面 " + std::to_string(OUTPUT_KEEP_BYTES) + " 字节输出）\n";
  for (const size_t piece : {size_t{65536}, size_t{7919}, all.size()}) {
    SCOPED_TRACE(piece);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      for (size_t at = 0; at < all.size(); at += piece) {
        (void)write_all(fds[1], std::string_view(all).substr(at, piece));
      }
      close(fds[1]);
    });
    OutputTail tail;
    ssize_t n = 0;
    while ((n = tail.read_from(fds[0])) != 0) {
      if (n < 0 && errno != EINTR) break;
    }
    writer.join();
    close(fds[0]);
    ASSERT_EQ(n, 0);
    EXPECT_EQ(tail.dropped(), OUTPUT_KEEP_BYTES);
    EXPECT_TRUE(tail.kept() == std::string_view(all).substr(OUTPUT_KEEP_BYTES));
    const std::string text = tail_text(tail.kept(), tail.dropped(), "UTF-8");
    EXPECT_EQ(text.substr(0, want_cut.size()), want_cut);
  }
  // Poured without the read that finds the end: no further read moves the buffer.
  OutputTail tail;
  pour(&tail, all);
  EXPECT_EQ(tail.dropped(), OUTPUT_KEEP_BYTES);
  EXPECT_EQ(tail_text(tail.kept(), tail.dropped(), "UTF-8").substr(0, want_cut.size()), want_cut);
}

TEST(TailText, DecodesNormalisesTrimsAndNamesWhatWasLeftOut) {
  struct Case {
    const char* name;
    std::string kept;
    uint64_t dropped;
    std::string codeset;
    std::string want;
  };
  const Case cases[] = {
      {"whole", "  out line \r\n\r\n", 0, "UTF-8", "out line"},
      {"bad byte", "added 3 packages \xff\n", 0, "UTF-8", "added 3 packages \uFFFD"},
      // The cut fell inside 中 (E4 B8 AD): its last two bytes count as left out.
      {"cut in a character", "\xb8\xad文\r\n  x  ", 10, "UTF-8", "…（已省略前面 12 字节输出）\n文\n  x"},
      {"cut at a boundary", "tail", 3, "UTF-8", "…（已省略前面 3 字节输出）\ntail"},
      {"cut, nothing left", " \n\t ", 7, "UTF-8", "…（已省略前面 7 字节输出）"},
      {"cut, other code set", "\xd0\xce\xc4\n\xd6\xd0", 5, "GB18030", "…（已省略前面 9 字节输出）\n中"},
  };
  for (const Case& c : cases) EXPECT_EQ(tail_text(c.kept, c.dropped, c.codeset), c.want) << c.name;
}

}  // namespace
}  // namespace claude_setup
