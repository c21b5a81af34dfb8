// Reading answers from standard input. Input is read one byte at a time up to
// the line feed, never ahead of it: the children we start read the same input.
#pragma once

#include <string>

namespace claude_setup {

// Shows `prompt` (already coloured as the caller wants), reads one line and
// returns it trimmed. End of input counts as an empty answer.
std::string ask(const std::string& prompt);

// Like ask(), but first throws away what was typed at a terminal before the
// prompt showed, for a question that an early Enter must not answer.
std::string ask_fresh(const std::string& prompt);

// Like ask(), but with the terminal's echo off while the line is read (when
// standard input is a terminal), then writes a line break. What was typed at
// the terminal before the prompt showed, or after the key's line, is thrown away. Meanwhile Ctrl+Z
// hands the shell the terminal with echo on and takes echo away again when
// the program is continued.
std::string ask_hidden(const std::string& prompt);

// Shows `prompt` and waits for a line, which is thrown away; what was typed
// at a terminal before the prompt showed does not count.
void wait_for_enter(const std::string& prompt);

// Puts echo back when a hidden read is in progress. Safe inside a signal handler.
void restore_terminal_echo_from_signal();

}  // namespace claude_setup
