// The transient line that tells the user a command is still running. It is
// drawn in place a few times a second and erased without a trace, so that the
// lines on the screen stay exactly those printed without it.
#pragma once

#include <string>

namespace claude_setup {

// The columns the line may take on a terminal `terminal_columns` wide: the
// same on every terminal that is wide enough, with a few kept free at the
// right, so that a terminal made narrower while the line shows neither wraps
// it (re-wrapping terminals) nor cuts it (the others); 0, no line, on a
// narrower one.
int status_line_columns(int terminal_columns);

// The spinner's picture for the n-th drawing.
std::string spinner_frame(int n);

// "{frame} 正在执行：{label}（已用 {seconds} 秒）" within `columns` terminal
// columns: a label too long for them is shortened with "…", and when not even
// that fits the text is empty. Control characters (C0, DEL, C1) and bytes
// that are not UTF-8 in the label become spaces.
std::string status_line_text(const std::string& frame, const std::string& label, int seconds, int columns);

// Draws on standard output, which must be a terminal.
class StatusLine {
 public:
  // Draws the line over the one the cursor is on; refuses while that line
  // holds printed text, which erasing would take with it.
  void show(const std::string& label, int elapsed_seconds);
  // Erases the line, if drawn, and leaves the cursor where it was before.
  void clear();

 private:
  int frame_ = 0;
  bool drawn_ = false;
};

}  // namespace claude_setup
