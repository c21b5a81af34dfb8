// UTF-8 text (trimming, checks, lossy decoding, line ends) and its decoding
// from the locale's encoding through iconv.
// All text is held as UTF-8 in std::string.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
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

// Converts `bytes` from `codeset` (a name iconv knows) to UTF-8; nullopt when
// they are not valid in it. UTF-8 and plain ASCII code sets are checked as
// UTF-8, as macOS does for the C locale.
std::optional<std::string> decode_from_codeset(std::string_view bytes, const std::string& codeset);

// The replacement character that stands for bytes that do not decode.
inline constexpr const char* REPLACEMENT_CHARACTER = "\uFFFD";

// `bytes` as UTF-8 with each ill-formed sequence (its maximal subpart, as
// Unicode recommends) replaced by U+FFFD; well-formed text comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// Converts `bytes` from `codeset` to UTF-8 like decode_from_codeset(), but a
// byte that does not decode becomes U+FFFD and decoding goes on after it. A
// code set that iconv does not know is read as UTF-8.
std::string decode_lossy_from_codeset(std::string_view bytes, const std::string& codeset);

// A conversion into UTF-8 with iconv()'s contract: converts from `*in`,
// moving `*in`, `*in_left`, `*out` and `*out_left` past what it took and
// gave, and returns (size_t)-1 with errno set when it stopped short. A null
// `in` returns it to the initial shift state, writing what that takes when
// `out` is given.
using Utf8Converter = std::function<size_t(char** in, size_t* in_left, char** out, size_t* out_left)>;

// The decoding behind the two above, a function of `convert` alone. Strict:
// nullopt at the first byte that does not decode. Lossy (never nullopt):
// such a byte becomes U+FFFD and decoding goes on after it. A call that
// takes nothing counts as a byte that does not decode, so a converter that
// makes no progress cannot keep the loop going.
std::optional<std::string> decode_with_converter(const Utf8Converter& convert, std::string_view bytes, bool lossy);

// Where the first whole character of `bytes` begins, for text in `codeset`
// cut off at an arbitrary byte. In UTF-8 the continuation bytes at the start
// are skipped. In other code sets a trailing byte cannot be told from a
// leading one, so the text starts after the first line feed of its first few
// KiB (no character holds that byte there), or at 0 when there is none.
size_t first_character_start(std::string_view bytes, const std::string& codeset);

// The code set of the user's locale (LC_CTYPE, as set by the entry).
std::string locale_codeset();

// `bytes` decoded in the user's locale encoding.
std::optional<std::string> decode_locale(std::string_view bytes);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

}  // namespace claude_setup
