// npm's global prefix for the install through sudo: the system's directory,
// never one in the user's home.
#pragma once

#include <optional>
#include <string>

namespace claude_setup {

// True when `path` is `dir` or lies below it, judged on the text alone
// (trailing slashes aside).
bool lies_within(const std::string& path, const std::string& dir);

// Takes back the user prefix that this run set (`prefix_written`), when npm
// still names it, with an INFO line, and gives the global prefix that npm
// names then. sudo keeps HOME on a Mac, so npm as root would read the same
// ~/.npmrc; a prefix in the home, or none that npm names, gives nothing, with
// the reason in `why_not`.
std::optional<std::string> global_prefix_for_sudo(bool prefix_written, std::string* why_not);

}  // namespace claude_setup
