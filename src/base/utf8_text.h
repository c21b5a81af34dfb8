// UTF-8 text: the code points of a string, its checks (whole or piece by
// piece), lossy decoding, trimming and line ends.
// All text is held as UTF-8 in std::string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace claude_setup {

// Removes Unicode white space at both ends. Invalid UTF-8 at an end is kept.
std::string trim(std::string_view text);
// The same, as a view into `text`.
std::string_view trim_view(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// is_valid_utf8() piece by piece, as bytes arrive from a read, while they
// are still in the cache; with `reject_cr`, a CR fails the check too (text
// that neither decoding nor the making of line ends would change). A
// character may be cut between two pieces.
class Utf8Check {
 public:
  explicit Utf8Check(bool reject_cr) : reject_cr_(reject_cr) {}
  void add(std::string_view piece);
  // Everything added so far passes, and no character was left incomplete.
  bool passed() const { return ok_ && pending_size_ == 0; }
  // Some byte added so far fails already, whatever follows.
  bool failed() const { return !ok_; }

 private:
  bool reject_cr_;
  bool ok_ = true;
  char pending_[4] = {};  // the start of a character cut off at a piece's end
  size_t pending_size_ = 0;
};

// The code point at `*pos`, moving `*pos` past it; a byte that starts no
// valid sequence reads as U+FFFD and is passed alone.
char32_t next_code_point(std::string_view text, size_t* pos);

// CR LF and lone CR become LF, within `text`'s own buffer.
void normalize_newlines_in_place(std::string* text);

// The replacement character that stands for bytes that do not decode.
inline constexpr const char* REPLACEMENT_CHARACTER = "\uFFFD";

// `bytes` as UTF-8 with each ill-formed sequence (its maximal subpart, as
// Unicode recommends) replaced by U+FFFD; well-formed text comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

}  // namespace claude_setup
