#include "console/masked_key.h"

#include <cstddef>
#include <string>
#include <vector>

#include "base/utf8_text.h"

namespace claude_setup {

namespace {
constexpr const char* kKeyRead = "已读取密钥：";
constexpr const char* kMask = "****";
constexpr size_t kShownTail = 4;
constexpr size_t kLongestHiddenWhole = 8;
}  // namespace

std::string masked_key_text(std::string_view key) {
  std::vector<size_t> starts;  // where each character begins
  for (size_t pos = 0; pos < key.size();) {
    starts.push_back(pos);
    (void)next_code_point(key, &pos);
  }
  const size_t length = starts.size();
  const std::string_view tail =
      length > kLongestHiddenWhole ? key.substr(starts[length - kShownTail]) : std::string_view();
  return std::string(kKeyRead) + kMask + std::string(tail) + "（共 " + std::to_string(length) + " 个字符）";
}

}  // namespace claude_setup
