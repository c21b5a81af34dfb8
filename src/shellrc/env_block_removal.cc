#include "shellrc/env_block_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "base/file_replacement.h"
#include "base/regular_file.h"
#include "base/unicode_text.h"
#include "config/startup_values.h"
#include "console/messages.h"
#include "console/output.h"
#include "shellrc/env_block.h"
#include "shellrc/shell_file.h"

namespace claude_setup {

namespace {

constexpr const char* kBackupSuffix = ".bak";
constexpr mode_t kPermissionBits = 07777;

constexpr std::string_view kExportBaseUrl = "export ANTHROPIC_BASE_URL=";
constexpr std::string_view kExportApiKey = "export ANTHROPIC_API_KEY=";
constexpr std::string_view kExportAuthToken = "export ANTHROPIC_AUTH_TOKEN=";
constexpr std::string_view kGuardThen = "then";
constexpr std::string_view kGuardFi = "fi";
// Stands for dropped lines that were a compound command's whole body.
constexpr std::string_view kNoOpLine = ":\n";
constexpr std::string_view kLineFeed = "\n";
// A line ending in "(" may open an array, where a no-op would be data.
constexpr std::string_view kBodyOpeners[] = {"then", "do", "else", "{"};
constexpr std::string_view kBodyClosers[] = {"fi", "done", "else", "elif", "}"};

// `bin_word` is the bin path as the guard writes it, escaped for double quotes.
std::string guard_if_prefix(const std::string& bin_word) { return "if [ -d \"" + bin_word + "\" ]"; }
std::string guard_export_prefix(const std::string& bin_word) { return "export PATH=\"" + bin_word + ":$PATH\""; }

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_word_break(char c) { return c == ' ' || c == '\t' || c == ';'; }

// A line after which a body begins: `...; then`, `do`, `else`, `{`.
bool opens_body(std::string_view trimmed) {
  for (const std::string_view word : kBodyOpeners) {
    if (!ends_with(trimmed, word)) continue;
    const size_t at = trimmed.size() - word.size();
    if (word.size() == 1 || at == 0 || is_word_break(trimmed[at - 1])) return true;
  }
  return false;
}

// A line that ends a body: `fi`, `done`, `else`, `elif ...`, `}`.
bool closes_body(std::string_view trimmed) {
  for (const std::string_view word : kBodyClosers) {
    if (!starts_with(trimmed, word)) continue;
    if (word.size() == 1 || trimmed.size() == word.size() || is_word_break(trimmed[word.size()])) return true;
  }
  return false;
}

// Collects what stays of a text, in order: its own bytes as views, and the
// few constants that stand in for dropped lines. Neighbouring views of the
// text become one.
class PieceList {
 public:
  explicit PieceList(std::vector<std::string_view>* pieces) : pieces_(*pieces) {}
  void keep(std::string_view text, size_t from, size_t to) {
    if (to <= from) return;
    const char* start = text.data() + from;
    if (last_is_text_ && pieces_.back().data() + pieces_.back().size() == start) {
      pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() + (to - from));
    } else {
      pieces_.emplace_back(start, to - from);
    }
    last_is_text_ = true;
  }
  // A constant with static storage.
  void put(std::string_view constant) {
    pieces_.push_back(constant);
    last_is_text_ = false;
  }

 private:
  std::vector<std::string_view>& pieces_;
  bool last_is_text_ = false;
};

// Finds a marker in text where nearly every line holds a '#': a plain find
// stops at each of them, this one (Horspool's) skips ahead by up to the
// marker's length.
class MarkerSearch {
 public:
  explicit MarkerSearch(std::string_view marker) : marker_(marker) {
    shift_.fill(marker.size());
    for (size_t i = 0; i + 1 < marker.size(); ++i) shift_[static_cast<unsigned char>(marker[i])] = marker.size() - 1 - i;
  }
  // Where the marker first lies wholly within text[from, to), or npos.
  size_t find(std::string_view text, size_t from, size_t to) const {
    const size_t m = marker_.size();
    const auto last = static_cast<unsigned char>(marker_[m - 1]);
    for (size_t pos = from; pos + m <= to;) {
      const auto c = static_cast<unsigned char>(text[pos + m - 1]);
      if (c == last && text.compare(pos, m - 1, marker_, 0, m - 1) == 0) return pos;
      pos += shift_[c];
    }
    return std::string::npos;
  }
  size_t size() const { return marker_.size(); }

