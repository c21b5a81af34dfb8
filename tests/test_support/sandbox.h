// A sandbox for running the real claude-setup binary: HOME in a temp
// directory, a PATH of fake tools (plus a few basic system tools), and a log
// of every fake tool's arguments.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace test_support {

// The exit status of a run whose setup in the child failed.
constexpr int kSetupFailed = 125;

struct RunOutput {
  int status = -1;    // exit status; 128 + signal when killed
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
};

class Sandbox {
 public:
  Sandbox();

  const std::string& home() const { return home_; }
  const std::string& fake_bin() const { return fake_bin_; }
  std::string root() const { return dir_.path(); }

  // Writes an executable fake `name` whose first act is to log
  // "name arg1 arg2 ..." to the command log; `body` is sh code run after it.
  void add_fake(const std::string& name, const std::string& body = "exit 0");
  // A fake that logs nothing: for tools that the log should not show.
  void add_silent_fake(const std::string& name, const std::string& body);
  // Makes a real system tool available on the sandbox PATH.
  void link_system_tool(const std::string& name);

  // The fake tools' log, one command a line.
  std::vector<std::string> commands() const;
  std::string command_log_path() const { return dir_ / "commands.log"; }

  // Environment for the program: HOME, PATH, the log, TMPDIR (the sandbox
  // itself) and the Darwin shim.
  std::vector<std::string> environment(bool darwin = true) const;

  // Runs the program from now on with RLIMIT_FSIZE at `bytes` (`ulimit -f`);
  // the fake tools it starts inherit it.
  void set_file_size_limit(rlim_t bytes) { file_size_limit_ = bytes; }

  // The folder run() starts the program in; HOME unless set here.
  void set_working_directory(const std::string& dir) { cwd_ = dir; }

  // Runs claude-setup with `input` on its standard input (then closed).
  RunOutput run(const std::string& input, bool darwin = true) const;

  // Like run(); `in_child` runs in the program's process just before it
  // starts (a resource limit, a file system of its own). When it cannot do
  // its part it writes why on standard error and ends with kSetupFailed.
  RunOutput run_set_up(const std::string& input, const std::function<void()>& in_child) const;

  // Like run(), with `extra_env` ("NAME=value") set over the environment and
  // `path_prefix` put in front of PATH (when not empty).
  RunOutput run_with_env(const std::string& input, const std::vector<std::string>& extra_env,
                         const std::string& path_prefix = "", bool darwin = true) const;

 private:
  RunOutput run_env(const std::string& input, const std::vector<std::string>& env,
                    const std::function<void()>& in_child = {}) const;

  TempDir dir_;
  std::string home_;
  std::string fake_bin_;
  std::string sys_bin_;
  std::optional<rlim_t> file_size_limit_;

  std::string cwd_;
};

// A fake curl that serves $SANDBOX/served/brew-install.sh and
// nvm-install.sh for the Homebrew and nvm script addresses, and fails like an
// unreachable host otherwise (also when the script is not there: an empty
// pipe into bash would count as installed).
void add_serving_curl(Sandbox& box);

// The body of a fake sudo that behaves like a Mac's: it keeps HOME (macOS's
// sudoers has env_keep += "HOME"), so npm as root reads the user's ~/.npmrc,
// marks the command as root's with SUDO_USER and runs it (here as the same
// user). `before` is sh code run first; it may end the fake (a refused
// password, for instance).
std::string mac_sudo_body(const std::string& before = "");

// sh code for a fake npm's global install. Where `state`/install_blocks
// exists (`state`: a sh word, as "$S"), it writes child.pid and
// grandchild.pid there and waits with a grandchild until a signal ends both,
// as npm would; else it fails for want of permission, which leads to the
// sudo question. The grandchild, a background job, ignores Ctrl+C and
// Ctrl+\ and waits for the end of a pipe that npm holds: should npm be
// killed before its trap runs (the program's grace runs out on a busy
// machine), it ends with npm, as a helper on npm's pipes would. The trap
// kills it outright: a grandchild that is still a forking shell would only
// note a TERM. Needs mkfifo on the sandbox's PATH.
std::string blocking_npm_install(const std::string& state);

// The fake npm's settings, kept in files under $SANDBOX/npm.
std::string npm_state(const Sandbox& box, const std::string& name);
// The registry the fake npm holds; nullopt when none is set.
std::optional<std::string> stored_registry(const Sandbox& box);

// The default fake node/npm pair that answers --version.
void add_working_node(Sandbox& box, const std::string& node_version = "v20.11.1",
                      const std::string& npm_version = "10.2.4");

// Starts claude-setup with `env` in the folder `home`, its standard input, output and
// error on `std_fds`, the descriptors `close_in_child` closed in the child;
// the child's pid. `in_child`, when given, runs in the child before the
// program starts.
pid_t start_program(const std::vector<std::string>& env, const std::string& home, const std::array<int, 3>& std_fds,
                    std::initializer_list<int> close_in_child, const std::function<void()>& in_child = {});

// The value of the first argument "`option`value" in the fake tools' log
// (`option` as "--cache="), or empty text when none was logged.
std::string logged_option_value(const Sandbox& box, const std::string& option);

// The text from `header` up to the next empty line (or the end of the output).
std::string segment(const std::string& out, const std::string& header);

// Splits text on line feeds (a final line feed starts no line).
std::vector<std::string> split_lines(const std::string& text);

// Shell-quotes a word for sh.
std::string sh_quote(const std::string& word);

}  // namespace test_support
