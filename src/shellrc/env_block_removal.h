// Taking the environment blocks out of a shell text, and the marker search
// that both the whole-text and the streamed cleaning use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace claude_setup {

// What stays of a shell text once its environment blocks are out.
struct EnvBlockRemoval {
  // In order: views of the text, and short constants with static storage
  // that stand in for dropped lines. Together the new text.
  std::vector<std::string_view> pieces;
  int count = 0;  // what was removed; 0 when nothing was
};

// Finds what _remove_env_block_from_text removes, without touching the
// text: the pieces stay valid as long as the text does.
EnvBlockRemoval plan_env_block_removal(std::string_view text, bool exact_bytes = false);

// Removes every marker span; when there is none, drops the block's single
// lines instead. Works in the buffer it is given and hands it back with the
// count removed. `exact_bytes` is for content that decoded in no encoding:
// every byte outside what is removed stays as it was, and no line feed is
// added at the end.
std::pair<std::string, int> _remove_env_block_from_text(std::string text, bool exact_bytes = false);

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
  MarkerSpans();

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

}  // namespace claude_setup
