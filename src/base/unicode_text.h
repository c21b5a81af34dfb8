// Pure text helpers: trimming, UTF-8 checks, locale decoding, line ends.
// All text is held as UTF-8 in std::string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace claude_setup {

// True for the code points that Unicode counts as white space.
bool is_unicode_space(char32_t cp);

// Removes Unicode white space at both ends. Invalid UTF-8 at an end is kept.
std::string trim(std::string_view text);
// The same, as a view into `text`.
std::string_view trim_view(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// CR LF and lone CR become LF.
std::string normalize_newlines(std::string_view text);
// The same within `text`'s own buffer.
void normalize_newlines_in_place(std::string* text);

// Converts `bytes` from `codeset` (a name iconv knows) to UTF-8; nullopt when
// they are not valid in it. UTF-8 and plain ASCII code sets are checked as
// UTF-8, as macOS does for the C locale.
std::optional<std::string> decode_from_codeset(std::string_view bytes, const std::string& codeset);

// The code set of the user's locale (LC_CTYPE, as set by the entry).
std::string locale_codeset();

// `bytes` decoded in the user's locale encoding.
std::optional<std::string> decode_locale(std::string_view bytes);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

}  // namespace claude_setup