 private:
  std::string_view marker_;
  std::array<size_t, 256> shift_{};
};

// Stage 1. Each end marker closes the start marker nearest before it; an
// earlier start marker without an end of its own is text like any other.
// Every search moves forward only: once no end marker follows a start
// marker, none follows any later one either, so the scan stops.
int remove_marker_spans(std::string_view text, std::vector<std::string_view>* pieces) {
  const MarkerSearch starts(MARKER_START);
  const MarkerSearch ends(MARKER_END);
  PieceList out(pieces);
  int count = 0;
  size_t pos = 0;
  while (true) {
    size_t start = starts.find(text, pos, text.size());
    if (start == std::string::npos) break;
    const size_t end = ends.find(text, start + starts.size(), text.size());
    if (end == std::string::npos) break;
    // The start marker nearest before the end marker opens the span.
    for (size_t later = start; later != std::string::npos; later = starts.find(text, later + 1, end)) {
      start = later;
    }
    out.keep(text, pos, start);
    pos = end + ends.size();
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++count;
  }
  if (count > 0) out.keep(text, pos, text.size());
  return count;
}

// Stage 2, for files holding the block's lines without a complete fence.
// Lines end at line feeds only: the read has made every CR a line feed,
// and any other separator is a character of its line.
int filter_lines(std::string_view text, bool exact_bytes, std::vector<std::string_view>* pieces) {
  const std::string& bin = shared_paths().USER_NPM_BIN;
  const std::string bin_word = escape_for_double_quotes(bin);
  const std::string if_prefix = guard_if_prefix(bin_word);
  const std::string export_prefix = guard_export_prefix(bin_word);
  const std::string_view prefixes[] = {kExportBaseUrl, kExportApiKey, kExportAuthToken, if_prefix, export_prefix};

  PieceList out(pieces);
  int dropped = 0;
  // Dropping the guard's `if` would leave its `fi` behind, a syntax error
  // that breaks every new shell; so the `fi` closing it goes as well.
  bool open_guard = false;
  // bash rejects an empty body (`then` right before `fi`, an empty
  // function): where dropped lines were all of one, a no-op stands instead.
  bool after_opener = false;
  bool emptied = false;
  bool kept_last = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t feed = text.find('\n', pos);
    const size_t line_end = feed == std::string::npos ? text.size() : feed;
    const size_t next = feed == std::string::npos ? text.size() : feed + 1;
    const std::string_view line(text.data() + pos, line_end - pos);
    const std::string_view trimmed = trim_view(line);
    bool drop = !bin.empty() && (line.find(bin) != std::string_view::npos || line.find(bin_word) != std::string_view::npos);
    for (const std::string_view prefix : prefixes) {
      if (drop) break;
      drop = starts_with(trimmed, prefix);
    }
    if (drop) {
      // A one-line guard closes itself; only one ending in `then` is open.
      if (starts_with(trimmed, if_prefix) && ends_with(trimmed, kGuardThen)) open_guard = true;
    } else if (open_guard) {
      open_guard = false;
      drop = trimmed == kGuardFi;
    }
    if (drop) {
      ++dropped;
      emptied = emptied || after_opener;
    } else {
      if (emptied && closes_body(trimmed)) out.put(kNoOpLine);
      out.keep(text, pos, next);
      after_opener = opens_body(trimmed);
      emptied = false;
    }
    kept_last = !drop;
    pos = next;
  }
  // The remaining lines, each ended by a line feed.
  if (!exact_bytes && kept_last && text.back() != '\n') out.put(kLineFeed);
  return dropped;
}

