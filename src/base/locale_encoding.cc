#include "base/locale_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/utf8_text.h"

namespace claude_setup {

namespace {

bool is_utf8_codeset(const std::string& codeset) {
  const std::string c = ascii_lower(codeset);
  return c == "utf-8" || c == "utf8" || c == "ansi_x3.4-1968" || c == "us-ascii" || c == "ascii" ||
         c.empty();
}

// An iconv conversion into UTF-8, closed when it goes out of scope.
class ToUtf8 {
 public:
  explicit ToUtf8(const std::string& codeset) : cd_(iconv_open("UTF-8", codeset.c_str())) {}
  ~ToUtf8() {
    if (valid()) iconv_close(cd_);
  }
  ToUtf8(const ToUtf8&) = delete;
  ToUtf8& operator=(const ToUtf8&) = delete;

  // False when iconv does not know the code set.
  bool valid() const {
    return cd_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }
  // iconv() as a converter; lives no longer than this.
  Utf8Converter converter() const {
    return [cd = cd_](char** in, size_t* in_left, char** out, size_t* out_left) {
      return iconv(cd, in, in_left, out, out_left);
    };
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::optional<std::string> decode_with_converter(const Utf8Converter& convert, std::string_view bytes, bool lossy) {
  std::string out;
  std::vector<char> buf(4096);
  std::string input(bytes);  // iconv takes a non-const input pointer
  char* in = input.data();
  size_t in_left = input.size();
  while (in_left > 0) {
    char* outp = buf.data();
    size_t out_left = buf.size();
    const size_t before = in_left;
    const size_t rc = convert(&in, &in_left, &outp, &out_left);
    const int code = errno;
    out.append(buf.data(), buf.size() - out_left);
    // A call that took nothing would take nothing the next time as well
    // (some converters answer E2BIG so, with room to spare): the byte there
    // counts as one that does not decode.
    const bool moved = in_left < before;
    if (moved && (rc != static_cast<size_t>(-1) || code == E2BIG)) continue;
    // EILSEQ: an invalid sequence; EINVAL: one cut off at the end.
    if (!lossy) return std::nullopt;
    out.append(REPLACEMENT_CHARACTER);
    if (rc == static_cast<size_t>(-1) && code == EINVAL) {
      in_left = 0;
    } else {
      ++in;
      --in_left;
    }
    (void)convert(nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  char* outp = buf.data();  // flush any shift state
  size_t out_left = buf.size();
  (void)convert(nullptr, nullptr, &outp, &out_left);
  out.append(buf.data(), buf.size() - out_left);
  return out;
}

std::optional<std::string> decode_from_codeset(std::string_view bytes, const std::string& codeset) {
  if (is_utf8_codeset(codeset)) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  const ToUtf8 to_utf8(codeset);
  if (!to_utf8.valid()) return std::nullopt;
  return decode_with_converter(to_utf8.converter(), bytes, false);
}

std::string decode_lossy_from_codeset(std::string_view bytes, const std::string& codeset) {
  if (is_utf8_codeset(codeset)) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    return decode_utf8_lossy(bytes);
  }
  const ToUtf8 to_utf8(codeset);
  if (!to_utf8.valid()) return decode_utf8_lossy(bytes);
  return std::move(*decode_with_converter(to_utf8.converter(), bytes, true));
}

size_t first_character_start(std::string_view bytes, const std::string& codeset) {
  if (is_utf8_codeset(codeset)) {
    size_t start = 0;
    while (start < bytes.size() && start < 3 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) ++start;
    return start;
  }
  constexpr size_t kLineSearchLimit = 4096;
  const size_t line_feed = bytes.substr(0, kLineSearchLimit).find('\n');
  return line_feed == std::string_view::npos ? 0 : line_feed + 1;
}

std::string locale_codeset() {
  const char* cs = nl_langinfo(CODESET);
  return cs != nullptr ? cs : "";
}

std::optional<std::string> decode_locale(std::string_view bytes) { return decode_from_codeset(bytes, locale_codeset()); }

}  // namespace claude_setup
