// Runs external programs with their output captured, and looks commands up on
// PATH. Nothing here prints, and no failure escapes as an exception.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace claude_setup {

using Argv = std::vector<std::string>;

struct CommandResult {
  int code = 0;     // exit status; minus the signal number when killed by one
  std::string out;  // standard output, decoded and trimmed
  std::string err;  // standard error, decoded and trimmed, or why it failed
};

inline constexpr const char* SYSTEM_SHELL = "/bin/sh";

// Argument form: cmd[0] is looked up on PATH and started with exactly these
// arguments; no shell takes part.
CommandResult run(const Argv& cmd);

// Shell form: `command_line` is handed to the system shell with -c.
CommandResult run_shell(const std::string& command_line);

// The path that `bin_name` resolves to through PATH, if any.
std::optional<std::string> which(const std::string& bin_name);

// `argv` with `extra` appended.
inline Argv with_arg(Argv argv, const std::string& extra) {
  argv.push_back(extra);
  return argv;
}

// How long a child may outlive an interrupt before it is killed.
inline constexpr int INTERRUPT_GRACE_MS = 2000;

}  // namespace claude_setup