// Missing as a path lookup sees it: a dangling link counts as missing.
bool is_missing(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::string backup_path(const std::string& path) { return path + kBackupSuffix; }

std::string backed_up_line(const std::string& path) {
  return cinfo("已备份 " + path + " -> " + backup_path(path));
}

// Writes `content`, the file's bytes as read, to `path`.bak with the file's
// permission bits and times. A new backup takes the old one's place in one
// step, so a failure leaves the old backup whole.
void _backup_file(const std::string& path, std::string_view content, const struct stat& st) {
  FileAttributes attributes;
  attributes.mode = st.st_mode & kPermissionBits;
  attributes.times = file_times(st);
  std::string error;
  if (replace_file_atomically(backup_path(path), content, attributes, &error)) {
    say(backed_up_line(path));
  } else {
    say(cwarn("备份 " + path + " 失败：" + error));
  }
}

// The backup as the old file itself: once the new text has taken the
// file's place, the old file lives on under the backup's name only. No
// copy is written or flushed, and it needs no room on the disk. Only for a
// file that already has the owner a copy would get. Prints nothing.
bool backup_by_link(const std::string& path, const std::string& target, const struct stat& st) {
  if (st.st_uid != geteuid()) return false;
  const std::string backup = backup_path(path);
  if (!link_in_place_of(target, backup, nullptr)) return false;
  // Reading the file may have moved its access time.
  const std::array<timespec, 2> times = file_times(st);
  (void)::utimensat(AT_FDCWD, backup.c_str(), times.data(), AT_SYMLINK_NOFOLLOW);
  return true;
}

// Where the cleaned text goes: the file that `path` leads to, so that a
// link stays a link. Made ready before the cleaning, so that the bytes as
// read need to be kept only for the in-place fallback. Only a file that may
// be written is rewritten; a failure here is reported only once there is
// something to write.
class Rewrite {
 public:
  explicit Rewrite(const std::string& path) {
    if (!resolve_links(path, &target_, &error_)) return;
    fd_ = open_regular_file(target_, O_WRONLY, 0, &st_, &error_);
    if (!fd_.valid()) return;
    // A file with a second name would keep the old text, key and all, under
    // that name after a rename: it is rewritten in place instead.
    atomic_ = st_.st_nlink <= 1 && file_.create(target_, &error_);
    ready_ = true;
  }

  // The new text goes to a new file that is renamed over the old one.
  bool atomic() const { return ready_ && atomic_; }
  // True when the text is to be rewritten in place and the bytes as read
  // must stay to be put back should that fail.
  bool in_place() const { return ready_ && !atomic_; }
  const std::string& target() const { return target_; }

  bool finish(std::string_view text, std::string_view original, std::string* error) {
    if (!ready_) {
      *error = error_;
      return false;
    }
    if (!atomic_) return rewrite_in_place(fd_.get(), text, original, error);
    return write_new({text}, error) && put_in_place(error);
  }

  // For atomic(): the new file, whole and on disk, not yet in place.
  bool write_new(const std::vector<std::string_view>& pieces, std::string* error) {
    for (const std::string_view piece : pieces) {
      if (!file_.write(piece, error)) return false;
    }
    FileAttributes attributes;
    attributes.mode = st_.st_mode & kPermissionBits;
    if (geteuid() == 0) attributes.owner = FileOwner{st_.st_uid, st_.st_gid};
    return file_.finish(attributes, error);
  }
  bool put_in_place(std::string* error) { return file_.put_in_place(error); }

 private:
  std::string target_;
  std::string error_;
  struct stat st_{};
  Fd fd_;
  AtomicFile file_;
  bool ready_ = false;
  bool atomic_ = false;
};

// The bytes as read are decoded into a text of their own: the backup is
// written from them first.
std::optional<int> clean_decoded(const std::string& path, std::string bytes, const struct stat& st,
                                 Rewrite& rewrite) {
  _backup_file(path, bytes, st);
  const std::string original = rewrite.in_place() ? bytes : std::string();
  ShellText shell = decode_shell_bytes(std::move(bytes));
  const auto [new_text, count] = _remove_env_block_from_text(std::move(shell.text), shell.exact_bytes);
  if (count == 0) return 0;
  std::string error;
  if (!rewrite.finish(new_text, original, &error)) {
    say(cwarn("无法改写 " + path + "：" + error));
    return std::nullopt;
  }
  return count;
}

// The text is the bytes as read: what stays is written straight from them
// into the new file, and they stay whole for a backup copy wherever the
// old file cannot become the backup itself.
std::optional<int> clean_as_read(const std::string& path, std::string_view bytes, const struct stat& st,
                                 Rewrite& rewrite) {
  const EnvBlockRemoval removal = plan_env_block_removal(bytes);
  if (removal.count == 0) {
    _backup_file(path, bytes, st);
    return 0;
  }
  std::string error;
  if (!rewrite.write_new(removal.pieces, &error)) {
    _backup_file(path, bytes, st);
    say(cwarn("无法改写 " + path + "：" + error));
    return std::nullopt;
  }
  const bool linked = backup_by_link(path, rewrite.target(), st);
  if (!linked) _backup_file(path, bytes, st);
  if (!rewrite.put_in_place(&error)) {
    // The backup would name the file still in use: a copy of its own.
    if (linked) _backup_file(path, bytes, st);
    say(cwarn("无法改写 " + path + "：" + error));
    return std::nullopt;
  }
  if (linked) say(backed_up_line(path));
  return removal.count;
}

}  // namespace

