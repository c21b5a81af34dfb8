// A bash login shell reads only the first of ~/.bash_profile, ~/.bash_login
// and ~/.profile that exists. A ~/.bash_profile that the program creates
// would hide the other two, and with them what the user set there.
#pragma once

#include <string>

namespace claude_setup {

// What a new shell file at `path` begins with: for ENV_BASH, when
// ~/.bash_login or else ~/.profile exists, one line that sources it; for
// every other path, or when neither exists, nothing.
std::string login_chain_line(const std::string& path);

}  // namespace claude_setup
