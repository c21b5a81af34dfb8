#include "shellrc/env_block_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "base/descriptor_io.h"
#include "base/errno_text.h"
#include "base/fd.h"
#include "base/unicode_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "shellrc/env_block.h"
#include "shellrc/shell_file.h"

namespace claude_setup {

namespace {

constexpr const char* kBackupSuffix = ".bak";
// A fresh backup holds the API key: nobody else may read it while it fills.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPermissionBits = 07777;

constexpr const char* kNotRegular = "不是普通文件";

constexpr std::string_view kExportBaseUrl = "export ANTHROPIC_BASE_URL=";
constexpr std::string_view kExportApiKey = "export ANTHROPIC_API_KEY=";
constexpr std::string_view kExportAuthToken = "export ANTHROPIC_AUTH_TOKEN=";
constexpr std::string_view kGuardThen = "then";
constexpr std::string_view kGuardFi = "fi";

std::string guard_if_prefix(const std::string& bin) { return "if [ -d \"" + bin + "\" ]"; }
std::string guard_export_prefix(const std::string& bin) { return "export PATH=\"" + bin + ":$PATH\""; }

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Length of the line break starting at `pos`, or 0. Byte matching is exact
// for UTF-8: C2 and E2 are lead bytes, never continuation bytes.
size_t break_length(std::string_view s, size_t pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  switch (b) {
    case '\n':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
      return 1;
    case '\r':
      return pos + 1 < s.size() && s[pos + 1] == '\n' ? 2 : 1;
    case 0xC2:
      return pos + 1 < s.size() && static_cast<unsigned char>(s[pos + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
      if (pos + 2 < s.size() && static_cast<unsigned char>(s[pos + 1]) == 0x80) {
        const auto c = static_cast<unsigned char>(s[pos + 2]);
        if (c == 0xA8 || c == 0xA9) return 3;
      }
      return 0;
    default:
      return 0;
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t len = break_length(text, pos);
    if (len == 0) {
      ++pos;
      continue;
    }
    lines.push_back(text.substr(begin, pos - begin));
    pos += len;
    begin = pos;
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

// Stage 1. Every search moves forward only: once no end marker follows a
// start marker, none follows any later one either, so the scan stops.
std::pair<std::string, int> remove_marker_spans(const std::string& text) {
  std::string out;
  int count = 0;
  size_t pos = 0;
  while (true) {
    const size_t start = text.find(MARKER_START, pos);
    if (start == std::string::npos) break;
    const size_t end = text.find(MARKER_END, start + MARKER_START.size());
    if (end == std::string::npos) break;
    if (count == 0) out.reserve(text.size());
    out.append(text, pos, start - pos);
    pos = end + MARKER_END.size();
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++count;
  }
  if (count == 0) return {std::string(), 0};
  out.append(text, pos, std::string::npos);
  return {std::move(out), count};
}

// Stage 2, for files holding the block's lines without a complete fence.
std::pair<std::string, int> filter_lines(const std::string& text) {
  const std::string& bin = shared_paths().USER_NPM_BIN;
  const std::string if_prefix = guard_if_prefix(bin);
  const std::string export_prefix = guard_export_prefix(bin);
  const std::string_view prefixes[] = {kExportBaseUrl, kExportApiKey, kExportAuthToken, if_prefix, export_prefix};

  std::string out;
  out.reserve(text.size() + 1);
  int dropped = 0;
  bool kept_any = false;
  // Dropping the guard's `if` would leave its `fi` behind, a syntax error
  // that breaks every new shell; so the `fi` closing it goes as well.
  bool open_guard = false;
  for (const std::string_view line : split_lines(text)) {
    const std::string trimmed = trim(line);
    bool drop = !bin.empty() && line.find(bin) != std::string_view::npos;
    for (const std::string_view prefix : prefixes) {
      if (drop) break;
      drop = starts_with(trimmed, prefix);
    }
    if (drop) {
      ++dropped;
      // A one-line guard closes itself; only one ending in `then` is open.
      if (starts_with(trimmed, if_prefix) && ends_with(trimmed, kGuardThen)) open_guard = true;
      continue;
    }
    if (open_guard) {
      open_guard = false;
      if (trimmed == kGuardFi) {
        ++dropped;
        continue;
      }
    }
    if (kept_any) out.push_back('\n');
    out.append(line);
    kept_any = true;
  }
  if (kept_any) out.push_back('\n');
  return {std::move(out), dropped};
}

// Missing as a path lookup sees it: a dangling link counts as missing.
bool is_missing(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

const struct timespec& access_time(const struct stat& st) {
#ifdef __APPLE__
  return st.st_atimespec;
#else
  return st.st_atim;
#endif
}

const struct timespec& modification_time(const struct stat& st) {
#ifdef __APPLE__
  return st.st_mtimespec;
#else
  return st.st_mtim;
#endif
}

bool fail_with_errno(std::string* error) {
  *error = describe_errno(errno);
  return false;
}

// Copies the file behind `path` into `backup` with its permission bits and times.
bool copy_to_backup(const std::string& path, const std::string& backup, std::string* error) {
  // O_NONBLOCK keeps a FIFO in either place from hanging the open.
  const Fd src = open_fd(path, O_RDONLY | O_NONBLOCK, 0, error);
  if (!src.valid()) return false;
  struct stat st{};
  if (fstat(src.get(), &st) != 0) return fail_with_errno(error);
  if (S_ISDIR(st.st_mode)) {
    *error = describe_errno(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = kNotRegular;
    return false;
  }
  std::string content;
  if (!read_all(src.get(), &content, error)) return false;

  // A link at the backup's place is replaced, never written through: it
  // could point anywhere, and the backup holds the key.
  struct stat bst{};
  if (lstat(backup.c_str(), &bst) == 0 && S_ISLNK(bst.st_mode) && unlink(backup.c_str()) != 0) {
    return fail_with_errno(error);
  }
  Fd dst = open_fd(backup, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, kPrivateMode, error);
  if (!dst.valid()) return false;
  if (fstat(dst.get(), &bst) != 0) return fail_with_errno(error);
  if (!S_ISREG(bst.st_mode)) {
    *error = kNotRegular;
    return false;
  }
  if (fchmod(dst.get(), kPrivateMode) != 0 || ftruncate(dst.get(), 0) != 0) return fail_with_errno(error);
  if (!write_all(dst.get(), content)) return fail_with_errno(error);
  if (fchmod(dst.get(), st.st_mode & kPermissionBits) != 0) return fail_with_errno(error);
  const struct timespec times[2] = {access_time(st), modification_time(st)};
  if (futimens(dst.get(), times) != 0) return fail_with_errno(error);
  return dst.close(error);
}


// Copies `path` to `path`.bak with its permission bits and times.
void _backup_file(const std::string& path) {
  if (is_missing(path)) return;
  const std::string backup = path + kBackupSuffix;
  std::string error;
  if (copy_to_backup(path, backup, &error)) {
    say(cinfo("已备份 " + path + " -> " + backup));
  } else {
    say(cwarn("备份 " + path + " 失败：" + error));
  }
}

}  // namespace

std::pair<std::string, int> _remove_env_block_from_text(const std::string& text) {
  std::pair<std::string, int> spans = remove_marker_spans(text);
  if (spans.second > 0) return spans;
  return filter_lines(text);
}

int _clean_env_file(const std::string& path) {
  if (is_missing(path)) return 0;
  _backup_file(path);

  // A FIFO or device would block or never end: only regular files are read.
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    say(cwarn("无法读取 " + path + "：" + describe_errno(errno)));
    return 0;
  }
  if (!S_ISREG(st.st_mode)) {
    const std::string reason = S_ISDIR(st.st_mode) ? describe_errno(EISDIR) : kNotRegular;
    say(cwarn("无法读取 " + path + "：" + reason));
    return 0;
  }
  std::string text;
  std::string error;
  if (!read_shell_file(path, &text, &error)) {
    say(cwarn("无法读取 " + path + "：" + error));
    return 0;
  }
  const auto [new_text, count] = _remove_env_block_from_text(text);
  if (count == 0) return 0;

  // The bytes as they are now, to put back should the rewrite break off.
  std::string original;
  if (!read_file_bytes(path, &original, &error)) {
    say(cwarn("无法读取 " + path + "：" + error));
    return 0;
  }
  // In place, so the file keeps its inode, owner and permission bits.
  Fd fd = open_fd(path, O_WRONLY | O_TRUNC, 0, &error);
  if (!fd.valid()) {
    say(cwarn("无法改写 " + path + "：" + error));
    return 0;
  }
  if (!write_all(fd.get(), new_text)) {
    const int write_error = errno;
    // Best effort: a full disk has room again once the file was truncated.
    if (ftruncate(fd.get(), 0) == 0 && lseek(fd.get(), 0, SEEK_SET) == 0) (void)write_all(fd.get(), original);
    say(cwarn("无法改写 " + path + "：" + describe_errno(write_error)));
    return 0;
  }
  if (!fd.close(&error)) {
    say(cwarn("无法改写 " + path + "：" + error));
    return 0;
  }
  return count;
}

}  // namespace claude_setup
