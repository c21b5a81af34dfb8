#include "exec/output_tail.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/locale_encoding.h"
#include "base/utf8_text.h"

namespace claude_setup {

namespace {
constexpr size_t kFirstCapacity = size_t{64} * 1024;
constexpr size_t kMaxCapacity = 2 * OUTPUT_KEEP_BYTES;
}  // namespace

void OutputTail::make_room() {
  if (size_ < capacity_) return;
  if (capacity_ < kMaxCapacity) {
    const size_t grown = std::min(kMaxCapacity, std::max(kFirstCapacity, 2 * capacity_));
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (size_ > 0) std::memcpy(bigger.get(), buf_.get(), size_);
    buf_ = std::move(bigger);
    capacity_ = grown;
    return;
  }
  // Full at twice the kept size: one move per kept size read keeps the cost linear.
  const size_t drop = size_ - OUTPUT_KEEP_BYTES;
  std::memmove(buf_.get(), buf_.get() + drop, OUTPUT_KEEP_BYTES);
  size_ = OUTPUT_KEEP_BYTES;
  dropped_ += drop;
}

ssize_t OutputTail::read_from(int fd) {
  make_room();
  const ssize_t n = ::read(fd, buf_.get() + size_, capacity_ - size_);
  if (n > 0) size_ += static_cast<size_t>(n);
  return n;
}

std::string_view OutputTail::kept() const {
  const size_t start = size_ > OUTPUT_KEEP_BYTES ? size_ - OUTPUT_KEEP_BYTES : 0;
  return {buf_.get() + start, size_ - start};
}

uint64_t OutputTail::dropped() const {
  return dropped_ + (size_ > OUTPUT_KEEP_BYTES ? size_ - OUTPUT_KEEP_BYTES : 0);
}

std::string tail_text(std::string_view kept, uint64_t dropped, const std::string& codeset) {
  size_t skip = 0;
  if (dropped > 0) skip = first_character_start(kept, codeset);
  std::string decoded = decode_lossy_from_codeset(kept.substr(skip), codeset);
  normalize_newlines_in_place(&decoded);
  std::string text = trim(decoded);
  if (dropped == 0) return text;
  std::string cut = "…（已省略前面 " + std::to_string(dropped + skip) + " 字节输出）";
  if (text.empty()) return cut;
  return cut + "\n" + text;
}

}  // namespace claude_setup
