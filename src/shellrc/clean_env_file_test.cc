// Backing up and cleaning real shell files, including the ones that cannot
// be read, decoded or rewritten.
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/file_size_signal.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "shellrc/clean_env_file.h"
#include "shellrc/env_block.h"
#include "shellrc/shell_file.h"
#include "test_support/scoped_locale.h"
#include "test_support/stdout_capture.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

using test_support::exists;
using test_support::file_mode;
using test_support::other_file_system;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

std::string encode(const std::string& utf8, const char* codeset) {
  iconv_t cd = iconv_open(codeset, "UTF-8");
  std::string in = utf8;
  std::string out(in.size() * 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  EXPECT_NE(rc, static_cast<size_t>(-1));
  out.resize(out.size() - ol);
  return out;
}

struct Times {
  timespec atime;
  timespec mtime;
};

Times times_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {st.st_atim, st.st_mtim};
}

void set_times(const std::string& path, const Times& t) {
  const timespec ts[2] = {t.atime, t.mtime};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

class CleanEnvFile : public ::testing::Test {
 protected:
  void SetUp() override { fix_startup_values(home_.path()); }

  std::string zshrc() const { return shared_paths().ENV_ZSH; }
  std::string block() const { return build_env_block("https://relay.example", "sk-secret", shared_paths().USER_NPM_BIN); }
  static std::string backed_up(const std::string& path) {
    return cinfo("已备份 " + path + " -> " + path + ".bak") + "\n";
  }
  // Runs _clean_env_file; returns the count (none when the file could not
  // be read or rewritten), `out` gets what it printed. Whatever way the
  // cleaning went, it tells of a backup exactly when it says it made one.
  static std::optional<int> clean(const std::string& path, std::string& out) {
    test_support::StdoutCapture capture;
    bool backup_told = true;
    const std::optional<int> count = _clean_env_file(path, &backup_told);
    out = capture.finish();
    EXPECT_EQ(backup_told, out.find(backed_up(path)) != std::string::npos) << out;
    return count;
  }

  TempDir home_;
};

TEST_F(CleanEnvFile, BackupKeepsBytesModeAndTimes) {
  const std::string original = "export EDITOR=vim\n" + block();
  write_file(zshrc(), original, 0640);
  const Times t{{1000000000, 123456789}, {1100000000, 987654321}};
  set_times(zshrc(), t);
  // An older, larger backup with other bits is replaced completely.
  write_file(zshrc() + ".bak", std::string(4096, 'x'), 0666);

  std::string out;
  EXPECT_EQ(clean(zshrc(), out), 1);
  EXPECT_EQ(out, backed_up(zshrc()));
  EXPECT_EQ(read_file(zshrc()), "export EDITOR=vim\n\n");
  EXPECT_EQ(file_mode(zshrc()), 0640u);
  // Before anything reads the backup and moves its access time.
  const Times b = times_of(zshrc() + ".bak");
  EXPECT_EQ(read_file(zshrc() + ".bak"), original);
  EXPECT_EQ(file_mode(zshrc() + ".bak"), 0640u);
  EXPECT_TRUE(same_time(b.atime, t.atime)) << b.atime.tv_sec << "." << b.atime.tv_nsec;
  EXPECT_TRUE(same_time(b.mtime, t.mtime)) << b.mtime.tv_sec << "." << b.mtime.tv_nsec;
}

struct Identity {
  ino_t inode = 0;
  nlink_t links = 0;
  uid_t owner = 0;
};

Identity identity_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_nlink, st.st_uid};
}

