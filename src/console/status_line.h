// The transient line that tells the user a command is still running. It is
// drawn in place a few times a second and erased without a trace, so that the
// lines on the screen stay exactly those printed without it.
#pragma once

#include <string>

namespace claude_setup {

// The columns the line may take on a terminal `terminal_columns` wide: the
// same on every terminal that is wide enough, so that the label reads the
// same everywhere; 0, no line, on a narrower one.
int status_line_columns(int terminal_columns);

// The spinner's picture for the n-th drawing.
std::string spinner_frame(int n);

// "{frame} 正在执行：{label}（已用 {seconds} 秒）" within `columns` terminal
// columns: a label too long for them is cut after its last whole word that
// fits (after its last character that fits when not even its first word
// does) and "…" added; when not even one character fits the text is empty.
// Control characters (C0, DEL, C1) and bytes that are not UTF-8 in the label
// become spaces.
std::string status_line_text(const std::string& frame, const std::string& label, int seconds, int columns);

// The columns `text` takes on a terminal; East Asian wide characters and "…"
// take two.
int status_line_width(const std::string& text);

// Erases, from the start of the cursor's row, a drawn line and every row below
// it: all the rows a re-wrapping terminal made narrower has broken it into.
inline constexpr char STATUS_LINE_ERASE[] = "\r\x1b[J";

// The bytes that draw `text` over the line the cursor is on. The cursor goes
// back to the start of the line afterwards: there it stays on the line's
// first row when a re-wrapping terminal breaks the line up, so that
// STATUS_LINE_ERASE takes all of it, and keys typed at it would not wrap it.
std::string status_line_drawing(const std::string& text);

// On standard output, which must be a terminal; one line per terminal.
// Draws the line over the one the cursor is on; refuses while that line
// holds printed text, which erasing would take with it.
void show_status_line(const std::string& label, int elapsed_seconds);
// Erases the line, if drawn, and leaves the cursor where it was before.
void clear_status_line();
// After the terminal's size changed: erases the line when the terminal is now
// narrower than it; a drawing comes again only where the width allows.
void fit_status_line_to_terminal();
// Erases the line, if drawn, from a signal handler. Async-signal-safe.
void erase_status_line_from_signal();

}  // namespace claude_setup
