#include "toolchain/node_version.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace claude_setup {

namespace {
// More digits than any major version could have; also keeps the sum in an int.
constexpr size_t kMaxMajorDigits = 6;
}  // namespace

std::optional<int> node_major_version(std::string_view version) {
  if (version.empty() || version.front() != 'v') return std::nullopt;
  int major = 0;
  size_t i = 1;
  for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i) {
    if (i > kMaxMajorDigits) return std::nullopt;
    major = major * 10 + (version[i] - '0');
  }
  if (i == 1 || i == version.size() || version[i] != '.') return std::nullopt;
  return major;
}

bool is_node_too_old(std::string_view version, int min_major) {
  const std::optional<int> major = node_major_version(version);
  return major.has_value() && *major < min_major;
}

std::string node_too_old_text(const std::string& version, int min_major) {
  return "Node.js 版本 " + version + " 过低，Claude Code 需要 " + std::to_string(min_major) + " 或更高版本";
}

}  // namespace claude_setup
