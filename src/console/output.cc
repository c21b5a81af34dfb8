#include "console/output.h"

#include <unistd.h>

#include "base/descriptor_io.h"

namespace claude_setup {

// A failed write to the terminal has nowhere else to be reported.
void write_out(const std::string& text) { (void)write_all(STDOUT_FILENO, text); }

void say(const std::string& line) { write_out(line + "\n"); }

}  // namespace claude_setup
