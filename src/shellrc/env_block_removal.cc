#include "shellrc/env_block_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <cstring>
#include <string_view>

#include "base/fd.h"
#include "base/file_replacement.h"
#include "base/ownership.h"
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
// A line ending in "(" may open an array, where a no-op would be data.
constexpr std::string_view kBodyOpeners[] = {"then", "do", "else", "{"};
constexpr std::string_view kBodyClosers[] = {"fi", "done", "else", "elif", "}"};

std::string guard_if_prefix(const std::string& bin) { return "if [ -d \"" + bin + "\" ]"; }
std::string guard_export_prefix(const std::string& bin) { return "export PATH=\"" + bin + ":$PATH\""; }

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

// Gathers the kept pieces of a text at the front of its own buffer; the
// write position never passes the read position.
class Compactor {
 public:
  explicit Compactor(std::string& text) : text_(text) {}
  void keep(size_t from, size_t to) {
    if (from != end_ && to > from) std::memmove(text_.data() + end_, text_.data() + from, to - from);
    end_ += to - from;
  }
  // Only where text was dropped since the last keep, which left room.
  void put(std::string_view bytes) {
    std::memcpy(text_.data() + end_, bytes.data(), bytes.size());
    end_ += bytes.size();
  }
  void finish() { text_.resize(end_); }

 private:
  std::string& text_;
  size_t end_ = 0;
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
int remove_marker_spans(std::string& text) {
  const MarkerSearch starts(MARKER_START);
  const MarkerSearch ends(MARKER_END);
  Compactor out(text);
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
    out.keep(pos, start);
    pos = end + ends.size();
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++count;
  }
  if (count == 0) return 0;
  out.keep(pos, text.size());
  out.finish();
  return count;
}

// Stage 2, for files holding the block's lines without a complete fence.
// Lines end at line feeds only: the read has made every CR a line feed,
// and any other separator is a character of its line.
int filter_lines(std::string& text, bool exact_bytes) {
  const std::string& bin = shared_paths().USER_NPM_BIN;
  const std::string if_prefix = guard_if_prefix(bin);
  const std::string export_prefix = guard_export_prefix(bin);
  const std::string_view prefixes[] = {kExportBaseUrl, kExportApiKey, kExportAuthToken, if_prefix, export_prefix};

  Compactor out(text);
  int dropped = 0;
  // Dropping the guard's `if` would leave its `fi` behind, a syntax error
  // that breaks every new shell; so the `fi` closing it goes as well.
  bool open_guard = false;
  // bash rejects an empty body (`then` right before `fi`, an empty
  // function): where dropped lines were all of one, a no-op stands instead.
  bool after_opener = false;
  bool emptied = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t feed = text.find('\n', pos);
    const size_t line_end = feed == std::string::npos ? text.size() : feed;
    const size_t next = feed == std::string::npos ? text.size() : feed + 1;
    const std::string_view line(text.data() + pos, line_end - pos);
    const std::string_view trimmed = trim_view(line);
    bool drop = !bin.empty() && line.find(bin) != std::string_view::npos;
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
      out.keep(pos, next);
      after_opener = opens_body(trimmed);
      emptied = false;
    }
    pos = next;
  }
  if (dropped > 0) out.finish();
  // The remaining lines, each ended by a line feed.
  if (!exact_bytes && !text.empty() && text.back() != '\n') text.push_back('\n');
  return dropped;
}

// Missing as a path lookup sees it: a dangling link counts as missing.
bool is_missing(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Writes `content`, the file's bytes as read, to `path`.bak with the file's
// permission bits and times. A new backup takes the old one's place in one
// step, so a failure leaves the old backup whole.
void _backup_file(const std::string& path, std::string_view content, const struct stat& st) {
  const std::string backup = path + kBackupSuffix;
  FileAttributes attributes;
  attributes.mode = st.st_mode & kPermissionBits;
  attributes.owner = owner_for_new_entries(shared_paths().HOME);
  attributes.times = file_times(st);
  std::string error;
  if (replace_file_atomically(backup, content, attributes, &error)) {
    say(cinfo("已备份 " + path + " -> " + backup));
  } else {
    say(cwarn("备份 " + path + " 失败：" + error));
  }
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

  // True when the text is to be rewritten in place and the bytes as read
  // must stay to be put back should that fail.
  bool in_place() const { return ready_ && !atomic_; }

  bool finish(std::string_view text, std::string_view original, std::string* error) {
    if (!ready_) {
      *error = error_;
      return false;
    }
    if (!atomic_) return rewrite_in_place(fd_.get(), text, original, error);
    FileAttributes attributes;
    attributes.mode = st_.st_mode & kPermissionBits;
    if (geteuid() == 0) attributes.owner = FileOwner{st_.st_uid, st_.st_gid};
    return file_.commit(text, attributes, error);
  }

 private:
  std::string target_;
  std::string error_;
  struct stat st_{};
  Fd fd_;
  AtomicFile file_;
  bool ready_ = false;
  bool atomic_ = false;
};

}  // namespace

std::pair<std::string, int> _remove_env_block_from_text(std::string text, bool exact_bytes) {
  int count = remove_marker_spans(text);
  if (count == 0) count = filter_lines(text, exact_bytes);
  return {std::move(text), count};
}

int _clean_env_file(const std::string& path) {
  if (is_missing(path)) return 0;
  // Read once: the backup and the cleaning see the same bytes.
  std::string bytes;
  struct stat st{};
  std::string error;
  if (!read_regular_file(path, &bytes, &st, &error)) {
    say(cwarn("备份 " + path + " 失败：" + error));
    say(cwarn("无法读取 " + path + "：" + error));
    return 0;
  }
  _backup_file(path, bytes, st);
  Rewrite rewrite(path);
  const std::string original = rewrite.in_place() ? bytes : std::string();
  ShellText shell = decode_shell_bytes(std::move(bytes));
  const auto [new_text, count] = _remove_env_block_from_text(std::move(shell.text), shell.exact_bytes);
  if (count == 0) return 0;
  if (!rewrite.finish(new_text, original, &error)) {
    say(cwarn("无法改写 " + path + "：" + error));
    return 0;
  }
  return count;
}

}  // namespace claude_setup
