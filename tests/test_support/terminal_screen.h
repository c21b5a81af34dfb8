// Models of what a terminal shows for the bytes the program wrote, for tests
// of output that is drawn and erased in place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// The lines a terminal shows for `raw`: a carriage return goes back to the
// start of the line, ESC [ 2 K erases the line, ESC [ J the rest of it from
// the cursor on, a character written over another replaces it; other escape
// sequences stay as text with the character after them. One character is one
// cell, wide or not, and a line is as long as it gets.
std::vector<std::string> rendered_lines(const std::string& raw);

// A terminal that re-wraps long lines when its width changes (Terminal.app,
// iTerm2, tmux). A line is kept whole and laid out in rows of the current
// width; a carriage return goes to the start of the cursor's row, ESC [ 2 K
// erases that row and ESC [ J everything from the cursor on, so a line that a
// narrower width broke into rows is erased whole only from its first row.
// Other escape sequences take no room; CJK characters and "…" take two
// columns, a character that does not fit in the rest of a row starts the next
// one.
class RewrappingScreen {
 public:
  explicit RewrappingScreen(size_t columns) : columns_(columns) {}
  void resize(size_t columns) { columns_ = columns; }
  void feed(const std::string& raw);
  // Each line's text, erased cells cut from its end.
  std::vector<std::string> lines() const;

 private:
  struct Cell {
    std::string text;
    size_t width;
  };
  std::vector<size_t> rows() const;
  size_t row_start() const;
  void erase_row();
  void erase_to_end();
  void put(const Cell& cell);

  size_t columns_;
  std::vector<std::vector<Cell>> lines_{1};
  size_t line_ = 0;
  size_t cursor_ = 0;  // the cell of the cursor's line that the next character takes
};

}  // namespace test_support
