// Appends, backups and rewrites of the shell files under faults: a full
// disk, a file size limit, a signal in the middle of a large write, a link,
// a FIFO, a read-only file or directory. Each file and its backup end up
// holding a whole old or a whole new content, nothing is left beside them,
// and nothing waits forever (test_support/all_or_nothing_harness.h runs the
// cases).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "base/descriptor_io.h"
#include "base/errno_text.h"
#include "base/regular_file.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "shellrc/clean_env_file.h"
#include "shellrc/env_block.h"
#include "shellrc/shell_file.h"
#include "test_support/all_or_nothing_harness.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::Fault;
using test_support::Row;
using test_support::Snapshot;
using test_support::write_file;

constexpr size_t kPage = 4096;
// A write that a signal meets half way.
constexpr size_t kLargeSize = size_t{1} << 20;

class AllOrNothing : public test_support::AllOrNothingFixture {};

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