// Where the new text takes the file's place, the old file itself becomes
// the backup; everywhere else the backup is a copy of its own. Either way
// the file and its backup are apart afterwards, the backup with the file's
// mode (it holds the key too), the file with its owner.
TEST_F(CleanEnvFile, TheOldFileBecomesTheBackupOnlyWhereTheNewOneTakesItsPlace) {
  std::string crlf_block = block();
  for (size_t p = 0; (p = crlf_block.find('\n', p)) != std::string::npos; p += 2) crlf_block.replace(p, 1, "\r\n");
  const std::string elsewhere = other_file_system(home_.path());
  std::unique_ptr<test_support::TempDir> far;
  if (!elsewhere.empty()) far = std::make_unique<test_support::TempDir>(elsewhere);
  struct Case {
    std::string name;
    std::string content;
    std::string file;  // where the content lives; .zshrc links to it when not .zshrc itself
    bool old_file_is_backup;
    uid_t file_owner;
    bool second_name = false;  // the file has another hard link
  };
  const uid_t me = geteuid();
  std::vector<Case> cases = {
      {"a block to remove", "export EDITOR=vim\n" + block(), zshrc(), true, me},
      {"nothing to remove", "export EDITOR=vim\n", zshrc(), false, me},
      {"CR LF line ends", "a\r\n" + crlf_block, zshrc(), false, me},
  };
  cases.push_back({"a second hard link", block(), zshrc(), false, me, true});
  if (far) cases.push_back({"a link to a file on another file system", block(), *far / "zshrc", false, me});
  // A copy belongs to whoever makes it: the old file is the backup only
  // when it has that owner already.
  if (me == 0) cases.push_back({"another user's file, run as root", block(), zshrc(), false, 65534});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string second = home_ / "zshrc-second-name";
    unlink(zshrc().c_str());
    unlink((zshrc() + ".bak").c_str());
    unlink(second.c_str());
    // Neither the default of a new file nor the mode an install sets.
    constexpr mode_t kMode = 0640;
    write_file(c.file, c.content, kMode);
    if (c.file != zshrc()) {
      ASSERT_EQ(symlink(c.file.c_str(), zshrc().c_str()), 0);
    }
    if (c.second_name) {
      ASSERT_EQ(link(c.file.c_str(), second.c_str()), 0);
    }
    if (c.file_owner != me) {
      ASSERT_EQ(chown(c.file.c_str(), c.file_owner, c.file_owner), 0);
    }
    const Identity old_file = identity_of(c.file);

    std::string out;
    clean(zshrc(), out);
    EXPECT_EQ(out, backed_up(zshrc()));
    const Identity backup = identity_of(zshrc() + ".bak");
    const Identity file = identity_of(c.file);
    EXPECT_EQ(read_file(zshrc() + ".bak"), c.content);
    EXPECT_EQ(backup.inode == old_file.inode, c.old_file_is_backup);
    EXPECT_EQ(backup.owner, c.old_file_is_backup ? old_file.owner : me);
    EXPECT_EQ(file.owner, old_file.owner);
    EXPECT_EQ(file_mode(zshrc() + ".bak"), kMode);
    EXPECT_EQ(file_mode(c.file), kMode);
    EXPECT_NE(backup.inode, file.inode);
    EXPECT_EQ(backup.links, 1u);
    EXPECT_EQ(file.links, c.second_name ? 2u : 1u);
    // What the user writes into the file later stays out of the backup.
    write_file(c.file, read_file(c.file) + "alias later=1\n", 0644);
    EXPECT_EQ(read_file(zshrc() + ".bak"), c.content);
  }
}

TEST_F(CleanEnvFile, NothingToRemoveLeavesTheFileByteForByte) {
  for (const std::string content : {"a\r\nb\r\nexport X=1", "a\rb\r", "", "# ==== Claude Code 环境变量（自动写入） END ====\n"}) {
    write_file(zshrc(), content, 0600);
    struct stat before{};
    stat(zshrc().c_str(), &before);
    std::string out;
    EXPECT_EQ(clean(zshrc(), out), 0);
    EXPECT_EQ(out, backed_up(zshrc()));
    EXPECT_EQ(read_file(zshrc()), content);
    EXPECT_EQ(read_file(zshrc() + ".bak"), content);
    EXPECT_TRUE(same_time(times_of(zshrc()).mtime, before.st_mtim));
  }
}

