#include "base/unicode_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace claude_setup {

namespace {

// Decodes the code point at `pos`; returns its length, or 0 when invalid.
size_t decode_at(std::string_view s, size_t pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (pos + len > s.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_utf8_codeset(const std::string& codeset) {
  const std::string c = ascii_lower(codeset);
  return c == "utf-8" || c == "utf8" || c == "ansi_x3.4-1968" || c == "us-ascii" || c == "ascii" ||
         c.empty();
}

}  // namespace

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

std::string_view trim_view(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    const size_t len = decode_at(text, begin, cp);
    if (len == 0 || !is_unicode_space(cp)) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t cp = 0;
    const size_t len = decode_at(text, start, cp);
    if (len == 0 || start + len != end || !is_unicode_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t pos = 0;
  while (pos < bytes.size()) {
    // ASCII runs are the common case: eight bytes at a time.
    if (pos + sizeof(uint64_t) <= bytes.size()) {
      uint64_t word = 0;
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if ((word & kHighBits) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t cp = 0;
    const size_t len = decode_at(bytes, pos, cp);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string normalize_newlines(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void normalize_newlines_in_place(std::string* text) {
  size_t from = text->find('\r');
  if (from == std::string::npos) return;
  char* data = text->data();
  const size_t size = text->size();
  size_t to = from;
  // Never ahead of `from`: each CR LF pair shrinks the text by one.
  for (; from < size; ++from) {
    if (data[from] == '\r') {
      data[to++] = '\n';
      if (from + 1 < size && data[from + 1] == '\n') ++from;
    } else {
      data[to++] = data[from];
    }
  }
  text->resize(to);
}

std::optional<std::string> decode_from_codeset(std::string_view bytes, const std::string& codeset) {
  if (is_utf8_codeset(codeset)) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  iconv_t cd = iconv_open("UTF-8", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;  // NOLINT(performance-no-int-to-ptr)
  std::string out;
  std::vector<char> buf(4096);
  std::string input(bytes);
  char* in = input.data();
  size_t in_left = input.size();
  bool ok = true;
  while (in_left > 0) {
    char* outp = buf.data();
    size_t out_left = buf.size();
    const size_t rc = iconv(cd, &in, &in_left, &outp, &out_left);
    out.append(buf.data(), buf.size() - out_left);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;  // EILSEQ or EINVAL: not valid in this code set
      break;
    }
  }
  if (ok) {  // flush any shift state
    char* outp = buf.data();
    size_t out_left = buf.size();
    iconv(cd, nullptr, nullptr, &outp, &out_left);
    out.append(buf.data(), buf.size() - out_left);
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

std::string locale_codeset() {
  const char* cs = nl_langinfo(CODESET);
  return cs != nullptr ? cs : "";
}

std::optional<std::string> decode_locale(std::string_view bytes) { return decode_from_codeset(bytes, locale_codeset()); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace claude_setup
