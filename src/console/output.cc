#include "console/output.h"

#include <unistd.h>

#include "base/descriptor_io.h"

namespace claude_setup {

namespace {
// Whether the last text written ended in the middle of a line (a prompt).
bool g_line_open = false;
}  // namespace

// A failed write to the terminal has nowhere else to be reported.
void write_out(const std::string& text) {
  if (!text.empty()) g_line_open = text.back() != '\n';
  (void)write_all(STDOUT_FILENO, text);
}

void say(const std::string& line) { write_out(line + "\n"); }

bool output_at_line_start() { return !g_line_open; }

}  // namespace claude_setup