TEST_F(CleanEnvFile, CrLfFileIsRewrittenWithLineFeeds) {
  std::string crlf_block = block();
  for (size_t p = 0; (p = crlf_block.find('\n', p)) != std::string::npos; p += 2) crlf_block.replace(p, 1, "\r\n");
  const std::string original = "a\r\nb" + crlf_block + "c\rd\r\n";
  write_file(zshrc(), original, 0600);
  std::string out;
  EXPECT_EQ(clean(zshrc(), out), 1);
  EXPECT_EQ(read_file(zshrc()), "a\nb\nc\nd\n");
  EXPECT_EQ(read_file(zshrc() + ".bak"), original);
}

// Files read in many pieces: a start marker cut by a piece's end; a stray
// start marker whose bytes wait over several pieces until a later block's
// end marker decides; line ends that send the file to decoding.
TEST_F(CleanEnvFile, LargeFilesReadInPieces) {
  const auto to_crlf = [](std::string text) {
    for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 2) text.replace(p, 1, "\r\n");
    return text;
  };
  std::string lines;
  while (lines.size() < (size_t{3} << 19)) lines += "alias ll='ls -l' # a line of the user's\n";
  struct Case {
    std::string name;
    std::string original;
    std::string want;
  };
  std::vector<Case> cases;
  for (const size_t piece_end : {size_t{128} << 10, size_t{256} << 10, size_t{1} << 20}) {
    // The block's line feed, then its start marker from 20 bytes before the piece's end on.
    const std::string head = std::string(piece_end - 22, 'h') + "\n";
    cases.push_back({"marker across " + std::to_string(piece_end), head + block() + lines, head + "\n" + lines});
  }
  const std::string stray = "a\n" + MARKER_START + "\n" + lines;
  cases.push_back({"stray start marker", stray + block() + "z\n", stray + "\nz\n"});
  cases.push_back({"stray start marker, no block", stray, stray});
  cases.push_back({"CR LF", to_crlf(lines + block() + lines), lines + "\n" + lines});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(zshrc(), c.original, 0600);
    std::string out;
    EXPECT_EQ(clean(zshrc(), out), c.original == c.want ? 0 : 1);
    EXPECT_EQ(out.find("无法"), std::string::npos) << out;
    EXPECT_TRUE(read_file(zshrc()) == c.want) << "the new file differs";
    EXPECT_TRUE(read_file(zshrc() + ".bak") == c.original) << "the backup differs";
    EXPECT_EQ(test_support::names_in(home_.path()), (std::set<std::string>{".zshrc", ".zshrc.bak"}));
  }
}

TEST_F(CleanEnvFile, MissingFileLeavesNoTrace) {
  std::string out;
  EXPECT_EQ(clean(zshrc(), out), 0);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(exists(zshrc()));
  EXPECT_FALSE(exists(zshrc() + ".bak"));
  // A dangling link counts as missing too.
  ASSERT_EQ(symlink((home_ / "nowhere").c_str(), zshrc().c_str()), 0);
  EXPECT_EQ(clean(zshrc(), out), 0);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(exists(zshrc() + ".bak"));
}

// Written back as UTF-8 with line feeds, whatever line ends it had.
TEST_F(CleanEnvFile, LocaleEncodedFileIsWrittenBackAsUtf8) {
  test_support::ScopedLocale locale(test_support::kGb18030Locale);
  if (!locale.ok()) GTEST_SKIP() << "locale zh_CN.GB18030 is not installed";
  const std::string text = "# 我的配置\nexport EDITOR=vim\n";
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    std::string lines = text + block();
    if (crlf) {
      std::string with_cr;
      for (const char c : lines) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
      lines = with_cr;
    }
    const std::string original = encode(lines, "GB18030");
    ASSERT_FALSE(original.find(MARKER_START) != std::string::npos);
    write_file(zshrc(), original, 0600);
    std::string out;
    EXPECT_EQ(clean(zshrc(), out), 1);
    EXPECT_EQ(out, backed_up(zshrc()));
    EXPECT_EQ(read_file(zshrc()), text + "\n");
    EXPECT_EQ(read_file(zshrc() + ".bak"), original);
  }
}

