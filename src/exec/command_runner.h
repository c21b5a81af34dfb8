// Runs external programs with their output captured; the program's search
// path (exec/search_path.h) finds the commands. Nothing here prints (a wait
// display, when one is set, draws while a command runs quietly), and no
// failure escapes as an exception.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exec/child_environment.h"

namespace claude_setup {

using Argv = std::vector<std::string>;

// Each stream keeps its last OUTPUT_KEEP_BYTES bytes (exec/output_tail.h);
// bytes that do not decode read as U+FFFD and never change the exit status.
struct CommandResult {
  int code = 0;     // exit status; minus the signal number when killed by one
  std::string out;  // standard output, decoded and trimmed
  std::string err;  // standard error, decoded and trimmed, or why it failed
};

inline constexpr const char* SYSTEM_SHELL = "/bin/sh";

// Argument form: cmd[0] is looked up on PATH and started with exactly these
// arguments; no shell takes part. The wait display shows the arguments joined
// by spaces. The run ends when the child ends, whoever else holds its pipes.
CommandResult run(const Argv& cmd);

// Shell form: `command_line` is handed to the system shell with -c. The wait
// display shows `label`, or the line itself when `label` is empty.
CommandResult run_shell(const std::string& command_line, const std::string& label = "");

// The same with `environment` ("NAME=value") set for this child alone.
CommandResult run_shell(const std::string& command_line, const std::string& label,
                        const EnvironmentEntries& environment);

// The same for commands that may ask on the terminal (a password, a key to
// press): nothing is drawn over their questions.
CommandResult run_interactive(const Argv& cmd);
CommandResult run_shell_interactive(const std::string& command_line);

// `argv` with `extra` appended.
inline Argv with_arg(Argv argv, const std::string& extra) {
  argv.push_back(extra);
  return argv;
}

// How long a child may outlive an interrupt before it is killed.
inline constexpr int INTERRUPT_GRACE_MS = 2000;

}  // namespace claude_setup
