// Installing nvm and, through it, the Node.js LTS release.
#pragma once

#include <string>
#include <string_view>

#include "base/joined_text.h"
#include "config/network_mode.h"
#include "config/settings.h"
#include "exec/child_environment.h"
#include "exec/command_runner.h"

namespace claude_setup {

inline constexpr char NVM_VERSION[] = "v0.39.7";
// Pipes nvm's published install script for NVM_VERSION into bash.
inline constexpr auto NVM_INSTALL_SH =
    join_text("curl -fsSL ", settings::kScriptHost, "/nvm-sh/nvm/", NVM_VERSION, "/install.sh | bash");

// The Node LTS command line: loads nvm in a login bash, installs the LTS
// release, makes it the default and ends with the version checks that decide
// its exit status.
std::string node_lts_cmd();

// `command` run by a login bash that loads nvm quietly first.
Argv nvm_login_bash(std::string_view command);

// The environment that the Node LTS command line gets over the program's:
// the Node.js mirror in domestic mode, when one is set; else nothing.
EnvironmentEntries node_lts_environment(NetworkMode network_mode);

// True only when the Node LTS command line exited with status 0. Then the
// directory of nvm's node joins the search path when it holds node and npm.
bool install_nvm_and_node_lts(NetworkMode network_mode);

}  // namespace claude_setup