TEST_F(CleanEnvFile, SymlinkedShellFile) {
  const std::string target = home_ / "dotfiles-zshrc";
  const std::string original = "export EDITOR=vim\n" + block();
  write_file(target, original, 0644);
  ASSERT_EQ(symlink(target.c_str(), zshrc().c_str()), 0);
  std::string out;
  EXPECT_EQ(clean(zshrc(), out), 1);
  EXPECT_EQ(out, backed_up(zshrc()));
  struct stat st{};
  ASSERT_EQ(lstat(zshrc().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(read_file(target), "export EDITOR=vim\n\n");
  ASSERT_EQ(lstat((zshrc() + ".bak").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file(zshrc() + ".bak"), original);
  EXPECT_EQ(file_mode(zshrc() + ".bak"), 0644u);
}

TEST_F(CleanEnvFile, LinkAtTheBackupPlaceIsReplacedNotFollowed) {
  const std::string elsewhere = home_ / "elsewhere";
  write_file(elsewhere, "untouched\n", 0644);
  ASSERT_EQ(symlink(elsewhere.c_str(), (zshrc() + ".bak").c_str()), 0);
  write_file(zshrc(), block(), 0600);
  std::string out;
  EXPECT_EQ(clean(zshrc(), out), 1);
  EXPECT_EQ(out, backed_up(zshrc()));
  EXPECT_EQ(read_file(elsewhere), "untouched\n");
  struct stat st{};
  ASSERT_EQ(lstat((zshrc() + ".bak").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file(zshrc() + ".bak"), block());
}

// The file is still cleaned when its backup cannot be written; no backup
// is then told of, neither for the old file made the backup nor for a copy.
TEST_F(CleanEnvFile, CleaningGoesOnWithoutABackup) {
  for (const std::string& content : {"export EDITOR=vim\n" + block(), "a\r\n" + block()}) {
    SCOPED_TRACE(content.substr(0, 3));
    unlink(zshrc().c_str());
    std::filesystem::remove_all(zshrc() + ".bak");
    ASSERT_EQ(mkdir((zshrc() + ".bak").c_str(), 0755), 0);
    write_file(zshrc() + ".bak/inside", "kept\n", 0600);
    write_file(zshrc(), content, 0600);
    std::string out;
    EXPECT_EQ(clean(zshrc(), out), 1);
    EXPECT_EQ(out.rfind(cwarn("备份 " + zshrc() + " 失败："), 0), 0u) << out;
    EXPECT_EQ(read_file(zshrc() + ".bak/inside"), "kept\n");
    EXPECT_EQ(read_file(zshrc()).find("ANTHROPIC"), std::string::npos);
  }
}

TEST_F(CleanEnvFile, DirectoryInPlaceOfTheFile) {
  ASSERT_EQ(mkdir(zshrc().c_str(), 0755), 0);
  write_file(zshrc() + "/inside", block(), 0600);
  std::string out;
  EXPECT_EQ(clean(zshrc(), out), std::nullopt);
  const std::string reason = std::strerror(EISDIR);
  EXPECT_EQ(out, cwarn("备份 " + zshrc() + " 失败：" + reason) + "\n" +
                     cwarn("无法读取 " + zshrc() + "：" + reason) + "\n");
  EXPECT_EQ(read_file(zshrc() + "/inside"), block());
  EXPECT_FALSE(exists(zshrc() + ".bak"));
}

// Bytes that decode neither as UTF-8 nor in the locale's encoding are
// cleaned as they are: the block goes, every other byte stays.
TEST_F(CleanEnvFile, ContentInNoEncodingIsCleanedAsBytes) {
  test_support::ScopedLocale locale("C.UTF-8");
  struct Case {
    std::string name, before, after;
    int count;
  };
  const std::string gbk_comment = "# \xd6\xd0\xce\xc4\r\n";  // "# 中文" in GBK, CR LF
  const Case cases[] = {
      {"Latin-1 byte in a comment", "# caf\xe9 au lait\nexport EDITOR=vim\n" + block(),
       "# caf\xe9 au lait\nexport EDITOR=vim\n\n", 1},
      {"GBK text with CR LF line ends", gbk_comment + block() + "tail\r\n", gbk_comment + "\ntail\r\n", 1},
      {"single block lines", "\xff\nexport ANTHROPIC_API_KEY=\"k\"\nlast", "\xff\nlast", 1},
      {"nothing to remove", "\xff\xfe broken\r\n", "\xff\xfe broken\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(zshrc(), c.before, 0600);
    std::string out;
    EXPECT_EQ(clean(zshrc(), out), c.count);
    EXPECT_EQ(out, backed_up(zshrc()));
    EXPECT_EQ(read_file(zshrc()), c.after);
    EXPECT_EQ(read_file(zshrc() + ".bak"), c.before);
  }
}

TEST_F(CleanEnvFile, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file without permissions";
  write_file(zshrc(), block(), 0000);
  std::string out;
  EXPECT_EQ(clean(zshrc(), out), std::nullopt);
  const std::string reason = std::strerror(EACCES);
  EXPECT_EQ(out, cwarn("备份 " + zshrc() + " 失败：" + reason) + "\n" +
                     cwarn("无法读取 " + zshrc() + "：" + reason) + "\n");
  EXPECT_FALSE(exists(zshrc() + ".bak"));
  chmod(zshrc().c_str(), 0600);
  EXPECT_EQ(read_file(zshrc()), block());
}

TEST_F(CleanEnvFile, ReadOnlyFileIsNotRewritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes a read-only file";
  write_file(zshrc(), block(), 0400);
  std::string out;
  EXPECT_EQ(clean(zshrc(), out), std::nullopt);
  EXPECT_EQ(out, backed_up(zshrc()) + cwarn("无法改写 " + zshrc() + "：" + std::strerror(EACCES)) + "\n");
  EXPECT_EQ(read_file(zshrc()), block());
  EXPECT_EQ(read_file(zshrc() + ".bak"), block());
}

// Works as root too: a file size limit between the old and the new size
// lets the backup through and breaks the rewrite off half way. A file with
// a second name is rewritten in place: cut to nothing, then written again,
// so its old bytes must go back from its first byte on. The cleaning runs in
// a child with SIGXFSZ as the program sets it at start.
TEST_F(CleanEnvFile, BrokenOffRewritePutsTheOldBytesBack) {
  test_support::ScopedLocale locale(test_support::kGb18030Locale);
  if (!locale.ok()) GTEST_SKIP() << "locale zh_CN.GB18030 is not installed";
  // Two bytes a character in GB18030, three in UTF-8: the rewrite grows.
  std::string text;
  for (int i = 0; i < 400; ++i) text += "中文注释\n";
  const std::string original = encode(text + block(), "GB18030");
  const size_t rewritten = text.size() + 1;
  ASSERT_LT(original.size(), rewritten);
  for (const bool second_name : {false, true}) {
    SCOPED_TRACE(second_name ? "second hard link, in place" : "only name, new file");
    const std::string other = home_ / "zshrc-link";
    (void)unlink(other.c_str());
    write_file(zshrc(), original, 0600);
    if (second_name) {
      ASSERT_EQ(link(zshrc().c_str(), other.c_str()), 0);
    }

    rlimit limited{};
    getrlimit(RLIMIT_FSIZE, &limited);
    limited.rlim_cur = (original.size() + rewritten) / 2;
    test_support::StdoutCapture capture;
    const pid_t child = fork();
    if (child == 0) {
      (void)signal(SIGXFSZ, SIG_DFL);
      fail_writes_past_file_size_limit();
      if (setrlimit(RLIMIT_FSIZE, &limited) != 0) _exit(100);
      _exit(_clean_env_file(zshrc()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string out = capture.finish();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a file that could not be rewritten has no count";
    EXPECT_EQ(out, backed_up(zshrc()) + cwarn("无法改写 " + zshrc() + "：" + std::strerror(EFBIG)) + "\n");
    EXPECT_TRUE(read_file(zshrc()) == original);
    EXPECT_TRUE(read_file(zshrc() + ".bak") == original);
    if (second_name) {
      EXPECT_TRUE(read_file(other) == original);
    }
  }
}

}  // namespace
}  // namespace claude_setup