EnvBlockRemoval plan_env_block_removal(std::string_view text, bool exact_bytes) {
  EnvBlockRemoval removal;
  removal.count = remove_marker_spans(text, &removal.pieces);
  if (removal.count == 0) {
    removal.pieces.clear();
    removal.count = filter_lines(text, exact_bytes, &removal.pieces);
  }
  return removal;
}

std::pair<std::string, int> _remove_env_block_from_text(std::string text, bool exact_bytes) {
  const EnvBlockRemoval removal = plan_env_block_removal(text, exact_bytes);
  // The pieces go to the front of the text's own buffer. The write position
  // never passes the start of a piece still to come: a stand-in line goes
  // only where dropped text left room. Only a final line feed may not fit.
  size_t end = 0;
  std::string_view tail;
  for (const std::string_view piece : removal.pieces) {
    if (end + piece.size() > text.size()) {
      tail = piece;
      break;
    }
    if (piece.data() != text.data() + end) std::memmove(text.data() + end, piece.data(), piece.size());
    end += piece.size();
  }
  text.resize(end);
  text.append(tail);
  return {std::move(text), removal.count};
}

std::optional<int> _clean_env_file(const std::string& path) {
  if (is_missing(path)) return 0;
  // Read once: the backup and the cleaning see the same bytes.
  std::string bytes;
  struct stat st{};
  std::string error;
  // Checked as they arrive, while still in the cache: bytes that decoding
  // would leave as they are.
  Utf8Check plain(/*reject_cr=*/true);
  if (!read_regular_file(path, &bytes, &st, &error, [&plain](std::string_view piece) { plain.add(piece); })) {
    say(cwarn("备份 " + path + " 失败：" + error));
    say(cwarn("无法读取 " + path + "：" + error));
    return std::nullopt;
  }
  Rewrite rewrite(path);
  if (rewrite.atomic() && plain.passed()) return clean_as_read(path, bytes, st, rewrite);
  return clean_decoded(path, std::move(bytes), st, rewrite);
}

}  // namespace claude_setup
