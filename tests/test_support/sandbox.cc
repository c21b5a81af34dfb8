#include "test_support/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "base/descriptor_io.h"
#include "test_support/child_signals.h"
#include "test_support/homebrew_root.h"

namespace test_support {

namespace {
// What fake scripts and the real shells need to do their small jobs.
const char* const kSystemTools[] = {"sh",    "bash",  "cat",  "echo",  "printf",   "sleep", "mkdir", "rm",
                                    "rmdir", "ls",    "env",  "tr",    "sed",      "grep",  "touch", "chmod",
                                    "dirname", "basename", "head", "tail", "true", "false", "test", "readlink",
                                    "mktemp", "wc",   "cp",   "mv",    "ln",       "id",    "cut",   "sort"};

constexpr int kRunTimeoutSeconds = 120;

std::string find_system_tool(const std::string& name) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const std::string p = std::string(dir) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

}  // namespace

std::string sh_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void add_serving_curl(Sandbox& box) {
  box.add_fake("curl", R"(for a; do url=$a; done
case "$url" in
  */Homebrew/install/*) f="$SANDBOX/served/brew-install.sh" ;;
  */nvm-sh/nvm/*) f="$SANDBOX/served/nvm-install.sh" ;;
  *) f=/nonexistent ;;
esac
if [ -f "$f" ]; then cat "$f"; exit 0; fi
echo "curl: (7) Failed to connect to host port 443" >&2
exit 7)");
}

std::string mac_sudo_body(const std::string& before) {
  return before + "\nSUDO_USER=${USER:-tester}\nexport SUDO_USER\nexec \"$@\"";
}

std::string blocking_npm_install(const std::string& state) {
  const std::string alive = state + "/npm-alive";
  return "[ -f " + state + "/install_blocks ] || "
         "{ printf 'npm error code EACCES\\nnpm error syscall mkdir\\n' >&2; exit 1; }\n"
         "trap 'kill -KILL \"$gc\" 2>/dev/null; exit 1' INT QUIT TERM HUP\n"
         "mkfifo " + alive + "\n"
         "read -r _ < " + alive + " &\n"
         "gc=$!\n"
         "exec 3> " + alive + "\n"
         "echo \"$gc\" > " + state + "/grandchild.pid\n"
         "echo $$ > " + state + "/child.pid\n"
         "wait\n"
         "exit 1";
}

std::string npm_state(const Sandbox& box, const std::string& name) { return box.root() + "/npm/" + name; }

std::optional<std::string> stored_registry(const Sandbox& box) {
  const std::string path = npm_state(box, "registry");
  if (!exists(path)) return std::nullopt;
  std::string text = read_file(path);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

pid_t start_program(const std::vector<std::string>& env, const std::string& home, const std::array<int, 3>& std_fds,
                    std::initializer_list<int> close_in_child, const std::function<void()>& in_child) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd < 3; ++fd) dup2(std_fds[fd], fd);
    for (const int fd : close_in_child) close(fd);
    reset_signals_for_exec();
    if (in_child) in_child();
    if (chdir(home.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(CLAUDE_SETUP_BIN), nullptr};
    execve(CLAUDE_SETUP_BIN, argv, envp.data());
    _exit(127);
  }
  return pid;
}

std::string logged_option_value(const Sandbox& box, const std::string& option) {
  for (const std::string& line : box.commands()) {
    const size_t at = line.find(" " + option);
    if (at == std::string::npos) continue;
    const size_t start = at + 1 + option.size();
    return line.substr(start, line.find(' ', start) - start);
  }
  return "";
}

std::string segment(const std::string& out, const std::string& header) {
  const size_t start = out.find(header);
  if (start == std::string::npos) return "<" + header + " not found>";
  const size_t end = out.find("\n\n", start);
  return end == std::string::npos ? out.substr(start) : out.substr(start, end + 1 - start);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

Sandbox::Sandbox() : home_(dir_ / "home"), fake_bin_(dir_ / "fakebin"), sys_bin_(dir_ / "sysbin") {
  mkdir(home_.c_str(), 0755);
  mkdir(fake_bin_.c_str(), 0755);
  mkdir(sys_bin_.c_str(), 0755);
  for (const char* tool : kSystemTools) link_system_tool(tool);
  write_file(command_log_path(), "");
}

void Sandbox::link_system_tool(const std::string& name) {
  const std::string real = find_system_tool(name);
  if (real.empty()) return;
  const std::string link = sys_bin_ + "/" + name;
  unlink(link.c_str());
  if (symlink(real.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink " + link);
}

void Sandbox::add_fake(const std::string& name, const std::string& body) {
  const std::string script = "#!/bin/sh\n"
                             "{ printf '%s' " + sh_quote(name) + "; for a in \"$@\"; do printf ' %s' \"$a\"; done; "
                             "printf '\\n'; } >> \"$FAKE_LOG\"\n" + body + "\n";
  write_file(fake_bin_ + "/" + name, script, 0755);
}

void Sandbox::add_silent_fake(const std::string& name, const std::string& body) {
  write_file(fake_bin_ + "/" + name, "#!/bin/sh\n" + body + "\n", 0755);
}

std::vector<std::string> Sandbox::commands() const { return split_lines(read_file(command_log_path())); }

std::vector<std::string> Sandbox::environment(bool darwin) const {
  std::vector<std::string> env = {
      "HOME=" + home_,
      "PATH=" + fake_bin_ + ":" + sys_bin_,
      "FAKE_LOG=" + command_log_path(),
      "SANDBOX=" + dir_.path(),
      // What the program makes in the temporary folder stays in the sandbox.
      "TMPDIR=" + dir_.path(),
  };
  if (darwin) env.push_back(std::string("LD_PRELOAD=") + DARWIN_SHIM);
  // A sanitizer build's binary must not refuse the preloaded shim.
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  if (const char* a = std::getenv("ASAN_OPTIONS"); a != nullptr && *a != '\0') asan += std::string(":") + a;
  env.push_back(asan);
  // The terminal type of a terminal that moves its cursor, whatever the
  // tests were started from: pseudo-terminal tests see what a user's window gives.
  env.push_back("TERM=xterm-256color");
  for (const char* keep : {"UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(keep); v != nullptr) env.push_back(std::string(keep) + "=" + v);
  }
  return env;
}

RunOutput Sandbox::run(const std::string& input, bool darwin) const { return run_env(input, environment(darwin)); }

RunOutput Sandbox::run_with_env(const std::string& input, const std::vector<std::string>& extra_env,
                                const std::string& path_prefix, bool darwin) const {
  std::vector<std::string> env = environment(darwin);
  auto set_var = [&env](const std::string& assignment) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    for (std::string& e : env) {
      if (e.compare(0, name.size(), name) == 0) {
        e = assignment;
        return;
      }
    }
    env.push_back(assignment);
  };
  if (!path_prefix.empty()) {
    for (std::string& e : env) {
      if (e.rfind("PATH=", 0) == 0) e = "PATH=" + path_prefix + ":" + e.substr(5);
    }
  }
  for (const std::string& assignment : extra_env) set_var(assignment);
  return run_env(input, env);
}

RunOutput Sandbox::run_set_up(const std::string& input, const std::function<void()>& in_child) const {
  return run_env(input, environment(), in_child);
}

RunOutput Sandbox::run_env(const std::string& input, const std::vector<std::string>& env,
                           const std::function<void()>& in_child) const {
  const SharedHomebrewRoot homebrew_root;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  const pid_t pid = start_program(env, cwd_.empty() ? home_ : cwd_, {in_pipe[0], out_pipe[1], err_pipe[1]},
                                  {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]},
                                  [&] {
                                    if (file_size_limit_) {
                                      const rlimit limit{*file_size_limit_, *file_size_limit_};
                                      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
                                    }
                                    if (in_child) in_child();
                                  });
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  (void)claude_setup::write_all(in_pipe[1], input);
  close(in_pipe[1]);

  RunOutput result;
  std::string* sinks[2] = {&result.out, &result.err};
  int fds[2] = {out_pipe[0], err_pipe[0]};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[2];
    nfds_t n = 0;
    int idx[2];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) {
        p[n] = {fds[i], POLLIN, 0};
        idx[n++] = i;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(p, n, 200) <= 0) continue;
    for (nfds_t k = 0; k < n; ++k) {
      if (p[k].revents == 0) continue;
      char buf[65536];
      const ssize_t got = read(fds[idx[k]], buf, sizeof buf);
      if (got <= 0) {
        close(fds[idx[k]]);
        fds[idx[k]] = -1;
      } else {
        sinks[idx[k]]->append(buf, static_cast<size_t>(got));
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void add_working_node(Sandbox& box, const std::string& node_version, const std::string& npm_version) {
  box.add_fake("node", "[ \"$1\" = --version ] && echo " + sh_quote(node_version) + "\nexit 0");
  box.add_fake("npm", "[ \"$1\" = --version ] && echo " + sh_quote(npm_version) + "\nexit 0");
}

}  // namespace test_support
