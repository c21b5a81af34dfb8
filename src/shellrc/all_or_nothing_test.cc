// Appends, backups and rewrites of the shell files under faults: a full
// disk, a file size limit, a signal in the middle of a large write, a link,
// a FIFO, a read-only file or directory. Each file and its backup end up
// holding a whole old or a whole new content, nothing is left beside them,
// and nothing waits forever.
//
// Every case runs in a child process of its own, which may mount a small
// tmpfs over the home in a private mount namespace and, when the tests run
// as root, gives the home to an unprivileged user and becomes that user, so
// that permission bits count. The operation itself runs in a grandchild
// that can be signalled; the child reports what the home holds afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/descriptor_io.h"
#include "base/errno_text.h"
#include "base/file_size_signal.h"
#include "base/regular_file.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "shellrc/clean_env_file.h"
#include "shellrc/env_block.h"
#include "shellrc/shell_file.h"
#include "test_support/small_disk.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

constexpr uid_t kNobody = 65534;
constexpr size_t kPage = 4096;
// A write that a signal meets half way.
constexpr size_t kLargeSize = size_t{1} << 20;
// Far above what any case needs; only a hang reaches it.
constexpr auto kHangLimit = std::chrono::seconds(120);

// One entry under the home as the test sees it.
struct Entry {
  char kind = 'f';      // f: regular file, l: link, p: FIFO, d: directory
  std::string content;  // a file's bytes or a link's target
  bool operator==(const Entry& other) const { return kind == other.kind && content == other.content; }
};
using Snapshot = std::map<std::string, Entry>;

void PrintTo(const Entry& e, std::ostream* os) {
  *os << e.kind << " ";
  if (e.content.size() > 200) {
    *os << e.content.size() << " bytes ending \"" << e.content.substr(e.content.size() - 60) << '"';
  } else {
    *os << '"' << e.content << '"';
  }
}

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

enum class Fault { kNone, kNoSpace, kFileSizeLimit, kSignal };

struct Row {
  std::string name{};
  // Fills the home, as the test's own user, before anything else.
  std::function<void(const std::string& home)> prepare{};
  Fault fault = Fault::kNone;
  size_t limit = 0;  // bytes: the tmpfs size for kNoSpace, RLIMIT_FSIZE for kFileSizeLimit
  int signal = 0;    // for kSignal, sent while the write below is held
  // For kSignal: the write into the file of this name (in the home) is held
  // once `pause_after` bytes of it are written.
  std::function<bool(const std::string& name)> pause_in{};
  size_t pause_after = 0;
  // What the home must hold afterwards, given what it held before.
  std::function<Snapshot(Snapshot)> want{};
  std::string want_out{};  // what the operation printed
};

struct Outcome {
  std::string skipped;  // why the case could not be set up, or empty
  bool hung = false;
  Snapshot before;
  Snapshot after;
  std::string out;
  int killed_by = 0;  // the signal that ended the operation, or 0
};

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
}  // namespace claude_setup

extern "C" ssize_t write(int fd, const void* data, size_t count) {
  using claude_setup::g_write_pause;
  if (g_write_pause == nullptr || g_write_pause->done || !claude_setup::writes_to_paused_file(fd)) {
    return claude_setup::real_write(fd, data, count);
  }
  claude_setup::WritePause& pause = *g_write_pause;
  if (pause.written + count <= pause.after) {
    const ssize_t n = claude_setup::real_write(fd, data, count);
    if (n > 0) pause.written += static_cast<size_t>(n);
    return n;
  }
  // Up to the moment, then held; the rest is left to the caller's next call.
  const size_t before = pause.after - pause.written;
  if (before > 0) {
    const ssize_t n = claude_setup::real_write(fd, data, before);
    if (n > 0) pause.written += static_cast<size_t>(n);
    return n;
  }
  pause.done = true;
  claude_setup::hold_write();
  return claude_setup::real_write(fd, data, count);
}

namespace claude_setup {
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

class AllOrNothing : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unprivileged user must be able to reach the home.
    ASSERT_EQ(chmod(box_.path().c_str(), 0755), 0);
    home_ = box_ / "home";
    fix_startup_values(home_);
  }

  std::string zshrc() const { return shared_paths().ENV_ZSH; }

  Outcome run(const Row& row, const std::function<void()>& operation) {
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

  void check(const std::vector<Row>& rows, const std::function<void()>& operation) {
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

  TempDir box_;
  std::string home_;
};

// Ordinary lines of the user's, about `size` bytes.
std::string user_text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "alias l" + std::to_string(i) + "='ls -l'  # mine\n";
  text.resize(size - 1);
  return text + "\n";
}

