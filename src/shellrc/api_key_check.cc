#include "shellrc/api_key_check.h"

#include <string>
#include <string_view>

#include "base/invisible_characters.h"
#include "shellrc/env_block.h"

namespace claude_setup {

namespace {
// What both markers begin with, up to the word that tells them apart.
std::string_view marker_text() { return std::string_view(MARKER_START).substr(0, MARKER_START.rfind(" START")); }
}  // namespace

bool is_refused_api_key(std::string_view key) {
  return has_invisible_or_invalid(key) || key.find(marker_text()) != std::string_view::npos;
}

}  // namespace claude_setup
