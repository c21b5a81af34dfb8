#include "shellrc/env_block_removal.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8_text.h"
#include "config/startup_values.h"
#include "shellrc/env_block.h"

namespace claude_setup {

namespace {

// Stands for dropped lines that were a compound command's whole body.
constexpr std::string_view kNoOpLine = ":\n";
constexpr std::string_view kLineFeed = "\n";
// A line ending in "(" may open an array, where a no-op would be data.
constexpr std::string_view kBodyOpeners[] = {"then", "do", "else", "{"};
constexpr std::string_view kBodyClosers[] = {"fi", "done", "else", "elif", "}"};

bool is_word_break(char c) { return c == ' ' || c == '\t' || c == ';'; }

// A line after which a body begins: `...; then`, `do`, `else`, `{`.
bool opens_body(std::string_view trimmed) {
  for (const std::string_view word : kBodyOpeners) {
    if (!trimmed.ends_with(word)) continue;
    const size_t at = trimmed.size() - word.size();
    if (word.size() == 1 || at == 0 || is_word_break(trimmed[at - 1])) return true;
  }
  return false;
}

// A line that ends a body: `fi`, `done`, `else`, `elif ...`, `}`.
bool closes_body(std::string_view trimmed) {
  for (const std::string_view word : kBodyClosers) {
    if (!trimmed.starts_with(word)) continue;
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
  const std::string_view prefixes[] = {EXPORT_BASE_URL, EXPORT_API_KEY, EXPORT_AUTH_TOKEN, if_prefix, export_prefix};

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
      drop = trimmed.starts_with(prefix);
    }
    if (drop) {
      // A one-line guard closes itself; only one ending in `then` is open.
      if (trimmed.starts_with(if_prefix) && trimmed.ends_with(GUARD_THEN)) open_guard = true;
    } else if (open_guard) {
      open_guard = false;
      drop = trimmed == GUARD_FI;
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

// Stage 2 where stage 1 found no span.
void filter_lines_unless_spans(std::string_view text, bool exact_bytes, EnvBlockRemoval* removal) {
  if (removal->count > 0) return;
  removal->pieces.clear();
  removal->count = filter_lines(text, exact_bytes, &removal->pieces);
}

}  // namespace

MarkerSpans::MarkerSpans() : start_(MARKER_START), end_(MARKER_END) {
  const auto differ = std::mismatch(start_.begin(), start_.end(), end_.begin(), end_.end());
  common_ = static_cast<size_t>(differ.first - start_.begin());
  const std::string_view prefix = start_.substr(0, common_);
  const auto rare =
      std::find_if(prefix.begin(), prefix.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  rare_at_ = rare == prefix.end() ? 0 : static_cast<size_t>(rare - prefix.begin());
  // A marker, and the line feed after an end marker.
  reach_ = std::max(start_.size(), end_.size()) + 1;
}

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

}  // namespace claude_setup
