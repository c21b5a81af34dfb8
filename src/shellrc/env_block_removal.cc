#include "shellrc/env_block_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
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
// How much of a shell file is read at a time: well inside the cache, so
// that the check, the marker search and the write take it from there.
constexpr size_t kReadPiece = size_t{128} * 1024;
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

// Stage 1, in one forward pass over a text that may arrive piece by piece:
// each end marker closes the start marker nearest before it; an earlier
// start marker without an end of its own is text like any other, and so is
// an end marker with no start before it.
//
// Both markers begin with the same text, so one search finds either. It
// jumps with memchr to that text's first byte outside ASCII, rare in shell
// files, and compares only there. No occurrence of a marker can begin inside
// another one (each holds its first byte only at its start), so the
// occurrences are met one after the other, in order.
class MarkerSpans {
 public:
  MarkerSpans() : start_(MARKER_START), end_(MARKER_END) {
    const auto differ = std::mismatch(start_.begin(), start_.end(), end_.begin(), end_.end());
    common_ = static_cast<size_t>(differ.first - start_.begin());
    const std::string_view prefix = start_.substr(0, common_);
    const auto rare =
        std::find_if(prefix.begin(), prefix.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    rare_at_ = rare == prefix.end() ? 0 : static_cast<size_t>(rare - prefix.begin());
    // A marker, and the line feed after an end marker.
    reach_ = std::max(start_.size(), end_.size()) + 1;
  }

  // Looks through `window`: the bytes left undecided by the last call, then
  // the ones that arrived since; `at_end` when nothing follows them. Hands
  // the bytes that stay, in order, to `keep` (views into `window`) and
  // returns how many bytes at the window's front are decided, kept or
  // removed. Bytes from a start marker on stay undecided until its end
  // marker or the end of the text comes.
  template <typename Keep>
  size_t step(std::string_view window, bool at_end, Keep&& keep) {
    // Where a marker may begin and be told whole from what is there.
    const size_t limit = at_end ? window.size() : (window.size() >= reach_ ? window.size() - reach_ + 1 : 0);
    size_t decided = 0;
    while (cursor_ < limit) {
      const size_t at = find_common(window, cursor_, limit);
      if (at == std::string_view::npos) break;
      cursor_ = at + 1;
      // An open start marker stands at `decided`.
      if (open_ && at >= decided + start_.size() && is_at(window, end_, at)) {
        decided = at + end_.size();
        if (decided < window.size() && window[decided] == '\n') ++decided;
        cursor_ = decided;
        open_ = false;
        ++count_;
      } else if (is_at(window, start_, at)) {
        keep(window.substr(decided, at - decided));
        decided = at;
        open_ = true;
      }
    }
    cursor_ = std::max(cursor_, limit);
    if (at_end || !open_) {
      const size_t upto = std::max(decided, at_end ? window.size() : limit);
      keep(window.substr(decided, upto - decided));
      decided = upto;
    }
    cursor_ = std::max(cursor_, decided) - decided;
    return decided;
  }

  int count() const { return count_; }

 private:
  bool is_at(std::string_view window, std::string_view marker, size_t at) const {
    return at + marker.size() <= window.size() && window.compare(at, marker.size(), marker) == 0;
  }

  // The first place in [from, limit) where the markers' common beginning
  // stands, or npos.
  size_t find_common(std::string_view window, size_t from, size_t limit) const {
    if (common_ == 0) return from;
    const auto rare = static_cast<unsigned char>(start_[rare_at_]);
    // Only where the whole beginning fits.
    limit = std::min(limit, window.size() >= common_ ? window.size() - common_ + 1 : 0);
    while (from < limit) {
      const void* hit = std::memchr(window.data() + from + rare_at_, rare, limit - from);
      if (hit == nullptr) return std::string_view::npos;
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - window.data()) - rare_at_;
      if (window.compare(at, common_, start_.substr(0, common_)) == 0) return at;
      from = at + 1;
    }
    return std::string_view::npos;
  }

  std::string_view start_;
  std::string_view end_;
  size_t common_ = 0;   // length of the beginning both markers share
  size_t rare_at_ = 0;  // where memchr looks within it
  size_t reach_ = 0;
  size_t cursor_ = 0;   // where in the window the next marker may begin
  bool open_ = false;   // a start marker at the window's front
  int count_ = 0;
};

