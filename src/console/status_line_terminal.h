// The terminal while a quiet command runs and its status line may show. Keys
// typed are not echoed, so that neither letters nor an Enter move the cursor
// off the line or stay on the screen, and the status character (Ctrl+T on a
// Mac) is off, so that the kernel prints no load line under it. Ctrl+Z hands
// the shell the terminal as it was, with the line erased; fg takes it back.
#pragma once

namespace claude_setup {

// Quiets the terminal of standard output, when the program is in its
// foreground (a change from the background would stop the program).
void quiet_terminal_for_status_line();

// Puts back exactly the settings the terminal had before.
void restore_terminal_after_status_line();

}  // namespace claude_setup
