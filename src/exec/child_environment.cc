#include "exec/child_environment.h"

#include <string>
#include <string_view>
#include <vector>

namespace claude_setup {

namespace {
// "NAME=" of an entry; an entry without '=' is a name alone.
std::string_view name_part(std::string_view entry) { return entry.substr(0, entry.find('=') + 1); }
}  // namespace

EnvironmentEntries environment_with(const char* const* base, const EnvironmentEntries& overrides) {
  EnvironmentEntries result;
  for (const char* const* e = base; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry = *e;
    bool replaced = false;
    for (const std::string& o : overrides) replaced = replaced || name_part(entry) == name_part(o);
    if (!replaced) result.emplace_back(entry);
  }
  result.insert(result.end(), overrides.begin(), overrides.end());
  return result;
}

}  // namespace claude_setup
