// The global install of the package, with the registry switch and fallbacks.
#pragma once

#include <string>

#include "exec/command_runner.h"

namespace claude_setup {

// npm's configured registry, or empty text when the query fails.
std::string npm_registry_get();

// Sets npm's registry to `url`; the npm run's result, unchanged.
CommandResult npm_registry_set(const std::string& url);

// True when the package ended up installed.
bool install_claude(const std::string& network_mode);

}  // namespace claude_setup
