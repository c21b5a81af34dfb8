// See all_or_nothing_harness.h. The write() defined here stands in for the
// C library's in the whole test program; it passes every write through
// unless a case has armed it in the operation's process.
#include "test_support/all_or_nothing_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/descriptor_io.h"
#include "base/file_size_signal.h"
#include "config/startup_values.h"
#include "test_support/small_disk.h"

namespace test_support {
namespace {

using claude_setup::fail_writes_past_file_size_limit;

constexpr uid_t kNobody = 65534;
// Far above what any case needs; only a hang reaches it.
constexpr auto kHangLimit = std::chrono::seconds(120);

}  // namespace

void PrintTo(const Entry& e, std::ostream* os) {
  *os << e.kind << " ";
  if (e.content.size() > 200) {
    *os << e.content.size() << " bytes ending \"" << e.content.substr(e.content.size() - 60) << '"';
  } else {
    *os << '"' << e.content << '"';
  }
}

namespace {

void take_snapshot(const std::string& dir, const std::string& prefix, Snapshot* out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* ent = readdir(d)) {
    const std::string name = ent->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) continue;
    Entry e;
    if (S_ISLNK(st.st_mode)) {
      char buf[4096];
      const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
      e = {'l', std::string(buf, n > 0 ? static_cast<size_t>(n) : 0)};
    } else if (S_ISFIFO(st.st_mode)) {
      e = {'p', ""};
    } else if (S_ISDIR(st.st_mode)) {
      e = {'d', ""};
      take_snapshot(path, prefix + name + "/", out);
    } else {
      e = {'f', read_file(path)};
    }
    (*out)[prefix + name] = e;
  }
  closedir(d);
}

Snapshot snapshot(const std::string& dir) {
  Snapshot s;
  take_snapshot(dir, "", &s);
  return s;
}

// Snapshots travel from the child as "name NUL kind size NUL content".
std::string serialize(const Snapshot& s) {
  std::string out;
  for (const auto& [name, e] : s) {
    out += name + '\0' + e.kind + std::to_string(e.content.size()) + '\0' + e.content;
  }
  return out;
}

Snapshot parse(const std::string& text) {
  Snapshot s;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t name_end = text.find('\0', pos);
    const std::string name = text.substr(pos, name_end - pos);
    const char kind = text[name_end + 1];
    const size_t size_end = text.find('\0', name_end + 2);
    const size_t size = std::stoul(text.substr(name_end + 2, size_end - name_end - 2));
    s[name] = {kind, text.substr(size_end + 1, size)};
    pos = size_end + 1 + size;
  }
  return s;
}

void give_tree(const std::string& path, uid_t uid) {
  (void)lchown(path.c_str(), uid, uid);
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return;
  while (const dirent* ent = readdir(d)) {
    const std::string name = ent->d_name;
    if (name != "." && name != "..") give_tree(path + "/" + name, uid);
  }
  closedir(d);
}

// A write held half way, for a signal at a moment the test knows instead of
// one guessed from a file's size. The operation's writes go through the
// write() below: armed in the operation's process, it stops the write into
// the chosen file once `after` bytes of it are written, tells the test and
// goes on when the test has sent its signal.
struct WritePause {
  std::function<bool(const std::string& name)> in;
  size_t after = 0;
  int tell = -1;  // the test reads one byte here: the write is held
  int go = -1;    // and writes one byte here once it has signalled
  size_t written = 0;
  bool done = false;
};
WritePause* g_write_pause = nullptr;

ssize_t real_write(int fd, const void* data, size_t count) { return syscall(SYS_write, fd, data, count); }