// Which file a write is held in: one name, or the temporary names made
// beside `name` (a dot first, six characters after it).
std::function<bool(const std::string&)> named(const std::string& name) {
  return [name](const std::string& n) { return n == name; };
}
std::function<bool(const std::string&)> temporary(const std::string& name) {
  const std::string prefix = name + ".";
  return [prefix](const std::string& n) { return n.size() == prefix.size() + 6 && n.starts_with(prefix); };
}

Snapshot with(Snapshot s, const std::string& name, const std::string& content) {
  s[name] = {'f', content};
  return s;
}
Snapshot unchanged(Snapshot s) { return s; }

// Prepares with `fill`, then takes the write permission off the home.
std::function<void(const std::string&)> in_read_only_home(std::function<void(const std::string&)> fill) {
  return [fill](const std::string& home) {
    fill(home);
    chmod(home.c_str(), 0555);
  };
}

void print(const std::string& text) { (void)claude_setup::write_all(STDOUT_FILENO, text); }

std::string reason(int code) { return describe_errno(code); }

// ---- append ---------------------------------------------------------------

TEST_F(AllOrNothing, Append) {
  const std::string block = build_env_block("https://relay.example", "sk-secret", shared_paths().USER_NPM_BIN);
  const std::string large = user_text(kLargeSize);
  const std::string old_text = user_text(1000);
  const std::string ok = "ok\n";
  const auto file = [](const std::string& name, const std::string& text, mode_t mode = 0600) {
    return [name, text, mode](const std::string& home) { write_file(home + "/" + name, text, mode); };
  };
  const auto appended = [](const std::string& name, const std::string& text) {
    return [name, text](Snapshot s) {
      s[name].content += text;
      return s;
    };
  };
  const auto dotfiles = [](const std::string& text, bool with_file) {
    return [text, with_file](const std::string& home) {
      mkdir((home + "/dotfiles").c_str(), 0755);
      if (with_file) write_file(home + "/dotfiles/zshrc", text, 0644);
      symlink("dotfiles/zshrc", (home + "/.zshrc").c_str());
    };
  };
  const auto nothing = [](const std::string&) {};
  std::string text = block;  // what the operation appends
  const auto append = [&] {
    std::string error;
    const bool done = append_to_file(shared_paths().ENV_ZSH, text, 0600, /*owner_only=*/true, &error);
    print(done ? "ok\n" : error + "\n");
  };

  check(
      {
          // The last page of the old file has room for a part of the block only.
          {.name = "no space left", .prepare = file(".zshrc", user_text(3 * kPage - 100)),
           .fault = Fault::kNoSpace, .limit = 3 * kPage, .want = unchanged, .want_out = reason(ENOSPC) + "\n"},
          {.name = "no space left for a new file", .prepare = file("filler", user_text(kPage)),
           .fault = Fault::kNoSpace, .limit = kPage, .want = unchanged, .want_out = reason(ENOSPC) + "\n"},
          {.name = "file size limit", .prepare = file(".zshrc", old_text), .fault = Fault::kFileSizeLimit,
           .limit = old_text.size() + 100, .want = unchanged, .want_out = reason(EFBIG) + "\n"},
          {.name = "file size limit on a new file", .prepare = nothing, .fault = Fault::kFileSizeLimit,
           .limit = 100, .want = unchanged, .want_out = reason(EFBIG) + "\n"},
          {.name = "symbolic link to the file", .prepare = dotfiles(old_text, true),
           .want = appended("dotfiles/zshrc", block), .want_out = ok},
          {.name = "link that leads nowhere yet", .prepare = dotfiles("", false),
           .want = [&](Snapshot s) { return with(s, "dotfiles/zshrc", block); }, .want_out = ok},
          {.name = "FIFO", .prepare = [](const std::string& home) { mkfifo((home + "/.zshrc").c_str(), 0600); },
           .want = unchanged, .want_out = std::string(kNotRegularFile) + "\n"},
          {.name = "read-only file", .prepare = file(".zshrc", old_text, 0400), .want = unchanged,
           .want_out = reason(EACCES) + "\n"},
          {.name = "read-only directory", .prepare = in_read_only_home(file(".zshrc", old_text)),
           .want = appended(".zshrc", block), .want_out = ok},
          {.name = "read-only directory, new file", .prepare = in_read_only_home(nothing), .want = unchanged,
           .want_out = reason(EACCES) + "\n"},
      },
      append);

  // A large append, signalled while it is under way: the signal is held
  // until the append is whole, and the process ends before printing.
  text = large;
  const auto signalled = [&](const std::string& name, int sig, size_t eighths) {
    return Row{.name = name, .prepare = file(".zshrc", old_text), .fault = Fault::kSignal, .signal = sig,
               .pause_in = named(".zshrc"), .pause_after = large.size() * eighths / 8,
               .want = appended(".zshrc", large), .want_out = ""};
  };
  check({signalled("SIGINT as the write begins", SIGINT, 0), signalled("SIGTERM half way", SIGTERM, 4),
         signalled("SIGHUP near the end", SIGHUP, 7)},
        append);
}

