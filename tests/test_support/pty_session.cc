#include "test_support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "base/descriptor_io.h"
#include "test_support/child_signals.h"

namespace test_support {

namespace {
using Clock = std::chrono::steady_clock;
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

bool screen_ends_with(const std::string& screen, const std::string& suffix) {
  std::string s = screen;
  for (size_t at; (at = s.find("^C")) != std::string::npos;) s.erase(at, 2);
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

PtySession::PtySession(const std::vector<std::string>& env) : PtySession(env, {CLAUDE_SETUP_BIN}) {}

PtySession::PtySession(const std::vector<std::string>& env, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::string home;
  for (const std::string& e : env) {
    if (e.rfind("HOME=", 0) == 0) home = e.substr(5);
  }
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (!home.empty() && chdir(home.c_str()) != 0) _exit(126);
    // Tests that end the program with SIGQUIT want no core files.
    const rlimit no_core{0, 0};
    (void)setrlimit(RLIMIT_CORE, &no_core);
    test_support::reset_signals_for_exec();
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
}

PtySession::~PtySession() {
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::send(const std::string& text) { (void)claude_setup::write_all(master_, text); }

void PtySession::resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  (void)ioctl(master_, TIOCSWINSZ, &size);
}

bool PtySession::wait_until_taken_in() {
  const char* slave_name = ptsname(master_);
  if (slave_name == nullptr) return false;
  // Polling the terminal's own side finishes the pending hand-over first; the
  // descriptor reads nothing, so the program's input stays as it is.
  const int slave = open(slave_name, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) return false;
  pollfd p{slave, POLLIN, 0};
  const int r = poll(&p, 1, 0);
  close(slave);
  return r >= 0;
}

void PtySession::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtySession::pump(int timeout_ms) {
  if (master_ < 0) {
    (void)poll(nullptr, 0, timeout_ms);
    return;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) screen_.append(buf, static_cast<size_t>(n));
}

bool PtySession::wait_for(const std::string& needle, int timeout_ms, size_t from) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (screen_.find(needle, from) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    pump(std::min(ms_left(deadline), 100));
  }
  return true;
}

bool PtySession::wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    pump(std::min(ms_left(deadline), 20));
  }
  return true;
}

termios PtySession::settings() const {
  termios t{};
  (void)tcgetattr(master_, &t);
  return t;
}

void PtySession::set_settings(const termios& settings) { (void)tcsetattr(master_, TCSANOW, &settings); }

bool PtySession::echo_enabled() const {
  termios t{};
  if (tcgetattr(master_, &t) != 0) return false;
  return (t.c_lflag & ECHO) != 0;
}

bool PtySession::wait_for_echo(bool on, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (echo_enabled() != on) {
    if (Clock::now() >= deadline) return false;
    pump(std::min(ms_left(deadline), 20));
  }
  return true;
}

int PtySession::wait_exit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Collect what is still buffered in the terminal.
      for (int i = 0; i < 5; ++i) pump(20);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (Clock::now() >= deadline) return -1;
    pump(50);
  }
}

}  // namespace test_support
