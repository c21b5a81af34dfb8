// Connects the console's status line to the runner's wait display.
#pragma once

namespace claude_setup {

// When standard output is a terminal that can move its cursor (TERM set and
// not "dumb"), quiet commands show the status line while they run, with the
// terminal quiet meanwhile (console/status_line_terminal.h); in a pipe, a
// file or such a terminal the output stays as it is.
void show_status_line_on_terminal();

}  // namespace claude_setup
