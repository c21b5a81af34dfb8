#include "base/utf8_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace claude_setup {

namespace {

// What a lead byte says of the sequence it begins: its length (0 when it
// begins none), the bits of the code point it holds, and the range of the
// second byte. The well-formed sequences of Unicode's table 3-7, so that no
// overlong form, surrogate or code point above U+10FFFF passes.
struct LeadByte {
  size_t length = 0;
  unsigned char bits = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
};

LeadByte lead_byte(unsigned char b0) {
  if (b0 < 0x80) return {1, 0x7F};
  if (b0 >= 0xC2 && b0 <= 0xDF) return {2, 0x1F};
  if (b0 == 0xE0) return {3, 0x0F, 0xA0, 0xBF};
  if (b0 == 0xED) return {3, 0x0F, 0x80, 0x9F};
  if (b0 >= 0xE1 && b0 <= 0xEF) return {3, 0x0F};
  if (b0 == 0xF0) return {4, 0x07, 0x90, 0xBF};
  if (b0 == 0xF4) return {4, 0x07, 0x80, 0x8F};
  if (b0 >= 0xF1 && b0 <= 0xF3) return {4, 0x07};
  return {};
}

// Whether `b` may stand at place `i` (from 1) of the sequence that `lead`
// begins.
bool fits(const LeadByte& lead, size_t i, unsigned char b) {
  return i == 1 ? b >= lead.lo && b <= lead.hi : b >= 0x80 && b <= 0xBF;
}

// Decodes the code point at `pos`; returns its length, or 0 when invalid.
size_t decode_at(std::string_view s, size_t pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  const LeadByte lead = lead_byte(b0);
  if (lead.length == 0 || pos + lead.length > s.size()) return 0;
  cp = b0 & lead.bits;
  for (size_t i = 1; i < lead.length; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!fits(lead, i, b)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return lead.length;
}

// True for the code points that Unicode counts as white space.
bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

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

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t kLowBits = 0x0101010101010101ULL;
constexpr uint64_t kCrBytes = kLowBits * '\r';
constexpr size_t kWord = sizeof(uint64_t);

uint64_t load_word(const char* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, kWord);
  return word;
}

// The high bit of each byte of `word` that leaves plain text: a byte at or
// above 0x80 and, with kRejectCr, a CR. Below the first such byte the bits
// are exact; a CR's borrow may mark the bytes after it too.
template <bool kRejectCr>
uint64_t marks(uint64_t word) {
  if constexpr (kRejectCr) {
    // In a byte below 0x80, (byte ^ CR) - 1 reaches the high bit only from 0.
    return (word | ((word ^ kCrBytes) - kLowBits)) & kHighBits;
  } else {
    return word & kHighBits;
  }
}

// Where in a word with `word_marks` the first marked byte lies, in memory
// order; 0 where the byte order hides it (the bytes are then looked at one
// by one).
size_t first_marked_byte(uint64_t word_marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(word_marks)) / 8;
  } else {
    return 0;
  }
}

// Valid UTF-8, and with `kRejectCr` no CR either. Plain ASCII, nearly all of
// a shell file, goes 32 bytes at a time; the other bytes one character at a
// time.
template <bool kRejectCr>
bool scan_utf8(std::string_view bytes) {
  const char* data = bytes.data();
  const size_t size = bytes.size();
  size_t pos = 0;
  while (true) {
    while (pos + 4 * kWord <= size) {
      const uint64_t any = marks<kRejectCr>(load_word(data + pos)) | marks<kRejectCr>(load_word(data + pos + kWord)) |
                           marks<kRejectCr>(load_word(data + pos + 2 * kWord)) |
                           marks<kRejectCr>(load_word(data + pos + 3 * kWord));
      if (any != 0) break;
      pos += 4 * kWord;
    }
    uint64_t found = 0;
    while (pos + kWord <= size) {
      found = marks<kRejectCr>(load_word(data + pos));
      if (found != 0) break;
      pos += kWord;
    }
    if (found != 0) pos += first_marked_byte(found);
    // The last few bytes, or the bytes of a marked word, one by one.
    if (pos == size) return true;
    const auto b = static_cast<unsigned char>(data[pos]);
    if (b < 0x80) {
      if (kRejectCr && b == '\r') return false;
      ++pos;
      continue;
    }
    char32_t cp = 0;
    const size_t len = decode_at(bytes, pos, cp);
    if (len == 0) return false;
    pos += len;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return scan_utf8<false>(bytes); }

void Utf8Check::add(std::string_view piece) {
  if (!ok_) return;
  if (pending_size_ > 0) {
    const size_t need = lead_byte(static_cast<unsigned char>(pending_[0])).length;
    const size_t take = std::min(need - pending_size_, piece.size());
    std::memcpy(pending_ + pending_size_, piece.data(), take);
    pending_size_ += take;
    piece.remove_prefix(take);
    if (pending_size_ < need) return;
    char32_t cp = 0;
    ok_ = decode_at(std::string_view(pending_, need), 0, cp) == need;
    pending_size_ = 0;
    if (!ok_) return;
  }
  // A sequence begun in the last three bytes and not ended there waits for
  // the next piece.
  size_t cut = piece.size();
  for (size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
    const auto b = static_cast<unsigned char>(piece[piece.size() - back]);
    if (b < 0x80) break;
    if (b >= 0xC0) {
      if (lead_byte(b).length > back) cut = piece.size() - back;
      break;
    }
  }
  ok_ = reject_cr_ ? scan_utf8<true>(piece.substr(0, cut)) : scan_utf8<false>(piece.substr(0, cut));
  if (!ok_) return;
  pending_size_ = piece.size() - cut;
  std::memcpy(pending_, piece.data() + cut, pending_size_);
}

char32_t next_code_point(std::string_view text, size_t* pos) {
  char32_t cp = 0;
  const size_t len = decode_at(text, *pos, cp);
  if (len == 0) {
    ++*pos;
    return 0xFFFD;
  }
  *pos += len;
  return cp;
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

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[pos]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++pos;
      continue;
    }
    const LeadByte lead = lead_byte(b0);
    if (lead.length == 0) {
      out.append(REPLACEMENT_CHARACTER);
      ++pos;
      continue;
    }
    size_t good = 1;  // bytes of the sequence that fit so far
    while (good < lead.length && pos + good < bytes.size() &&
           fits(lead, good, static_cast<unsigned char>(bytes[pos + good]))) {
      ++good;
    }
    if (good == lead.length) {
      out.append(bytes.substr(pos, good));
    } else {
      out.append(REPLACEMENT_CHARACTER);  // one for the whole maximal subpart
    }
    pos += good;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace claude_setup