// ---- backup and rewrite ----------------------------------------------------

// Runs the cleaning of ~/.zshrc and prints its count after its own lines,
// or "none" where the file could not be read or rewritten.
void clean_zshrc() {
  const std::optional<int> count = _clean_env_file(shared_paths().ENV_ZSH);
  print("=> " + (count ? std::to_string(*count) : std::string("none")) + "\n");
}

std::string backed_up(const std::string& path) { return cinfo("已备份 " + path + " -> " + path + ".bak") + "\n"; }
std::string backup_failed(const std::string& path, const std::string& why) {
  return cwarn("备份 " + path + " 失败：" + why) + "\n";
}
std::string unreadable(const std::string& path, const std::string& why) {
  return cwarn("无法读取 " + path + "：" + why) + "\n";
}
std::string not_rewritten(const std::string& path, const std::string& why) {
  return cwarn("无法改写 " + path + "：" + why) + "\n";
}

// The file holds no block: only its backup changes.
TEST_F(AllOrNothing, Backup) {
  const std::string z = zshrc();
  const std::string old_text = user_text(5000);
  const std::string previous = "the previous backup\n";
  const auto files = [](const std::string& text, const std::string& bak, mode_t mode = 0600,
                        mode_t bak_mode = 0600) {
    return [text, bak, mode, bak_mode](const std::string& home) {
      write_file(home + "/.zshrc", text, mode);
      write_file(home + "/.zshrc.bak", bak, bak_mode);
    };
  };
  const auto backup_of = [](const std::string& text) {
    return [text](Snapshot s) { return with(s, ".zshrc.bak", text); };
  };
  const std::string nothing_removed = "=> 0\n";
  const std::string failed = "=> none\n";

  check(
      {
          {.name = "no space left", .prepare = files(user_text(3 * kPage), previous), .fault = Fault::kNoSpace,
           .limit = 5 * kPage, .want = unchanged,
           .want_out = backup_failed(z, reason(ENOSPC)) + nothing_removed},
          {.name = "file size limit", .prepare = files(old_text, previous), .fault = Fault::kFileSizeLimit,
           .limit = 1000, .want = unchanged, .want_out = backup_failed(z, reason(EFBIG)) + nothing_removed},
          {.name = "symbolic link to the file",
           .prepare =
               [&](const std::string& home) {
                 mkdir((home + "/dotfiles").c_str(), 0755);
                 write_file(home + "/dotfiles/zshrc", old_text, 0644);
                 symlink("dotfiles/zshrc", (home + "/.zshrc").c_str());
               },
           .want = backup_of(old_text), .want_out = backed_up(z) + nothing_removed},
          {.name = "FIFO in the file's place",
           .prepare = [](const std::string& home) { mkfifo((home + "/.zshrc").c_str(), 0600); },
           .want = unchanged,
           .want_out = backup_failed(z, kNotRegularFile) + unreadable(z, kNotRegularFile) + failed},
          {.name = "FIFO in the backup's place",
           .prepare =
               [&](const std::string& home) {
                 write_file(home + "/.zshrc", old_text);
                 mkfifo((home + "/.zshrc.bak").c_str(), 0600);
               },
           .want = backup_of(old_text), .want_out = backed_up(z) + nothing_removed},
          {.name = "read-only file", .prepare = files(old_text, previous, 0400), .want = backup_of(old_text),
           .want_out = backed_up(z) + nothing_removed},
          {.name = "read-only backup", .prepare = files(old_text, previous, 0600, 0400),
           .want = backup_of(old_text), .want_out = backed_up(z) + nothing_removed},
          {.name = "read-only directory", .prepare = in_read_only_home(files(old_text, previous)),
           .want = unchanged, .want_out = backup_failed(z, reason(EACCES)) + nothing_removed},
      },
      clean_zshrc);

  // Signalled while the backup is written: held until the cleaning of the
  // file is over, so the backup is whole and says so.
  const std::string large = user_text(kLargeSize);
  const auto signalled = [&](const std::string& name, int sig, size_t eighths) {
    return Row{.name = name, .prepare = files(large, previous), .fault = Fault::kSignal, .signal = sig,
               .pause_in = temporary(".zshrc.bak"), .pause_after = large.size() * eighths / 8,
               .want = backup_of(large), .want_out = backed_up(z)};
  };
  check({signalled("SIGINT as the write begins", SIGINT, 0), signalled("SIGTERM half way", SIGTERM, 4),
         signalled("SIGHUP near the end", SIGHUP, 7)},
        clean_zshrc);
}

