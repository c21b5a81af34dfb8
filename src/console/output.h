// Everything the program shows goes to standard output, unbuffered, so that
// prompts are visible before input is read and the interrupt handler's own
// writes never overtake text still sitting in a buffer.
#pragma once

#include <string>

namespace claude_setup {

// Writes `text` as it is.
void write_out(const std::string& text);

// Writes `line` and a line break.
void say(const std::string& line = "");

// False after text that did not end with a line break, such as a prompt: the
// cursor may then stand behind it (an answer typed at a terminal moves it on,
// but that is not known here).
bool output_at_line_start();

}  // namespace claude_setup
