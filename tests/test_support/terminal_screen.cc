#include "test_support/terminal_screen.h"

#include <algorithm>
#include <iterator>

namespace test_support {

namespace {
constexpr const char* kEraseLine = "\x1b[2K";
constexpr const char* kEraseBelow = "\x1b[J";

// One piece of terminal output: a carriage return, a line feed, a CSI escape
// sequence or one UTF-8 character.
struct Token {
  enum Kind { kCarriageReturn, kLineFeed, kEscape, kCharacter } kind;
  std::string text;
};

// The piece of `raw` at `*i`; `*i` moves past it.
Token next_token(const std::string& raw, size_t* i) {
  const char c = raw[*i];
  if (c == '\r' || c == '\n') {
    ++*i;
    return {c == '\r' ? Token::kCarriageReturn : Token::kLineFeed, std::string(1, c)};
  }
  if (c == '\x1b' && *i + 1 < raw.size() && raw[*i + 1] == '[') {
    size_t end = *i + 2;
    while (end < raw.size() && (raw[end] < 0x40 || raw[end] > 0x7e)) ++end;
    Token token{Token::kEscape, raw.substr(*i, end + 1 - *i)};
    *i = end + 1;
    return token;
  }
  const auto lead = static_cast<unsigned char>(c);
  const size_t len = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  Token token{Token::kCharacter, raw.substr(*i, len)};
  *i += len;
  return token;
}

bool is_wide(const std::string& ch) {
  if (ch.size() != 3) return false;
  const unsigned cp = ((static_cast<unsigned char>(ch[0]) & 0x0fu) << 12) |
                      ((static_cast<unsigned char>(ch[1]) & 0x3fu) << 6) | (static_cast<unsigned char>(ch[2]) & 0x3fu);
  return cp == 0x2026 || (cp >= 0x3000 && cp <= 0x303f) || (cp >= 0x4e00 && cp <= 0x9fff) ||
         (cp >= 0xff00 && cp <= 0xff60);
}
}  // namespace

std::vector<std::string> rendered_lines(const std::string& raw) {
  std::vector<std::vector<std::string>> lines(1);
  size_t column = 0;
  std::string pending;  // escape sequences waiting for their character
  auto end_line = [&] {
    if (!pending.empty()) lines.back().push_back(pending);
    pending.clear();
  };
  for (size_t i = 0; i < raw.size();) {
    const Token token = next_token(raw, &i);
    switch (token.kind) {
      case Token::kCarriageReturn:
        column = 0;
        break;
      case Token::kLineFeed:
        end_line();
        lines.emplace_back();
        column = 0;
        break;
      case Token::kEscape:
        if (token.text == kEraseLine) {
          lines.back().assign(column, " ");
        } else if (token.text == kEraseBelow) {
          if (lines.back().size() > column) lines.back().resize(column);
        } else {
          pending += token.text;
        }
        break;
      case Token::kCharacter: {
        std::vector<std::string>& line = lines.back();
        if (line.size() < column) line.resize(column, " ");
        std::string cell = pending + token.text;
        pending.clear();
        if (column < line.size()) {
          line[column] = cell;
        } else {
          line.push_back(cell);
        }
        ++column;
        break;
      }
    }
  }
  end_line();
  std::vector<std::string> text;
  for (const auto& cells : lines) {
    std::string joined;
    for (const std::string& cell : cells) joined += cell;
    text.push_back(joined);
  }
  return text;
}

void RewrappingScreen::feed(const std::string& raw) {
  for (size_t i = 0; i < raw.size();) {
    const Token token = next_token(raw, &i);
    switch (token.kind) {
      case Token::kCarriageReturn:
        cursor_ = row_start();
        break;
      case Token::kLineFeed:
        ++line_;
        if (line_ == lines_.size()) lines_.emplace_back();
        cursor_ = 0;
        break;
      case Token::kEscape:
        if (token.text == kEraseLine) {
          erase_row();
        } else if (token.text == kEraseBelow) {
          erase_to_end();
        } else {
          put({token.text, 0});
        }
        break;
      case Token::kCharacter:
        put({token.text, is_wide(token.text) ? 2u : 1u});
        break;
    }
  }
}

std::vector<std::string> RewrappingScreen::lines() const {
  std::vector<std::string> text;
  for (const auto& cells : lines_) {
    std::string joined;
    for (const Cell& cell : cells) joined += cell.text;
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    text.push_back(joined);
  }
  return text;
}

// The row of each cell of the cursor's line, and of the place after the last
// one (on the last row while that row is full: the wrap waits for the next
// character).
std::vector<size_t> RewrappingScreen::rows() const {
  const std::vector<Cell>& cells = lines_[line_];
  std::vector<size_t> row_of;
  size_t row = 0;
  size_t used = 0;
  for (const Cell& cell : cells) {
    if (used + cell.width > columns_) {
      ++row;
      used = 0;
    }
    row_of.push_back(row);
    used += cell.width;
  }
  row_of.push_back(row);
  return row_of;
}

size_t RewrappingScreen::row_start() const {
  const std::vector<size_t> row_of = rows();
  size_t start = std::min(cursor_, row_of.size() - 1);
  while (start > 0 && row_of[start - 1] == row_of[start]) --start;
  return start;
}

void RewrappingScreen::erase_row() {
  std::vector<Cell>& cells = lines_[line_];
  const std::vector<size_t> row_of = rows();
  const size_t row = row_of[std::min(cursor_, row_of.size() - 1)];
  for (size_t i = 0; i < cells.size(); ++i) {
    if (row_of[i] == row) cells[i] = Cell{std::string(cells[i].width, ' '), cells[i].width};
  }
}

void RewrappingScreen::erase_to_end() {
  std::vector<Cell>& cells = lines_[line_];
  if (cells.size() > cursor_) cells.resize(cursor_);
  for (size_t below = line_ + 1; below < lines_.size(); ++below) lines_[below].clear();
}

// Writes over the cells at the cursor that the new one covers.
void RewrappingScreen::put(const Cell& cell) {
  std::vector<Cell>& cells = lines_[line_];
  if (cursor_ > cells.size()) cells.resize(cursor_, Cell{" ", 1});
  size_t covered = 0;
  auto end = cells.begin() + static_cast<std::ptrdiff_t>(cursor_);
  while (covered < cell.width && end != cells.end()) covered += (end++)->width;
  const size_t pad = covered > cell.width ? covered - cell.width : 0;
  auto at = cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(cursor_), end);
  at = cells.insert(at, cell);
  cells.insert(at + 1, pad, Cell{" ", 1});
  ++cursor_;
}

}  // namespace test_support
