// Text in the locale's encoding (or any code set iconv knows) decoded into
// UTF-8, strictly or lossily.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace claude_setup {

// Converts `bytes` from `codeset` (a name iconv knows) to UTF-8; nullopt when
// they are not valid in it. UTF-8 and plain ASCII code sets are checked as
// UTF-8, as macOS does for the C locale.
std::optional<std::string> decode_from_codeset(std::string_view bytes, const std::string& codeset);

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

}  // namespace claude_setup
