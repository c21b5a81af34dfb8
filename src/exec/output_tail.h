// The end of a child's output stream, kept in bounded memory however much the
// child writes: the text is shown only after a failure, where its last part
// is what tells what went wrong.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace claude_setup {

// How much of each stream is kept.
inline constexpr size_t OUTPUT_KEEP_BYTES = size_t{1} << 20;

class OutputTail {
 public:
  // One read(2) from `fd` straight into the tail; its result, errno as it left it.
  ssize_t read_from(int fd);

  // The last OUTPUT_KEEP_BYTES bytes (all of them when fewer came).
  std::string_view kept() const;
  // How many bytes came before kept().
  uint64_t dropped() const;

 private:
  // Room for at least one more byte: the buffer grows up to twice the kept
  // size, then its last part is moved to the front.
  void make_room();

  std::unique_ptr<char[]> buf_;  // not zero-filled: only bytes read are looked at
  size_t capacity_ = 0;
  size_t size_ = 0;
  uint64_t dropped_ = 0;
};

// What a stream's tail reads as: cut at a character boundary when bytes were
// left out, decoded from `codeset` with U+FFFD for what does not decode, line
// ends made LF, trimmed, and, when cut, led by a line that says how many bytes
// were left out.
std::string tail_text(std::string_view kept, uint64_t dropped, const std::string& codeset);

}  // namespace claude_setup
