// Connects the console's status line to the runner's wait display.
#pragma once

namespace claude_setup {

// When standard output is a terminal, quiet commands show the status line
// while they run; in a pipe or a file the output stays as it is.
void show_status_line_on_terminal();

}  // namespace claude_setup
