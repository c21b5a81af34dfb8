#include "base/invisible_characters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace claude_setup {
namespace {

// Debian's unicode-data, installed by scripts/install-deps.sh.
constexpr const char* kUnicodeData = "/usr/share/unicode/UnicodeData.txt";
constexpr const char* kDerivedCoreProperties = "/usr/share/unicode/DerivedCoreProperties.txt";
constexpr char32_t kCodePointCount = 0x110000;

std::vector<std::string> fields_of(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

std::string stripped(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

char32_t hex(const std::string& text) { return static_cast<char32_t>(std::stoul(text, nullptr, 16)); }

void mark(std::vector<bool>* refused, char32_t first, char32_t last) {
  for (char32_t cp = first; cp <= last; ++cp) (*refused)[cp] = true;
}

// What the data files say, read independently of the table's own generator.
std::vector<bool> refused_by_the_data_files() {
  std::vector<bool> refused(kCodePointCount, false);
  std::ifstream data(kUnicodeData);
  EXPECT_TRUE(data) << kUnicodeData << " is missing: scripts/install-deps.sh installs unicode-data";
  char32_t range_first = 0;
  bool in_range = false;
  for (std::string line; std::getline(data, line);) {
    const std::vector<std::string> f = fields_of(line, ';');
    if (f.size() < 3) continue;
    const char32_t cp = hex(f[0]);
    const std::string& name = f[1];
    const std::string& category = f[2];
    // Large blocks are listed by their ends only.
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ", First>") == 0) {
      range_first = cp;
      in_range = true;
      continue;
    }
    const char32_t first = in_range ? range_first : cp;
    in_range = false;
    if (category == "Cc" || category == "Cf" || category == "Zl" || category == "Zp" || category == "Cs" ||
        (category == "Zs" && cp != U' ')) {
      mark(&refused, first, cp);
    }
  }
  std::ifstream derived(kDerivedCoreProperties);
  EXPECT_TRUE(derived) << kDerivedCoreProperties << " is missing: scripts/install-deps.sh installs unicode-data";
  for (std::string line; std::getline(derived, line);) {
    const std::vector<std::string> f = fields_of(line.substr(0, line.find('#')), ';');
    if (f.size() != 2 || stripped(f[1]) != "Default_Ignorable_Code_Point") continue;
    const std::string range = stripped(f[0]);
    const size_t dots = range.find("..");
    mark(&refused, hex(range.substr(0, dots)), hex(dots == std::string::npos ? range : range.substr(dots + 2)));
  }
  mark(&refused, 0xD800, 0xDFFF);  // surrogates, also where the data leaves them out
  mark(&refused, 0xFDD0, 0xFDEF);  // noncharacters
  for (char32_t plane = 0; plane <= 0x10; ++plane) mark(&refused, plane << 16 | 0xFFFE, plane << 16 | 0xFFFF);
  return refused;
}

std::string hex_text(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

TEST(InvisibleCharacters, TableMatchesTheUnicodeDataFiles) {
  const std::vector<bool> refused = refused_by_the_data_files();
  ASSERT_FALSE(testing::Test::HasFailure());
  int mismatches = 0;
  for (char32_t cp = 0; cp < kCodePointCount && mismatches < 20; ++cp) {
    if (is_invisible_code_point(cp) != refused[cp]) {
      ++mismatches;
      ADD_FAILURE() << hex_text(cp) << (refused[cp] ? " is refused by the data files but not by the table"
                                                    : " is refused by the table but not by the data files")
                    << "; regenerate the table with scripts/invisible-code-points.py";
    }
  }
}

TEST(InvisibleCharacters, FindsInvisibleCodePointsAndInvalidBytes) {
  struct Case {
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"", false},
      {"sk-ant-api03-AbC_xyz-42", false},
      {"key with inner spaces", false},
      {"密钥中文\U0001f600", false},
      {"sk-abc\x1b[Ddef", true},            // an arrow key pressed while typing
      {std::string("sk\0abc", 6), true},    // NUL
      {"sk-abc\x7f", true},                 // DEL
      {"sk\tabc", true},
      {"\x1f", true},
      {" ", false},
      {"\u0085", true},                     // a C1 control
      {"\u200b", true},                     // zero-width space
      {"密钥\u3000中文", true},             // ideographic space
      {"sk-abc\U000e0041", true},           // a tag letter at the end
      {"sk-\xff-abc", true},                // not UTF-8
      {"sk-\xe4\xb8", true},                // cut-off sequence
      {"\xc0\xaf", true},                   // overlong '/'
      {"\xed\xa0\x80", true},               // an encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(has_invisible_or_invalid(c.text), c.refused) << c.text;
}

}  // namespace
}  // namespace claude_setup