bool writes_to_paused_file(int fd) {
  char target[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  if (n <= 0) return false;
  const std::string path(target, static_cast<size_t>(n));
  return g_write_pause->in(path.substr(path.find_last_of('/') + 1));
}

void hold_write() {
  const char byte = 0;
  (void)real_write(g_write_pause->tell, &byte, 1);
  char reply = 0;
  while (read(g_write_pause->go, &reply, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace
}  // namespace test_support

extern "C" ssize_t write(int fd, const void* data, size_t count) {
  using test_support::g_write_pause;
  if (g_write_pause == nullptr || g_write_pause->done || !test_support::writes_to_paused_file(fd)) {
    return test_support::real_write(fd, data, count);
  }
  test_support::WritePause& pause = *g_write_pause;
  if (pause.written + count <= pause.after) {
    const ssize_t n = test_support::real_write(fd, data, count);
    if (n > 0) pause.written += static_cast<size_t>(n);
    return n;
  }
  // Up to the moment, then held; the rest is left to the caller's next call.
  const size_t before = pause.after - pause.written;
  if (before > 0) {
    const ssize_t n = test_support::real_write(fd, data, before);
    if (n > 0) pause.written += static_cast<size_t>(n);
    return n;
  }
  pause.done = true;
  test_support::hold_write();
  return test_support::real_write(fd, data, count);
}

namespace test_support {
namespace {

void write_report(int fd, const std::string& text) {
  (void)claude_setup::write_all(fd, std::to_string(text.size()) + '\0' + text);
}

// The child: sets the case up, runs `operation` in a grandchild, reports.
[[noreturn]] void run_case_child(const std::string& box, const std::string& home, const Row& row,
                                 const std::function<void()>& operation) {
  setpgid(0, 0);
  const int report = open((box + "/report").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int out = open((box + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool real_root = geteuid() == 0;
  if (row.fault == Fault::kNoSpace) {
    const std::string why = test_support::mount_small_disk(home, row.limit);
    if (!why.empty()) {
      write_report(report, "skip " + why);
      _exit(0);
    }
  }
  row.prepare(home);
  if (real_root) {
    give_tree(home, kNobody);
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      write_report(report, std::string("skip cannot become nobody: ") + std::strerror(errno));
      _exit(0);
    }
  }
  write_report(report, "ran");
  write_report(report, serialize(snapshot(home)));

  int ready[2];
  int tell[2];
  int go[2];
  if (pipe(ready) != 0 || pipe(tell) != 0 || pipe(go) != 0) _exit(1);
  const pid_t op = fork();
  if (op == 0) {
    close(ready[0]);
    close(tell[0]);
    close(go[1]);
    dup2(out, STDOUT_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ}) signal(sig, SIG_DFL);
    if (row.fault == Fault::kFileSizeLimit) {
      // What the program does at start; at the default the write would not
      // fail but end the process.
      fail_writes_past_file_size_limit();
      const rlimit limit{row.limit, row.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
    }
    WritePause held{.in = row.pause_in, .after = row.pause_after, .tell = tell[1], .go = go[0]};
    if (row.fault == Fault::kSignal) g_write_pause = &held;
    close(ready[1]);  // the handlers are in place
    operation();
    // A signal case ends only by its signal, which may still be held; one
    // whose write was never held has had none and ends as it is.
    if (held.done) {
      while (true) pause();
    }
    _exit(0);
  }
  close(ready[1]);
  close(tell[1]);
  close(go[0]);
  // A write to an operation that a signal has ended must not end this one.
  signal(SIGPIPE, SIG_IGN);
  char c;
  while (read(ready[0], &c, 1) < 0 && errno == EINTR) {
  }
  if (row.fault == Fault::kSignal) {
    // Nothing to read when the operation ended without that write: the
    // report then shows that no signal ended it.
    ssize_t held = 0;
    while ((held = read(tell[0], &c, 1)) < 0 && errno == EINTR) {
    }
    if (held == 1) {
      kill(op, row.signal);
      (void)write(go[1], &c, 1);
    }
  }
  int status = 0;
  while (waitpid(op, &status, 0) < 0 && errno == EINTR) {
  }
  write_report(report, WIFSIGNALED(status) ? std::to_string(WTERMSIG(status)) : "0");
  write_report(report, serialize(snapshot(home)));
  _exit(0);
}

// Reads the length-prefixed fields that the child wrote.
std::vector<std::string> report_fields(const std::string& text) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\0', pos);
    const size_t size = std::stoul(text.substr(pos, end - pos));
    fields.push_back(text.substr(end + 1, size));
    pos = end + 1 + size;
  }
  return fields;
}

}  // namespace

void AllOrNothingFixture::SetUp() {
  // An unprivileged user must be able to reach the home.
  ASSERT_EQ(chmod(box_.path().c_str(), 0755), 0);
  home_ = box_ / "home";
  claude_setup::fix_startup_values(home_);
}

std::string AllOrNothingFixture::zshrc() const { return claude_setup::shared_paths().ENV_ZSH; }

Outcome AllOrNothingFixture::run(const Row& row, const std::function<void()>& operation) {
  // Cases take permissions away; give them back so that the home can go.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(home_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  chmod(home_.c_str(), 0700);
  std::filesystem::remove_all(home_, ec);
  std::filesystem::create_directory(home_);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) run_case_child(box_.path(), home_, row, operation);
  Outcome outcome;
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + kHangLimit;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      outcome.hung = true;
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<std::string> fields = report_fields(read_file(box_ / "report"));
  if (fields.empty()) {
    outcome.skipped = "the child reported nothing";
    return outcome;
  }
  if (fields[0] != "ran") {
    outcome.skipped = fields[0];
    return outcome;
  }
  if (fields.size() < 4) {
    outcome.hung = true;
    return outcome;
  }
  outcome.before = parse(fields[1]);
  outcome.killed_by = std::stoi(fields[2]);
  outcome.after = parse(fields[3]);
  outcome.out = read_file(box_ / "out");
  return outcome;
}

void AllOrNothingFixture::check(const std::vector<Row>& rows, const std::function<void()>& operation) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = run(row, operation);
    if (!o.skipped.empty()) {
      std::printf("[ SKIPPED ROW ] %s: %s\n", row.name.c_str(), o.skipped.c_str());
      continue;
    }
    ASSERT_FALSE(o.hung) << "the operation did not end";
    EXPECT_EQ(o.after, row.want(o.before)) << "before: " << ::testing::PrintToString(o.before);
    EXPECT_EQ(o.out, row.want_out);
    EXPECT_EQ(o.killed_by, row.fault == Fault::kSignal ? row.signal : 0);
  }
}

}  // namespace test_support