// The spans of a whole text: its kept pieces go to `pieces`, views of the
// text; the count of spans removed.
int remove_marker_spans(std::string_view text, std::vector<std::string_view>* pieces) {
  PieceList out(pieces);
  MarkerSpans spans;
  spans.step(text, /*at_end=*/true, [&](std::string_view kept) {
    const auto from = static_cast<size_t>(kept.data() - text.data());
    out.keep(text, from, from + kept.size());
  });
  return spans.count();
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
      if (!write(piece, error)) return false;
    }
    return finish_new(error);
  }
  // write_new() in steps: the new file's text piece by piece, then the rest.
  bool write(std::string_view piece, std::string* error) { return file_.write(piece, error); }
  bool finish_new(std::string* error) {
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

// Stage 2 where stage 1 found no span.
void filter_lines_unless_spans(std::string_view text, bool exact_bytes, EnvBlockRemoval* removal) {
  if (removal->count > 0) return;
  removal->pieces.clear();
  removal->count = filter_lines(text, exact_bytes, &removal->pieces);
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

// A backup copy of the file as it is now, read whole for it.
void backup_copy(const std::string& path) {
  std::string bytes;
  struct stat st{};
  std::string error;
  if (read_regular_file(path, &bytes, &st, &error)) {
    _backup_file(path, bytes, st);
  } else {
    say(cwarn("备份 " + path + " 失败：" + error));
  }
}

// The common case in one pass through a buffer that stays in the cache:
// the file is read a piece at a time, each piece checked and searched while
// there, and what stays goes at once from that buffer into the new file.
// No copy of the whole file is made, nor fresh memory for it. nullopt where
// the whole text is needed after all (bytes that decoding would change, no
// span, a failed read or write): the new file is then dropped.
// What the streamed cleaning came to: the file settled (a count, or none
// when it could not be rewritten), or left to the whole-text path.
struct Streamed {
  bool settled = false;
  std::optional<int> count;
};

Streamed clean_streamed(const std::string& path, Rewrite& rewrite) {
  struct stat st{};
  std::string error;
  const Fd fd = open_regular_file(path, O_RDONLY, 0, &st, &error);
  if (!fd.valid()) return {};
  Utf8Check plain(/*reject_cr=*/true);
  MarkerSpans spans;
  // The bytes not yet decided sit at the buffer's front: a few where a
  // marker may begin, or all from a start marker on while its end is not
  // found.
  size_t capacity = 2 * kReadPiece;
  std::unique_ptr<char[]> buffer(new char[capacity]);  // not zeroed first
  size_t held = 0;
  bool written = true;
  const auto keep = [&](std::string_view kept) {
    if (written && !kept.empty()) written = rewrite.write(kept, &error);
  };
  while (true) {
    if (capacity - held < kReadPiece) {
      capacity *= 2;
      std::unique_ptr<char[]> larger(new char[capacity]);
      std::memcpy(larger.get(), buffer.get(), held);
      buffer = std::move(larger);
    }
    const ssize_t n = ::read(fd.get(), buffer.get() + held, kReadPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    plain.add(std::string_view(buffer.get() + held, static_cast<size_t>(n)));
    if (plain.failed()) return {};
    held += static_cast<size_t>(n);
    const size_t decided = spans.step(std::string_view(buffer.get(), held), n == 0, keep);
    if (!written) break;
    if (decided > 0) std::memmove(buffer.get(), buffer.get() + decided, held - decided);
    held -= decided;
    if (n == 0) break;
  }
  // A failed write may have come before anything to remove was found: the
  // whole text decides what to say.
  if (!written || !plain.passed() || spans.count() == 0) return {};
  if (!rewrite.finish_new(&error)) {
    backup_copy(path);
    say(cwarn("无法改写 " + path + "：" + error));
    return {true, std::nullopt};
  }
  const bool linked = backup_by_link(path, rewrite.target(), st);
  if (!linked) backup_copy(path);
  if (!rewrite.put_in_place(&error)) {
    // The backup would name the file still in use: a copy of its own.
    if (linked) backup_copy(path);
    say(cwarn("无法改写 " + path + "：" + error));
    return {true, std::nullopt};
  }
  if (linked) say(backed_up_line(path));
  return {true, spans.count()};
}

}  // namespace

EnvBlockRemoval plan_env_block_removal(std::string_view text, bool exact_bytes) {
  EnvBlockRemoval removal;
  removal.count = remove_marker_spans(text, &removal.pieces);
  filter_lines_unless_spans(text, exact_bytes, &removal);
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
  {
    Rewrite rewrite(path);
    if (rewrite.atomic()) {
      const Streamed streamed = clean_streamed(path, rewrite);
      if (streamed.settled) return streamed.count;
    }
  }
  // The whole text is needed: read once, so that the backup and the
  // cleaning see the same bytes.
  std::string bytes;
  struct stat st{};
  std::string error;
  if (!read_regular_file(path, &bytes, &st, &error)) {
    say(cwarn("备份 " + path + " 失败：" + error));
    say(cwarn("无法读取 " + path + "：" + error));
    return std::nullopt;
  }
  // Bytes that decoding would leave as they are.
  Utf8Check plain(/*reject_cr=*/true);
  plain.add(bytes);
  Rewrite rewrite(path);
  if (rewrite.atomic() && plain.passed()) return clean_as_read(path, bytes, st, rewrite);
  return clean_decoded(path, std::move(bytes), st, rewrite);
}

}  // namespace claude_setup