// The file holds a block: backup, then the rewrite.
TEST_F(AllOrNothing, Rewrite) {
  const std::string z = zshrc();
  const std::string block = build_env_block("https://relay.example", "sk-secret", shared_paths().USER_NPM_BIN);
  const std::string previous = "the previous backup\n";
  // Eight pages exactly, as is the copy that the backup takes.
  const std::string user = user_text(8 * kPage - block.size());
  const std::string old_text = user + block;
  const std::string new_text = user + "\n";
  const auto files = [&](const std::string& text, mode_t mode = 0600) {
    return [text, mode, previous](const std::string& home) {
      write_file(home + "/.zshrc", text, mode);
      write_file(home + "/.zshrc.bak", previous);
    };
  };
  const auto cleaned = [&](const std::string& name, const std::string& was, const std::string& now) {
    return [name, was, now](Snapshot s) { return with(with(s, name, now), ".zshrc.bak", was); };
  };
  const auto dotfiles = [&](bool hard) {
    return [&, hard](const std::string& home) {
      mkdir((home + "/dotfiles").c_str(), 0755);
      write_file(home + "/dotfiles/zshrc", old_text, 0644);
      write_file(home + "/.zshrc.bak", previous);
      if (hard) {
        link((home + "/dotfiles/zshrc").c_str(), (home + "/.zshrc").c_str());
      } else {
        symlink("dotfiles/zshrc", (home + "/.zshrc").c_str());
      }
    };
  };
  const std::string removed = "=> 1\n";
  const std::string failed = "=> none\n";

  check(
      {
          // The old file becomes the backup itself: no room needed for a copy.
          {.name = "room for the new text, none for a copy as well", .prepare = files(old_text),
           .fault = Fault::kNoSpace, .limit = (8 + 1 + 8 + 4) * kPage, .want = cleaned(".zshrc", old_text, new_text),
           .want_out = backed_up(z) + removed},
          {.name = "no space left for either", .prepare = files(old_text), .fault = Fault::kNoSpace,
           .limit = (8 + 1 + 4) * kPage, .want = unchanged,
           .want_out = backup_failed(z, reason(ENOSPC)) + not_rewritten(z, reason(ENOSPC)) + failed},
          {.name = "symbolic link to the file", .prepare = dotfiles(false),
           .want = cleaned("dotfiles/zshrc", old_text, new_text), .want_out = backed_up(z) + removed},
          {.name = "second hard link to the file", .prepare = dotfiles(true),
           .want = [&](Snapshot s) { return cleaned("dotfiles/zshrc", old_text, new_text)(with(s, ".zshrc", new_text)); },
           .want_out = backed_up(z) + removed},
          {.name = "FIFO", .prepare = [](const std::string& home) { mkfifo((home + "/.zshrc").c_str(), 0600); },
           .want = unchanged,
           .want_out = backup_failed(z, kNotRegularFile) + unreadable(z, kNotRegularFile) + failed},
          {.name = "read-only file", .prepare = files(old_text, 0400),
           .want = [&](Snapshot s) { return with(s, ".zshrc.bak", old_text); },
           .want_out = backed_up(z) + not_rewritten(z, reason(EACCES)) + failed},
          // No temporary file: the backup fails, the file is rewritten in place.
          {.name = "read-only directory", .prepare = in_read_only_home(files(old_text)),
           .want = [&](Snapshot s) { return with(s, ".zshrc", new_text); },
           .want_out = backup_failed(z, reason(EACCES)) + removed},
      },
      clean_zshrc);

  // Signalled while the new text is written: held until the file is whole.
  const std::string large_user = user_text(kLargeSize);
  const std::string large = large_user + block;
  // The new file, or in place the file itself, once cut to nothing.
  const auto signalled = [&](const std::string& name, int sig, size_t eighths, bool read_only_home) {
    Row row{.name = name, .prepare = files(large), .fault = Fault::kSignal, .signal = sig,
            .pause_in = read_only_home ? named(".zshrc") : temporary(".zshrc"),
            .pause_after = (large_user.size() + 1) * eighths / 8,
            .want = cleaned(".zshrc", large, large_user + "\n"), .want_out = backed_up(z)};
    if (read_only_home) {
      row.prepare = in_read_only_home(row.prepare);
      row.want = [&](Snapshot s) { return with(s, ".zshrc", large_user + "\n"); };
      row.want_out = backup_failed(z, reason(EACCES));
    }
    return row;
  };
  check({signalled("SIGINT as the new file begins", SIGINT, 0, false),
         signalled("SIGTERM half way", SIGTERM, 4, false),
         signalled("SIGHUP near the end", SIGHUP, 7, false),
         signalled("SIGINT in place, as the write begins", SIGINT, 0, true),
         signalled("SIGTERM in place, half way", SIGTERM, 4, true)},
        clean_zshrc);
}

}  // namespace
}  // namespace claude_setup
