#include "console/status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "base/descriptor_io.h"
#include "base/signal_blocker.h"
#include "base/utf8_text.h"
#include "console/output.h"

namespace claude_setup {

namespace {
constexpr const char* kSpinner[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr int kSpinnerFrames = sizeof kSpinner / sizeof kSpinner[0];
constexpr const char* kEllipsis = "…";
constexpr char32_t kSpace = U' ';
constexpr int kDefaultColumns = 80;
// No line on a terminal narrower than this, and none wider than it on any
// other.
constexpr int kLineColumns = 40;

// The columns of the drawn line; 0 while none is drawn. Read by the Ctrl+Z
// handler, which must not come between a drawing and this record of it.
volatile sig_atomic_t g_drawn_columns = 0;
int g_frame = 0;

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
  const int room = budget - status_line_width(kEllipsis);
  if (room < 1) return "";
  std::string cut;
  size_t word_end = 0;  // the length of `cut` up to the end of its last whole word
  int used = 0;
  for (size_t pos = 0; pos < clean.size();) {
    const size_t start = pos;
    const char32_t cp = next_code_point(clean, &pos);
    if (cp == kSpace && !cut.empty() && cut.back() != ' ') word_end = cut.size();
    const int w = columns_of(cp);
    if (used + w > room) break;
    cut.append(clean, start, pos - start);
    used += w;
  }
  if (word_end > 0) cut.resize(word_end);
  return cut + kEllipsis;
}

int terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

void erase_line() {
  (void)write_all(STDOUT_FILENO, STATUS_LINE_ERASE);
  g_drawn_columns = 0;
}
}  // namespace

int status_line_columns(int terminal_columns) { return terminal_columns < kLineColumns ? 0 : kLineColumns; }

std::string spinner_frame(int n) { return kSpinner[((n % kSpinnerFrames) + kSpinnerFrames) % kSpinnerFrames]; }

int status_line_width(const std::string& text) {
  int total = 0;
  for (size_t pos = 0; pos < text.size();) total += columns_of(next_code_point(text, &pos));
  return total;
}

std::string status_line_text(const std::string& frame, const std::string& label, int seconds, int columns) {
  const std::string head = frame + " 正在执行：";
  const std::string tail = "（已用 " + std::to_string(seconds) + " 秒）";
  const std::string fitted = fitted_label(label, columns - status_line_width(head) - status_line_width(tail));
  if (fitted.empty()) return "";
  return head + fitted + tail;
}

std::string status_line_drawing(const std::string& text) { return STATUS_LINE_ERASE + text + "\r"; }

void show_status_line(const std::string& label, int elapsed_seconds) {
  if (g_drawn_columns == 0 && !output_at_line_start()) return;
  const std::string text =
      status_line_text(spinner_frame(g_frame++), label, elapsed_seconds, status_line_columns(terminal_columns()));
  if (text.empty()) {
    clear_status_line();
    return;
  }
  const SignalBlocker hold({SIGTSTP});
  // Written past write_out(): the line is not printed text, and the cursor
  // goes back to where it was when it is cleared.
  (void)write_all(STDOUT_FILENO, status_line_drawing(text));
  g_drawn_columns = status_line_width(text);
}

void clear_status_line() {
  const SignalBlocker hold({SIGTSTP});
  if (g_drawn_columns != 0) erase_line();
}

void fit_status_line_to_terminal() {
  const SignalBlocker hold({SIGTSTP});
  if (g_drawn_columns != 0 && terminal_columns() < g_drawn_columns) erase_line();
}

void erase_status_line_from_signal() {
  if (g_drawn_columns == 0) return;
  (void)write(STDOUT_FILENO, STATUS_LINE_ERASE, sizeof STATUS_LINE_ERASE - 1);
  g_drawn_columns = 0;
}

}  // namespace claude_setup
