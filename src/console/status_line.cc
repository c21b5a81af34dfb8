#include "console/status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "base/descriptor_io.h"
#include "base/utf8_text.h"
#include "console/output.h"

namespace claude_setup {

namespace {
constexpr const char* kSpinner[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr int kSpinnerFrames = sizeof kSpinner / sizeof kSpinner[0];
constexpr const char* kEllipsis = "…";
// Back to the start of the line and erase all of it.
constexpr const char* kEraseLine = "\r\x1b[2K";
constexpr int kDefaultColumns = 80;
// No line on a terminal narrower than this, and none wider than it on any
// other: a line drawn on a wide terminal still fits in one row when the
// terminal is made this narrow while it shows.
constexpr int kLineColumns = 40;
// Kept free at the right: a line that filled the width would wrap when the
// terminal echoes "^C" after it, and erasing would then miss its first part.
constexpr int kSpareColumns = 3;

// Columns a code point takes on a terminal. East Asian wide characters take
// two; so does the ambiguous "…", which CJK terminals draw wide.
int columns_of(char32_t cp) {
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || cp == 0x2026 || (cp >= 0x2E80 && cp <= 0x303E) ||
                    (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
                    (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
                    (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

int columns_of(const std::string& text) {
  int total = 0;
  for (size_t pos = 0; pos < text.size();) total += columns_of(next_code_point(text, &pos));
  return total;
}

// The label on one line, cut to `budget` columns with "…" when longer.
std::string fitted_label(const std::string& label, int budget) {
  std::string clean;
  int width = 0;
  for (size_t pos = 0; pos < label.size();) {
    const size_t start = pos;
    const char32_t cp = next_code_point(label, &pos);
    // A terminal would act on a control, and U+FFFD stands for bytes that do not decode.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFD) {
      clean += ' ';
      width += 1;
    } else {
      clean.append(label, start, pos - start);
      width += columns_of(cp);
    }
  }
  if (width <= budget) return clean;
  const int room = budget - columns_of(kEllipsis);
  if (room < 1) return "";
  std::string cut;
  int used = 0;
  for (size_t pos = 0; pos < clean.size();) {
    const size_t start = pos;
    const int w = columns_of(next_code_point(clean, &pos));
    if (used + w > room) break;
    cut.append(clean, start, pos - start);
    used += w;
  }
  return cut + kEllipsis;
}

int terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}
}  // namespace

int status_line_columns(int terminal_columns) {
  return terminal_columns < kLineColumns ? 0 : kLineColumns - kSpareColumns;
}

std::string spinner_frame(int n) { return kSpinner[((n % kSpinnerFrames) + kSpinnerFrames) % kSpinnerFrames]; }

std::string status_line_text(const std::string& frame, const std::string& label, int seconds, int columns) {
  const std::string head = frame + " 正在执行：";
  const std::string tail = "（已用 " + std::to_string(seconds) + " 秒）";
  const std::string fitted = fitted_label(label, columns - columns_of(head) - columns_of(tail));
  if (fitted.empty()) return "";
  return head + fitted + tail;
}

void StatusLine::show(const std::string& label, int elapsed_seconds) {
  if (!drawn_ && !output_at_line_start()) return;
  const std::string text =
      status_line_text(spinner_frame(frame_++), label, elapsed_seconds, status_line_columns(terminal_columns()));
  if (text.empty()) {
    clear();
    return;
  }
  // Written past write_out(): the line is not printed text, and the cursor
  // goes back to where it was when it is cleared.
  (void)write_all(STDOUT_FILENO, kEraseLine + text);
  drawn_ = true;
}

void StatusLine::clear() {
  if (!drawn_) return;
  (void)write_all(STDOUT_FILENO, kEraseLine);
  drawn_ = false;
}

}  // namespace claude_setup
